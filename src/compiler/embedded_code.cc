#include "compiler/embedded_code.h"

#include <algorithm>
#include <span>

#include "compiler/script_utils.h"
#include "ecmascript/module_scope.h"
#include "ecmascript/parser.h"

namespace tavelle {


std::optional<EmbeddedFailure> skipWhitespaceAndComments(std::string_view text, std::size_t start,
                                                         std::string_view parser_name) {
  const std::string prefix = "Could not parse expression with " + std::string(parser_name) + ": ";
  bool block_comment = false;
  bool line_comment = false;
  std::size_t i = start;
  while (i < text.size()) {
    char c = text[i];
    if (block_comment) {
      if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
        block_comment = false;
        i += 2;
      } else {
        ++i;
      }
    } else if (line_comment) {
      if (c == '\r' || c == '\n') line_comment = false;
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      block_comment = true;
      i += 2;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      line_comment = true;
      i += 2;
    } else if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
      ++i;
    } else {
      return EmbeddedFailure{static_cast<std::uint32_t>(i), prefix + "Unexpected content after expression"};
    }
  }
  if (block_comment) {
    return EmbeddedFailure{static_cast<std::uint32_t>(i),
                           prefix + "Unexpected unclosed multiline comment, expected closing: `*/`"};
  }
  if (line_comment) {
    return EmbeddedFailure{static_cast<std::uint32_t>(i),
                           prefix + "Unexpected unclosed line comment, expected line ending: `\\n`"};
  }
  return std::nullopt;
}

std::optional<std::size_t> relativeToAbsolute(const hast::OffsetMap& map, std::size_t relative) {
  // The pairs are ordered, so the last one not above `relative` is found by
  // bisection (spans of a long ESM block are mapped one by one).
  auto after = std::upper_bound(map.begin(), map.end(), relative,
                                [](std::size_t value, const OffsetPair& pair) { return value < pair.value_offset; });
  if (after == map.begin()) return std::nullopt;
  const OffsetPair& found = *(after - 1);
  return relative + found.page_offset - found.value_offset;
}

std::optional<hast::Point> relativeToPoint(const hast::OffsetMap& map, std::size_t relative,
                                           const LocationIndex* location) {
  if (location == nullptr) return std::nullopt;
  std::optional<std::size_t> absolute = relativeToAbsolute(map, relative);
  if (!absolute) return std::nullopt;
  return location->point(*absolute);
}


namespace {

using ecmascript::Node;
using ecmascript::NodeKind;

constexpr std::string_view kParserName = ecmascript::PARSER_NAME;
constexpr std::string_view kSpreadPropMessage =
    "Unexpected prop in spread (such as `{x}`): only a spread is supported (such as `{...x}`)";

std::uint32_t minus_one(std::uint32_t position) { return position == 0 ? 0 : position - 1; }

// A parse that failed, or the first recoverable error of one that did not.
std::optional<EmbeddedFailure> parse_failure(const ecmascript::ParseResult& result, std::string_view what,
                                             std::uint32_t* end = nullptr) {
  if (result.ok()) return std::nullopt;
  EmbeddedFailure failure;
  std::string detail = "Unexpected parse failure";
  std::uint32_t start = 0, stop = 0;
  if (!result.errors.empty()) {
    detail = result.errors.front().message;
    start = result.errors.front().start;
    stop = result.errors.front().end;
  }
  failure.offset = minus_one(start);
  failure.message = "Could not parse " + std::string(what) + " with " + std::string(kParserName) + ": " + detail;
  if (end != nullptr) *end = minus_one(stop);
  return failure;
}

bool is_module_declaration(const Node* item) {
  switch (item->kind) {
    case NodeKind::ImportDeclaration:
    case NodeKind::ExportNamedDeclaration:
    case NodeKind::ExportDefaultDeclaration:
    case NodeKind::ExportAllDeclaration:
      return true;
    default:
      return false;
  }
}

// Complaints of the parser that do not hold for the ESM of a page taken as
// one module: `export {x}` without a declaration of x in the same text
// (another block may declare it), and a second default export, which is a
// second layout and is reported as such when the document is wrapped.
bool is_module_wide_check(const ecmascript::SyntaxError& error) {
  return error.kind == ecmascript::ErrorKind::UndefinedExport ||
         error.kind == ecmascript::ErrorKind::DuplicateDefaultExport;
}

bool is_layout_check(const ecmascript::SyntaxError& error) {
  return error.kind == ecmascript::ErrorKind::DuplicateDefaultExport;
}

struct EsmParse {
  Node* module = nullptr;
  std::optional<EmbeddedFailure> failure;
  std::uint32_t failure_end = 0;  // end of the failing error or statement
};

// Parses an ESM block: a module of import and export declarations only.
// The text is copied into `arena`, so the tree does not depend on `text`.
// While the page is parsed, each block is a module of its own (`own_module`):
// `export {x}` needs a declaration of x in the same block. That fault is only
// known once the whole text is read, so it counts as one at the end of the
// text (more lines may declare x), placed at the name. Later the blocks are
// pieces of one module, checked together.
EsmParse parseEsmModule(memory::Arena& arena, std::string_view text, bool own_module) {
  EsmParse out;
  std::string_view source = arena.copy(text);
  ecmascript::ParseResult result = ecmascript::parse(source, ecmascript::Goal::Module, arena);
  std::erase_if(result.errors, own_module ? is_layout_check : is_module_wide_check);
  out.failure = parse_failure(result, "esm", &out.failure_end);
  if (out.failure && result.errors.front().kind == ecmascript::ErrorKind::UndefinedExport) {
    out.failure_end = static_cast<std::uint32_t>(text.size());
  }
  if (out.failure) return out;
  for (const Node* item : result.root->list) {
    if (!is_module_declaration(item)) {
      out.failure = EmbeddedFailure{minus_one(item->span.start),
                                    "Unexpected statement in code: only import/exports are supported"};
      out.failure_end = minus_one(item->span.end);
      return out;
    }
  }
  out.module = result.root;
  return out;
}

Diagnostic place_failure(DiagnosticSource source, EmbeddedFailure failure, const hast::OffsetMap& offset_map,
                         const LocationIndex* location) {
  Diagnostic diagnostic;
  diagnostic.source = source;
  diagnostic.reason = std::move(failure.message);
  if (auto point = relativeToPoint(offset_map, failure.offset, location)) {
    diagnostic.start = *point;
  }
  return diagnostic;
}

}  // namespace

markdown::EsmCheckResult checkEsm(std::string_view text) {
  memory::Arena arena;
  EsmParse parsed = parseEsmModule(arena, text, true);
  if (!parsed.failure) return markdown::EsmOk{};
  if (parsed.failure_end < text.size()) {
    return markdown::EsmError{std::move(parsed.failure->message), parsed.failure->offset};
  }
  return markdown::EsmIncomplete{std::move(parsed.failure->message), parsed.failure->offset};
}

std::variant<std::vector<Node*>, Diagnostic> parseEsmToItems(memory::Arena& arena, std::string_view value,
                                                              const hast::OffsetMap& offset_map,
                                                              const LocationIndex* location) {
  EsmParse parsed = parseEsmModule(arena, value, false);
  if (parsed.failure) return place_failure(DiagnosticSource::esm, std::move(*parsed.failure), offset_map, location);
  mapSpansToPage(parsed.module, offset_map);
  return std::vector<Node*>(parsed.module->list.begin(), parsed.module->list.end());
}

bool exportsDefault(const Node* specifier) {
  // `export {default} from …` names it once, as the local name.
  const Node* exported = specifier->has(ecmascript::kWithoutAs) ? specifier->a : specifier->b;
  if (exported == nullptr || exported->str != "default") return false;
  return exported->kind == NodeKind::Identifier ||
         (exported->is_string_literal() && !specifier->has(ecmascript::kWithoutAs));
}

namespace {

// Whether the module made of `items` has a default export, which the page
// turns into its layout.
bool has_layout(const std::vector<Node*>& items) {
  for (const Node* item : items) {
    if (item->kind == NodeKind::ExportDefaultDeclaration) return true;
    if (item->kind != NodeKind::ExportNamedDeclaration) continue;
    for (const Node* specifier : item->list)
      if (specifier->kind == NodeKind::ExportSpecifier && exportsDefault(specifier)) return true;
  }
  return false;
}

}  // namespace

std::optional<Diagnostic> checkEsmModule(const std::vector<Node*>& items, const LocationIndex* location) {
  static constexpr std::string_view kGenerated[] = {"MDXContent", "_createMdxContent", "_provideComponents",
                                                    "_missingMdxReference", "MDXLayout"};
  const std::span<const std::string_view> generated(kGenerated, has_layout(items) ? 5 : 4);
  std::vector<ecmascript::SyntaxError> errors = ecmascript::check_module_items(items, generated);
  if (errors.empty()) return std::nullopt;
  const ecmascript::SyntaxError& first = errors.front();
  Diagnostic diagnostic;
  diagnostic.source = DiagnosticSource::esm;
  diagnostic.reason = "Could not parse esm with " + std::string(kParserName) + ": " + first.message;
  if (location != nullptr && first.start != 0) {
    if (auto point = location->point(first.start - 1)) diagnostic.start = *point;
  }
  return diagnostic;
}

std::variant<Node*, Diagnostic> parseExpressionToTree(memory::Arena& arena, std::string_view value,
                                                       ExpressionKind kind, const hast::OffsetMap& offset_map,
                                                       const LocationIndex* location) {
  if (kind == ExpressionKind::expression && !skipWhitespaceAndComments(value, 0, kParserName)) {
    return static_cast<Node*>(nullptr);
  }
  const bool spread = kind == ExpressionKind::attributeSpread;
  const std::uint32_t prefix = spread ? 2 : 0;
  std::string_view source;
  if (spread) {
    std::string wrapped;
    wrapped.reserve(value.size() + 4);
    wrapped += "({";
    wrapped += value;
    wrapped += "})";
    source = arena.copy(wrapped);
  } else {
    source = arena.copy(value);
  }

  ecmascript::ParseResult result = ecmascript::parse(source, ecmascript::Goal::Expression, arena);
  if (auto failure = parse_failure(result, "expression")) {
    failure->offset -= prefix;  // unsigned on purpose: a fault inside the prefix maps nowhere
    return place_failure(DiagnosticSource::expression, std::move(*failure), offset_map, location);
  }
  Node* expression = result.root;
  // The parser's end covers closing parentheses, which the expression's own
  // span leaves out.
  std::uint32_t end = std::max(result.end, minus_one(expression->span.end));
  if (auto failure = skipWhitespaceAndComments(value, end, kParserName)) {
    return place_failure(DiagnosticSource::expression, std::move(*failure), offset_map, location);
  }
  shiftSpans(expression, prefix);

  if (spread) {
    if (expression->kind != NodeKind::ObjectExpression || !expression->has(ecmascript::kParenthesized)) {
      return place_failure(DiagnosticSource::expression, {0, std::string(kSpreadPropMessage)}, offset_map, location);
    }
    if (expression->list.size > 1) {
      return place_failure(DiagnosticSource::expression,
                           {0, "Unexpected extra content in spread (such as `{...x,y}`): only a single spread is "
                               "supported (such as `{...x}`)"},
                           offset_map, location);
    }
    if (expression->list.size == 0 || expression->list[0]->kind != NodeKind::SpreadElement) {
      return place_failure(DiagnosticSource::expression, {0, std::string(kSpreadPropMessage)}, offset_map, location);
    }
    expression = expression->list[0]->a;
  }
  mapSpansToPage(expression, offset_map);
  return expression;
}

void shiftSpans(Node* node, std::uint32_t amount) {
  forEachNode(node, [amount](Node* n) {
    ecmascript::SourceSpan& span = n->span;
    if (span.start > amount && span.end > amount) {
      span.start -= amount;
      span.end -= amount;
    } else {
      span.start = span.end = 0;
    }
  });
}

void mapSpansToPage(Node* node, const hast::OffsetMap& offset_map) {
  forEachNode(node, [&offset_map](Node* n) {
    ecmascript::SourceSpan& span = n->span;
    std::optional<std::size_t> start, end;
    if (span.start != 0 && span.end != 0) {
      start = relativeToAbsolute(offset_map, span.start - 1);
      end = relativeToAbsolute(offset_map, span.end - 1);
    }
    if (start && end && *start + 1 <= UINT32_MAX && *end + 1 <= UINT32_MAX) {
      span.start = static_cast<std::uint32_t>(*start + 1);
      span.end = static_cast<std::uint32_t>(*end + 1);
    } else {
      span.start = span.end = 0;
    }
  });
}

}  // namespace tavelle
