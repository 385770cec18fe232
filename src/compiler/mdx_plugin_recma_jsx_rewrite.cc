#include "compiler/mdx_plugin_recma_jsx_rewrite.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/node_cache.h"
#include "compiler/script_utils.h"
#include "ecmascript/walker.h"

namespace tavelle {

namespace {

using ecmascript::Builder;
using ecmascript::Node;
using ecmascript::NodeKind;

struct Reference {
  std::string text;  // dotted name
  bool component = false;
  std::optional<hast::Position> position;
};

// What one top-level function uses: tags, references and aliases, each in
// order of first use.
struct FunctionRecord {
  std::string_view name;
  std::vector<std::string_view> tags;  // in the program's arena
  std::unordered_set<std::string_view> tag_set;  // the tags, once there are many
  std::vector<Reference> references;
  std::unordered_map<std::string, std::size_t> reference_index;
  std::vector<std::pair<std::string, std::string>> aliases;  // (source name, alias)
  std::unordered_map<std::string, std::string> alias_of;
};

std::string join(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '.';
    out += parts[i];
  }
  return out;
}

// The walk and its scopes come from the engine's walker; the pass keeps one
// record per open function scope (the module's included) beside them.
class Rewriter : public ecmascript::Walker {
 public:
  Rewriter(ScriptProgram& program, const MdxOptions& options, const LocationIndex* location)
      : program_(program), b_(program.arena), options_(options), location_(location) {}

  void run();

 private:
  void visit_JSXElement(Node* element) override {
    if (element->has(ecmascript::kPlainJsx)) {
      rename_plain(element);
      return;
    }
    // The name is rewritten before the attributes and children are walked.
    jsx_element(element);
    walk_jsx_contents(element);
  }
  // An element made from Markdown with no code inside opens no scope and
  // names no component but its tags: its elements are renamed right here,
  // in the order the walk would visit them, without going through it.
  void rename_plain(Node* element) {
    plain_.clear();
    plain_.push_back(element);
    while (!plain_.empty()) {
      Node* next = plain_.back();
      plain_.pop_back();
      jsx_element(next);
      for (std::uint32_t i = next->list.size; i > 0; --i)
        if (next->list[i - 1]->kind == NodeKind::JSXElement) plain_.push_back(next->list[i - 1]);
    }
  }
  void visit_JSXFragment(Node* fragment) override { walk_jsx_contents(fragment); }
  // Text, and the `{"text"}` containers that the HTML tree's text becomes.
  static bool holds_nothing_to_walk(const Node* child) {
    return child->kind == NodeKind::JSXText ||
           (child->kind == NodeKind::JSXExpressionContainer &&
            (child->a->kind == NodeKind::Literal || child->a->kind == NodeKind::JSXEmptyExpression));
  }
  // Walks what inside an element or fragment can hold a component name or a
  // scope: attribute values and children that are not plain strings. Names
  // and text hold neither, and most of a page's JSX is names and text.
  void walk_jsx_contents(Node* element) {
    if (element->kind == NodeKind::JSXElement) {
      for (Node* attribute : element->a->list) {
        if (attribute->kind == NodeKind::JSXSpreadAttribute) {
          walk(attribute->a);
        } else if (attribute->b != nullptr && !attribute->b->is_string_literal()) {
          walk(attribute->b);
        }
      }
    }
    for (Node* child : element->list) {
      if (!holds_nothing_to_walk(child)) walk(child);
    }
  }
  void visit_SwitchStatement(Node* node) override {
    // A switch opens no scope here: let/const of its cases stay in the
    // enclosing scope, as for the other statements that are not blocks or
    // loops.
    walk(node->a);
    for (Node* c : node->list) walk(c);
  }
  void enter_scope(Scope& scope) override;
  void leave_scope(Scope& scope) override;

  void jsx_element(Node* element);
  void add_tag(FunctionRecord& record, std::string_view tag);
  Node* components_member(std::string_view tag);
  void rewrite_function(Node* fn, FunctionRecord& record);
  Node* missing_reference_function();

  ScriptProgram& program_;
  Builder b_;
  const MdxOptions& options_;
  const LocationIndex* location_;
  // One per function scope on the walker's stack, innermost last.
  std::vector<std::unique_ptr<FunctionRecord>> records_;
  // `_components.tag` of each tag name: one shared node per name.
  NodeCache members_;
  Node* components_ = nullptr;
  // The record of the top-level function (the scope right below the module
  // scope), or null when that scope is not a function scope.
  FunctionRecord* top_level_record() {
    const auto& stack = scopes();
    return stack.size() >= 2 && stack[1].function ? records_[1].get() : nullptr;
  }
  // Elements made from Markdown share one name node per tag (see
  // hastToProgram): once one of them is rewritten, the others of the tag
  // take the same member without looking at the name again. Forgotten when
  // a function scope opens or closes (a hit is only taken from the current
  // generation), so a hit always belongs to the current record.
  struct NameHit {
    const Node* name = nullptr;
    Node* member = nullptr;
    std::uint32_t generation = 0;
  };
  static constexpr std::size_t kNameHits = 64;
  static std::size_t name_hit_slot(const Node* name) {
    return (reinterpret_cast<std::uintptr_t>(name) / alignof(Node)) % kNameHits;
  }
  std::array<NameHit, kNameHits> name_hits_{};
  std::uint32_t hit_generation_ = 1;
  std::vector<Node*> plain_;  // rename_plain's elements to go
  bool needs_provider_ = false;
  bool needs_missing_ = false;
};

void Rewriter::enter_scope(Scope& scope) {
  if (!scope.function) return;
  ++hit_generation_;
  auto record = std::make_unique<FunctionRecord>();
  const Node* owner = scope.owner;
  if (owner != nullptr &&
      (owner->kind == NodeKind::FunctionDeclaration || owner->kind == NodeKind::FunctionExpression) &&
      owner->a != nullptr) {
    record->name = owner->a->str;
  }
  records_.push_back(std::move(record));
}

void Rewriter::leave_scope(Scope& scope) {
  if (!scope.function) return;
  ++hit_generation_;
  std::unique_ptr<FunctionRecord> record = std::move(records_.back());
  records_.pop_back();
  // The module scope is never rewritten itself.
  if (scope.owner != nullptr && scope.owner->kind != NodeKind::Program) rewrite_function(scope.owner, *record);
}

void Rewriter::add_tag(FunctionRecord& record, std::string_view tag) {
  // A page uses a few dozen tags at most: a look along the list is cheaper
  // than a set, which is made only for more.
  constexpr std::size_t kListedTags = 32;
  if (record.tags.size() <= kListedTags) {
    for (std::string_view known : record.tags)
      if (known == tag) return;
  } else if (record.tag_set.count(tag) != 0) {
    return;
  }
  tag = b_.arena().copy(tag);
  record.tags.push_back(tag);
  if (record.tags.size() == kListedTags + 1) {
    record.tag_set.insert(record.tags.begin(), record.tags.end());
  } else if (record.tags.size() > kListedTags + 1) {
    record.tag_set.insert(tag);
  }
}

Node* Rewriter::components_member(std::string_view tag) {
  if (Node* known = members_.find(tag)) return known;
  if (components_ == nullptr) {
    components_ = b_.node(NodeKind::JSXIdentifier);
    components_->str = "_components";
  }
  Node* member = b_.node(NodeKind::JSXMemberExpression);
  member->a = components_;
  member->b = b_.node(NodeKind::JSXIdentifier);
  member->b->str = tag;
  // The printer writes the name from here, in one piece.
  constexpr std::string_view kPrefix = kComponentsMemberPrefix;
  char* whole = static_cast<char*>(b_.arena().allocate(kPrefix.size() + tag.size(), 1));
  std::memcpy(whole, kPrefix.data(), kPrefix.size());
  std::memcpy(whole + kPrefix.size(), tag.data(), tag.size());
  member->str = {whole, kPrefix.size() + tag.size()};
  members_.remember(member->b->str, member);
  return member;
}

void Rewriter::jsx_element(Node* element) {
  Node* opening = element->a;
  const Node* name = opening->a;
  const bool authored = element->has(ecmascript::kAuthoredJsx);
  if (!authored) {
    const NameHit& hit = name_hits_[name_hit_slot(name)];
    if (hit.name == name && hit.generation == hit_generation_) {
      opening->a = hit.member;
      if (element->b != nullptr) element->b->a = hit.member;
      return;
    }
  }
  // The common case, a plain tag name, without building parts.
  FunctionRecord* top = top_level_record();
  if (name->kind == NodeKind::JSXIdentifier && isLiteralName(name->str) && top != nullptr) {
    if (takesComponentsMember(name->str)) {
      add_tag(*top, name->str);
      if (!authored) {
        // One member node serves the opening and the closing element, and
        // every other element of the name: the tree is not edited after
        // this pass, only printed.
        Node* member = components_member(name->str);
        opening->a = member;
        if (element->b != nullptr) element->b->a = member;
        name_hits_[name_hit_slot(name)] = {name, member, hit_generation_};
      }
      return;
    }
  }
  std::vector<std::string> parts;
  if (name->kind == NodeKind::JSXMemberExpression) {
    for (std::string_view part : jsxMemberToParts(name)) parts.emplace_back(part);
  } else if (name->kind == NodeKind::JSXNamespacedName) {
    parts.push_back(std::string(name->a->str) + ":" + std::string(name->b->str));
  } else {
    parts.emplace_back(name->str);
  }
  // Only elements inside a top-level function are rewritten; records go to
  // that function, also from functions nested in it.
  if (top == nullptr) return;
  FunctionRecord& record = *top;
  const std::vector<std::string> original = parts;

  if (parts.size() == 1 && isLiteralName(parts[0])) {
    add_tag(record, parts[0]);
    // A tag name that is no identifier (`x-y`, `svg:rect`) cannot follow
    // `_components.`; it goes through an alias like an authored one.
    if (!element->has(ecmascript::kAuthoredJsx) && isIdentifierName(parts[0])) parts = {"_components", parts[0]};
  } else if (!is_bound(parts[0])) {
    std::optional<hast::Position> position = spanPosition(element->span, location_);
    for (std::size_t i = 1; i <= parts.size(); ++i) {
      std::string prefix = join(parts, i);
      const bool full = i == parts.size();
      auto found = record.reference_index.find(prefix);
      if (found != record.reference_index.end()) {
        if (full) record.references[found->second].component = true;
      } else {
        record.reference_index.emplace(prefix, record.references.size());
        record.references.push_back({std::move(prefix), full, position});
      }
    }
  }

  // A first part the module could not declare (`x-y`, or a reserved word such
  // as `let` in `<let.Bar>`) is read through an alias.
  if (!isBindableName(parts[0])) {
    auto found = record.alias_of.find(parts[0]);
    std::string alias;
    if (found != record.alias_of.end()) {
      alias = found->second;
    } else {
      alias = "_component" + std::to_string(record.aliases.size());
      record.aliases.emplace_back(parts[0], alias);
      record.alias_of.emplace(parts[0], alias);
    }
    parts[0] = alias;
  }

  if (parts != original) {
    std::string joined = join(parts, parts.size());
    opening->a = createJsxElementName(b_, joined);
    if (element->b != nullptr) element->b->a = opening->a;
  }
}

bool is_content_function(std::string_view name) { return name == "MDXContent" || name == "_createMdxContent"; }

// Runs when the walker leaves the function `fn`, whose subtree has been
// walked: the declarations and checks go at the start of its body.
void Rewriter::rewrite_function(Node* fn, FunctionRecord& record) {
  if (record.tags.empty() && record.references.empty()) return;

  std::vector<Node*> sources;
  sources.push_back(b_.call(b_.identifier("_provideComponents"), {}));
  needs_provider_ = true;
  const bool content_function = is_content_function(record.name);
  if (content_function) sources.push_back(b_.member(b_.identifier("props"), "components"));

  Node* init;
  if (!record.tags.empty() || sources.size() > 1) {
    Node* defaults = b_.object({});
    for (std::string_view tag : record.tags) {
      defaults->list.push_back(b_.arena(), b_.property(createPropertyKey(b_, tag), b_.string_literal(tag)));
    }
    Node* assign = b_.call(b_.member(b_.identifier("Object"), "assign"), {defaults});
    for (Node* source : sources) assign->list.push_back(b_.arena(), source);
    init = assign;
  } else if (content_function) {
    init = b_.binary(ecmascript::BinaryOp::Or, sources[0], b_.object({}));
  } else {
    init = sources[0];
  }

  Node* declaration = b_.variable_declaration(ecmascript::VariableKind::Const, {});
  // The aliases read `_components` too, so it is declared for them even
  // when no tag is used (as for `<a-b.c>`).
  if (!record.tags.empty() || !record.aliases.empty()) {
    declaration->list.push_back(b_.arena(), b_.variable_declarator(b_.identifier("_components"), init));
    init = b_.identifier("_components");
  }
  for (const auto& [source, alias] : record.aliases) {
    bool computed = false;
    Node* member = b_.node(NodeKind::MemberExpression);
    member->a = b_.identifier("_components");
    member->b = createMemberProperty(b_, source, computed);
    if (computed) member->flags |= ecmascript::kComputed;
    declaration->list.push_back(b_.arena(), b_.variable_declarator(b_.identifier(alias), member));
  }
  Node* pattern = b_.object_pattern({});
  for (const Reference& reference : record.references) {
    if (reference.text.find('.') != std::string::npos || record.alias_of.count(reference.text) != 0) continue;
    Node* property = reference.text == "MDXLayout"
                         ? b_.property(b_.identifier("wrapper"), b_.identifier("MDXLayout"))
                         : b_.property(b_.identifier(reference.text), b_.identifier(reference.text), true);
    pattern->list.push_back(b_.arena(), property);
  }
  if (!pattern->list.empty()) declaration->list.push_back(b_.arena(), b_.variable_declarator(pattern, init));

  std::vector<Node*> statements;
  if (!declaration->list.empty()) statements.push_back(declaration);
  for (const Reference& reference : record.references) {
    if (reference.text == "MDXLayout" && record.name == "MDXContent") continue;
    SplitName split = splitJsName(reference.text);
    std::string target_name = reference.text;
    if (auto alias = record.alias_of.find(std::string(split.parts[0])); alias != record.alias_of.end()) {
      target_name = alias->second + reference.text.substr(split.parts[0].size());
    }
    Node* call = b_.call(b_.identifier("_missingMdxReference"),
                         {b_.string_literal(reference.text), b_.boolean_literal(reference.component)});
    if (options_.development && reference.position) {
      call->list.push_back(b_.arena(), b_.string_literal(positionToString(*reference.position)));
    }
    Node* test = b_.unary(ecmascript::UnaryOp::Not, createMemberExpression(b_, target_name));
    statements.push_back(b_.if_statement(test, b_.expression_statement(call)));
    needs_missing_ = true;
  }

  Node* body = fn->b;
  if (fn->kind == NodeKind::ArrowFunctionExpression && fn->has(ecmascript::kExpressionBody)) {
    body = b_.block({b_.return_statement(fn->b)});
    fn->b = body;
    fn->flags &= ~static_cast<std::uint32_t>(ecmascript::kExpressionBody);
  }
  for (std::size_t i = 0; i < statements.size(); ++i)
    body->list.insert(b_.arena(), static_cast<std::uint32_t>(i), statements[i]);
}

Node* parenthesized(Node* n) {
  n->flags |= ecmascript::kParenthesized;
  return n;
}

Node* Rewriter::missing_reference_function() {
  const bool development = options_.development;
  std::vector<Node*> message{
      b_.string_literal("Expected "),
      parenthesized(b_.conditional(b_.identifier("component"), b_.string_literal("component"),
                                   b_.string_literal("object"))),
      b_.string_literal(" `"),
      b_.identifier("id"),
      b_.string_literal("` to be defined: you likely forgot to import, pass, or provide it."),
  };
  if (development) {
    // The path is data: it travels as a string value, quoted by the printer.
    std::string tail = program_.path ? "` in `" + *program_.path + "`" : "`";
    Node* place = createBinaryChain(b_,
                                    {b_.string_literal("\nIt\u2019s referenced in your code at `"),
                                     b_.identifier("place"), b_.string_literal(tail)},
                                    ecmascript::BinaryOp::Add);
    message.push_back(parenthesized(b_.conditional(b_.identifier("place"), place, b_.string_literal(""))));
  }
  Node* error = b_.new_expression(b_.identifier("Error"), {createBinaryChain(b_, message, ecmascript::BinaryOp::Add)});
  Node* fn = development ? b_.function_declaration("_missingMdxReference",
                                                   {b_.identifier("id"), b_.identifier("component"),
                                                    b_.identifier("place")},
                                                   b_.block({b_.throw_statement(error)}))
                         : b_.function_declaration("_missingMdxReference",
                                                   {b_.identifier("id"), b_.identifier("component")},
                                                   b_.block({b_.throw_statement(error)}));
  return fn;
}

void Rewriter::run() {
  Node* module = program_.module;
  // The Program opens the module scope, the function scope of imports and
  // top-level names.
  walk(module);
  if (needs_provider_) {
    Node* import = b_.node(NodeKind::ImportDeclaration);
    import->list.push_back(b_.arena(), b_.import_specifier("useMDXComponents", "_provideComponents"));
    import->a = b_.string_literal(options_.providerImportSource);
    module->list.insert(b_.arena(), 0, import);
  }
  if (needs_missing_) module->list.push_back(b_.arena(), missing_reference_function());
}

}  // namespace

bool takesComponentsMember(std::string_view tag) { return isLiteralName(tag) && isIdentifierName(tag); }

void rewriteComponentReferences(ScriptProgram& program, const MdxOptions& options, const LocationIndex* location) {
  if (program.module == nullptr) return;
  Rewriter(program, options, location).run();
}

}  // namespace tavelle
