/*
 * Turns ECMAScript source with JSX into a tree of arena nodes by recursive descent, checking early
 * errors such as redeclared names in the same pass. `parse` builds one Parser for one input, and
 * the goal picks the entry point and the starting strictness. The methods share the lexer's
 * current token, a context record, stacks of scopes, labels and classes, and one scratch stack on
 * which lists of children are gathered. What may be an expression or a pattern is parsed as an
 * expression first; `to_pattern` rewrites it when `=`, `=>`, `in` or `of` follows, and errors that
 * depend on the outcome wait until then. Errors the parser can step over are recorded and parsing
 * goes on; the rest throw ParseAbort and leave the result without a root.
 */
#include "ecmascript/parser.h"

#include <algorithm>
#include <string>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "memory/spare_vector.h"
#include "utils/stack_limit.h"

namespace tavelle::ecmascript {

namespace {

// Positions here are kept as offset plus one, so zero is free to mean that nothing was met, and a
// find at offset 0 is still recorded, as 1.
constexpr std::uint32_t kNone = 0;

// Deferred errors of a cover grammar: an expression that may still turn out
// to be a pattern (`({a = 1})` is only valid as `({a = 1} = x)`).
struct CoverErrors {
  std::uint32_t shorthand_assign = kNone;  // offset plus one
  // Offset plus one of the repeated key. `({__proto__: a, __proto__: b})` is an error as a literal
  // but allowed as a pattern, so it has to wait like the shorthand case.
  std::uint32_t double_proto = kNone;
};

// A set of names: a short list searched in place, with a hash index once it
// grows, so that huge scopes stay linear.
class NameSet {
 public:
  // Once the index exists it alone gives the answer, so a name put only in the list would no
  // longer be found.
  bool contains(std::string_view name) const {
    if (index_ != nullptr) return index_->count(name) != 0;
    return std::find(items_.begin(), items_.end(), name) != items_.end();
  }
  // Adds `name`; false when it was already there.
  bool insert(std::string_view name) {
    if (contains(name)) return false;
    // The list keeps growing even when an index exists, though from then on lookups no longer read
    // it.
    items_.push_back(name);
    if (index_ != nullptr) {
      index_->insert(name);
    } else if (items_.size() > 16) {
      // The 17th distinct name builds the index from the whole list, that name included; later
      // names go in one by one above. Both hold views, so the text of the names has to outlive the
      // set.
      index_ = std::make_unique<std::unordered_set<std::string_view>>(items_.begin(), items_.end());
    }
    return true;
  }

 private:
  std::vector<std::string_view> items_;
  std::unique_ptr<std::unordered_set<std::string_view>> index_;
};

// Function also stands for the outermost scope of a script, module or single expression. Function
// and ClassStaticBlock are where the outward walk of a `var` stops.
enum class ScopeKind : std::uint8_t { Function, Block, Catch, ClassStaticBlock };

// The names declared so far in one scope, split by how they were declared, because the three
// groups conflict by different rules. Scopes live on a stack while their code is parsed and are
// not kept in the tree.
struct Scope {
  ScopeKind kind = ScopeKind::Block;
  bool top_level = false;  // the script or module scope
  NameSet lexical;
  // Besides the scope's own `var` names this holds parameters, functions declared at function
  // level, and each `var` from an inner block that passed through on its way out.
  NameSet vars;
  NameSet functions;  // sloppy block-level functions (may repeat each other)
  // True when the catch parameter is a plain name, as in `catch (e)`. Only then may a `var e` in
  // the body repeat it; `catch ([e])` gives no such leave.
  bool simple_catch = false;
};


// What the code being parsed may contain; saved and replaced at function
// boundaries.
struct FunctionContext {
  // Also true in class static blocks, in field initialisers and for the whole of a single
  // expression, although none of these is a function in the source. Top-level `await` in a module
  // depends on it being false.
  bool is_function = false;
  bool is_async = false;
  bool is_generator = false;
  bool is_arrow = false;
  // Inherited inwards and never switched off inside: a function starts with the strictness around
  // it, and a class body or a 'use strict' directive can only turn it on.
  bool strict = false;
  // Arrow functions keep this and the next two flags from the code around them, while other
  // functions get them afresh from their kind. A plain function nested in a method therefore has
  // no `super`.
  bool super_call = false;
  bool super_property = false;
  bool new_target = false;
  bool class_field = false;   // class field initialiser: no `arguments`
  bool static_block = false;  // class static block: no `await`
  // Lets `break` and `continue` stand without a label. A function or arrow inside a loop starts
  // with it false, since it cannot jump out of its own body.
  bool in_loop = false;
  // Lets `break` stand, but not `continue`: inside a switch, `continue` still needs a loop around
  // it.
  bool in_switch = false;
};

// A label in force at the current point of the function. `loop` tells whether the statement behind
// the whole run of labels is a loop, which is what `continue` asks for; `break` accepts either
// kind.
struct Label {
  std::string_view name;
  bool loop;
};

// Where a cover grammar first met a yield expression, an await expression
// and `await` as an identifier (offsets plus one): parameters that turn out
// to be arrow parameters may contain none of them.
struct CoverPositions {
  std::uint32_t yield = kNone;
  std::uint32_t await = kNone;
  std::uint32_t await_ident = kNone;

  // Keeps the positions of `earlier` where it has them, since the first one
  // found is the one reported.
  void keep_earlier(const CoverPositions& earlier) {
    if (earlier.yield != kNone) yield = earlier.yield;
    if (earlier.await != kNone) await = earlier.await;
    if (earlier.await_ident != kNone) await_ident = earlier.await_ident;
  }
};

// Gives `target` a new value for the guard's lifetime, then puts the old one back.
template <typename T>
class ScopedValue {
 public:
  ScopedValue(T& target, T value) : target_(target), saved_(std::exchange(target, std::move(value))) {}
  ~ScopedValue() { target_ = std::move(saved_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& target_;
  T saved_;
};

// What a function being parsed is, for the rules that depend on it: methods
// may use `super.x`, a derived constructor also `super()`, accessors take a
// fixed number of parameters.
enum class FunctionKind : std::uint8_t { Plain, Method, Getter, Setter, DerivedConstructor };

// A private name declared in a class body. A getter and a setter of the same
// staticness may share a name; nothing else may.
enum class PrivateKind : std::uint8_t { FieldOrMethod, Getter, Setter, GetterAndSetter };
// What a class body has declared under one private name so far. A getter joined by its setter
// becomes GetterAndSetter, after which a third declaration of the name is an error.
struct PrivateName {
  PrivateKind kind;
  bool is_static;
};

// The private names of one class body. Uses are only collected while the body is parsed, because a
// method may use `#x` before the line that declares it; they are matched against `declared` once
// the body ends.
struct ClassPrivate {
  std::unordered_map<std::string_view, PrivateName> declared;
  // The name without its '#', with the offset of the '#' plus one.
  std::vector<std::pair<std::string_view, std::uint32_t>> used;
};

// A bound name with plain source offsets. Node spans hold offsets plus one, so `collect_bindings`
// takes one off both ends before it fills this in.
struct Binding {
  std::string_view name;
  std::uint32_t start;
  std::uint32_t end;
};

std::string quote_name(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text += '\'';
  text.append(name);
  text += '\'';
  return text;
}

// Works because the keyword tokens stand together in the enum from KwBreak to KwWith. A keyword
// placed outside that range would be refused as a property name, since `parse_identifier_name`
// relies on this test.
bool is_keyword_token(Tok t) { return t >= Tok::KwBreak && t <= Tok::KwWith; }

// Parses one input once. A method that pushes a scope, label or class pops it before it returns
// normally, but a ParseAbort thrown in between leaves those stacks as they were, so an instance
// cannot be used again after one. The guard types restore their own state in both cases.
class Parser {
 public:
  Parser(std::string_view source, Goal goal, memory::Arena& arena, std::vector<SyntaxError>& errors)
      : source_(source),
        goal_(goal),
        arena_(arena),
        errors_(errors),
        lex_(source, arena, errors, goal != Goal::Script) {
    // Modules and single expressions are strict from the first token on; a script becomes strict
    // only through a directive or inside a class. No token is read here: the entry points push the
    // outermost scope and then call `next`.
    ctx_.strict = goal != Goal::Script;
    scopes_.reserve(16);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  // The scope stack's storage serves the next parser on this thread.
  ~Parser() { memory::keep_spare(scopes_); }

  Node* parse_program();
  Node* parse_single_expression();
  std::uint32_t end() const { return lex_.previous_end(); }

 private:
  // ---- tokens -------------------------------------------------------------
  const Token& tok() const { return lex_.token; }
  bool is(Tok t) const { return lex_.token.type == t; }
  // Tests for a contextual word such as `of`, `async` or `let`. A word spelt with a Unicode escape
  // does not count, so it is treated as an ordinary identifier.
  bool is_name(std::string_view word) const {
    return lex_.token.type == Tok::Name && !lex_.token.escaped && lex_.token.value == word;
  }
  void next() { lex_.next(); }
  bool eat(Tok t) {
    if (!is(t)) return false;
    next();
    return true;
  }
  void expect(Tok t, const char* what) {
    if (!is(t)) unexpected(std::string("Expected ") + what);
    next();
  }
  [[noreturn]] void unexpected(std::string expected = {});
  // Ends the parse by throwing, for errors after which the tokens can no longer be read sensibly.
  // `error` below only records, so its callers must go on to build a usable node.
  [[noreturn]] void fail(std::uint32_t start, std::uint32_t end, std::string message,
                         ErrorKind kind = ErrorKind::Syntax) {
    lex_.fail(start, end, std::move(message), kind);
  }
  void error(std::uint32_t start, std::uint32_t end, std::string message, ErrorKind kind = ErrorKind::Syntax) {
    lex_.report(start, end, std::move(message), kind);
  }
  // Node spans already hold offsets plus one, the form SyntaxError uses, so they go into the list
  // as they are. `error` takes plain offsets and hands them to the lexer instead.
  void error_at(const Node* n, std::string message, ErrorKind kind = ErrorKind::Syntax) {
    errors_.push_back({n->span.start, n->span.end, std::move(message), kind});
  }
  void semicolon();
  // The cases where a missing ';' is supplied: before '}', at the end of the input, or when a line
  // break came before the current token.
  bool can_insert_semicolon() const { return is(Tok::RBrace) || is(Tok::Eof) || tok().newline_before; }
  // Saves only the lexer. Code that looks ahead between `save` and `restore` must therefore do no
  // more than move through tokens: a scope, label or scratch entry added there would stay behind.
  Lexer::State save() const { return lex_.save(); }
  void restore(const Lexer::State& s) { lex_.restore(s); }
  Tok peek_type();
  // Whether the token after the current one is ':' (a label). Looks at the
  // bytes directly and falls back to a real peek only around comments.
  bool next_is_colon() {
    std::size_t i = tok().end;
    while (i < source_.size() && (source_[i] == ' ' || source_[i] == '\t' || source_[i] == '\n' || source_[i] == '\r')) ++i;
    if (i >= source_.size()) return false;
    if (source_[i] == '/' || static_cast<unsigned char>(source_[i]) >= 0x80) return peek_type() == Tok::Colon;
    return source_[i] == ':';
  }
  Token peek();

  // ---- nodes --------------------------------------------------------------
  Node* make(NodeKind kind, std::uint32_t start) {
    Node* n = arena_.make<Node>();
    n->kind = kind;
    n->span.start = start + 1;
    return n;
  }
  // Ends the node at the last token consumed, so call it after stepping past the construct's final
  // token. Where that token is still current, as at the '>' of a JSX element, `span.end` is set by
  // hand.
  Node* finish(Node* n) {
    n->span.end = lex_.previous_end() + 1;
    return n;
  }
  std::uint32_t start_of(const Node* n) const { return n->span.start - 1; }
  std::uint32_t mark() const { return static_cast<std::uint32_t>(scratch_.size()); }
  // Moves what was pushed since `from` into an arena array and cuts the scratch stack back. With
  // two children of an outer list waiting, an inner list marks 2 and pushes three, and `take(2)`
  // copies those three and leaves the two. This works only if inner lists are taken before outer
  // ones.
  NodeList take(std::uint32_t from) {
    NodeList list;
    std::uint32_t count = static_cast<std::uint32_t>(scratch_.size()) - from;
    if (count > 0) {
      list.items = static_cast<Node**>(arena_.allocate(sizeof(Node*) * count, alignof(Node*)));
      std::copy(scratch_.begin() + from, scratch_.end(), list.items);
      list.size = list.capacity = count;
    }
    scratch_.resize(from);
    return list;
  }

  // Bounds both the nesting of the tree (which the printer and the walker
  // recurse over) and the stack the parser itself uses.
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) {
      ++p.depth_;
      p.check_depth();
    }
    ~DepthGuard() { --p.depth_; }
  };
  // Two limits are tested because neither covers the other: the count keeps the tree within what
  // later recursive walks expect, while the stack test stops the parser itself, whose frames
  // differ in size from one construct to another.
  void check_depth() {
    if (__builtin_expect(depth_ > kMaxNestingDepth || stack_limit_.reached(), 0)) too_deep();
  }
  [[noreturn]] void too_deep() {
    fail(tok().start, tok().end,
         "Nesting too deep: the code is nested more than " + std::to_string(kMaxNestingDepth) +
             " levels or too deeply for the parser",
         ErrorKind::TooDeep);
  }
  // Member, call and operator chains are built in loops but nest the tree.
  struct ChainDepth {
    Parser& p;
    std::uint32_t added = 0;
    // Nothing is counted until `step` is called. The destructor takes off exactly what was added,
    // so a chain weighs on what is parsed inside it but not on what follows.
    explicit ChainDepth(Parser& parser) : p(parser) {}
    void step() {
      ++added;
      ++p.depth_;
      p.check_depth();
    }
    ~ChainDepth() { p.depth_ -= added; }
  };

  // What a function boundary (function, arrow, static block, field
  // initialiser) replaces: the context, the labels, the cover positions and
  // the `in` rule. Labels and positions start empty inside; the caller sets
  // up the rest; all four come back when the guard ends.
  class FunctionBoundary {
   public:
    // Only the labels and positions are emptied here. The context and the `in` rule keep their
    // outer values until the caller changes them, which is what lets arrows inherit `super`,
    // `new.target` and strictness.
    explicit FunctionBoundary(Parser& p)
        : p_(p),
          ctx_(p.ctx_),
          labels_(std::exchange(p.labels_, {})),
          positions_(std::exchange(p.positions_, {})),
          no_in_(p.no_in_) {}
    ~FunctionBoundary() {
      p_.ctx_ = ctx_;
      p_.labels_ = std::move(labels_);
      p_.positions_ = positions_;
      p_.no_in_ = no_in_;
    }
    FunctionBoundary(const FunctionBoundary&) = delete;
    FunctionBoundary& operator=(const FunctionBoundary&) = delete;
    // The context around the boundary.
    const FunctionContext& outer() const { return ctx_; }

   private:
    Parser& p_;
    FunctionContext ctx_;
    std::vector<Label> labels_;
    CoverPositions positions_;
    bool no_in_;
  };
  // Inside brackets, parentheses and braces `in` is an operator again, even
  // in the head of a `for`.
  ScopedValue<bool> allow_in() { return ScopedValue<bool>(no_in_, false); }

  // ---- scopes -------------------------------------------------------------
  void push_scope(ScopeKind kind) {
    scopes_.emplace_back();
    scopes_.back().kind = kind;
    scopes_.back().top_level = scopes_.size() == 1;
  }
  void pop_scope() { scopes_.pop_back(); }
  void declare_lexical(std::string_view name, std::uint32_t start, std::uint32_t end);
  void declare_var(std::string_view name, std::uint32_t start, std::uint32_t end);
  void declare_function(std::string_view name, std::uint32_t start, std::uint32_t end, bool plain);
  void declare_pattern(Node* pattern, int how);  // 0 var, 1 lexical, 2 parameter (var, no check)
  void collect_bindings(Node* pattern, std::vector<Binding>& out);
  // A separate step from collecting the names, since whether duplicates matter may be known only
  // after the body: `function f(a, a) {}` is allowed in sloppy code and becomes an error with a
  // 'use strict' directive inside.
  void check_duplicate_parameters(const std::vector<Binding>& bound) {
    NameSet seen;
    for (const Binding& b : bound)
      if (!seen.insert(b.name)) error(b.start, b.end, "Duplicate parameter name " + quote_name(b.name));
  }
  void redeclared(std::string_view name, std::uint32_t start, std::uint32_t end) {
    error(start, end, "Identifier '" + std::string(name) + "' has already been declared");
  }

  // ---- identifiers --------------------------------------------------------
  bool at_identifier() const;
  void check_identifier(std::string_view name, std::uint32_t start, std::uint32_t end, bool binding);
  // An identifier that names a binding (`binding`) or refers to one.
  Node* parse_identifier(bool binding);
  Node* parse_identifier_reference();
  Node* parse_binding_identifier();
  Node* parse_identifier_name();  // any IdentifierName, keywords included
  Node* parse_member_name();      // after `.` or `?.`: a private name or an IdentifierName
  void parse_computed_member(Node* member);  // `[expression]`, from the bracket on
  // An async function makes `await` an operator under any goal. Otherwise it is one only outside
  // functions in non-script code, the top-level await of modules. A single expression sets
  // `is_function` at its start, so there it needs an async function.
  bool await_is_keyword() const { return ctx_.is_async || (goal_ != Goal::Script && !ctx_.is_function && !ctx_.static_block); }

  // ---- statements ---------------------------------------------------------
  void parse_directives_and_body(std::uint32_t from, bool function_body);
  Node* parse_statement_list_item();
  Node* parse_statement();
  Node* parse_block();
  Node* parse_variable_statement(VariableKind kind, std::uint32_t start, bool in_for);
  Node* parse_variable_declarations(VariableKind kind, std::uint32_t start, bool in_for);
  Node* parse_if();
  Node* parse_for();
  Node* parse_while();
  Node* parse_do_while();
  Node* parse_switch();
  Node* parse_try();
  Node* parse_return();
  Node* parse_break_continue(bool is_break);
  Node* parse_throw();
  Node* parse_with();
  Node* parse_labeled_or_expression(bool list_item);
  Node* parse_loop_body();
  Node* parse_import_declaration();
  Node* parse_export_declaration();
  Node* parse_module_specifier_name();  // identifier name or string
  void parse_import_attributes(Node* n);
  bool at_let_declaration();
  bool at_using_declaration(bool in_for);

  // ---- functions and classes ----------------------------------------------
  Node* parse_function(std::uint32_t start, bool is_async, bool declaration, bool allow_anonymous,
                       bool statement_position);
  void parse_function_rest(Node* fn, bool is_async, bool is_generator, FunctionKind kind);
  void parse_formal_parameters(Node* fn, std::vector<Binding>& bound, bool& simple);
  void parse_function_body(Node* fn, const std::vector<Binding>& bound, bool simple, bool is_arrow);
  Node* parse_arrow_from(std::uint32_t start, NodeList params, bool is_async);
  Node* parse_class(std::uint32_t start, bool declaration, bool allow_anonymous);
  Node* parse_class_member(bool derived, bool& has_constructor);
  Node* parse_property_key(Node* owner, std::uint32_t& key_start);
  Node* parse_method_value(std::uint32_t start, bool is_async, bool is_generator, FunctionKind kind);

  // ---- expressions --------------------------------------------------------
  Node* parse_expression(CoverErrors* cover = nullptr);
  Node* parse_assign(CoverErrors* cover = nullptr);
  Node* parse_conditional(CoverErrors* cover);
  Node* parse_binary(int min_precedence, CoverErrors* cover);
  Node* parse_unary(CoverErrors* cover);
  Node* parse_update(CoverErrors* cover);
  Node* parse_lhs(CoverErrors* cover);
  Node* parse_suffixes(Node* base, std::uint32_t start, bool no_call, CoverErrors* cover);
  // `new_callee`: the callee of `new`, which takes no call: `new async()`
  // constructs `async` instead of calling it.
  Node* parse_primary(CoverErrors* cover, bool new_callee = false);
  Node* parse_paren_or_arrow(std::uint32_t start);
  Node* parse_async_arrow_or_call(std::uint32_t start, Node* async_id, CoverErrors* cover);
  Node* parse_array_literal(CoverErrors* cover);
  Node* parse_object_literal(CoverErrors* cover);
  Node* parse_template(bool tagged);
  Node* parse_new();
  Node* parse_yield();
  void parse_arguments(Node* call, CoverErrors* cover);
  Node* parse_literal_token();
  void check_cover(CoverErrors& cover);
  Node* to_pattern(Node* n, bool binding);
  void check_simple_target(Node* n, const char* what);
  // An arrow function without parentheses cannot be an operand. The kind alone would not do,
  // because `(x => x) || y` is valid and differs only by the flag.
  bool is_bare_arrow(const Node* n) const {
    return n->kind == NodeKind::ArrowFunctionExpression && !n->has(kParenthesized);
  }

  // ---- JSX ----------------------------------------------------------------
  Node* parse_jsx_element(std::uint32_t start, bool in_children);
  Node* parse_jsx_element_name();
  Node* parse_jsx_attribute_value();
  bool same_jsx_name(const Node* a, const Node* b) const;
  std::string jsx_name_text(const Node* n) const;

  // ---- binding patterns ---------------------------------------------------
  Node* parse_binding_target();
  Node* parse_binding_pattern(std::uint32_t start);
  Node* parse_binding_element();

  std::string_view source_;
  // Compared directly in many places: Script allows neither import nor export, Module turns on
  // top-level `await` and the check of exported names, and Expression reads one expression only.
  Goal goal_;
  memory::Arena& arena_;
  std::vector<SyntaxError>& errors_;
  Lexer lex_;
  FunctionContext ctx_;
  std::vector<Scope> scopes_ = memory::take_spare<Scope>();
  std::vector<Label> labels_;
  // The classes whose bodies are open, innermost last. Empty means a private name has nowhere to
  // be declared, and its use is reported at once.
  std::vector<ClassPrivate> classes_;
  // Children waiting to become a NodeList, shared by all lists under construction. Null entries
  // are allowed and stand for holes in arrays.
  std::vector<Node*> scratch_;
  std::uint32_t depth_ = 0;
  StackLimit stack_limit_;
  // True while the head of a `for` is parsed, where `in` separates the target from the object and
  // must not be taken as an operator.
  bool no_in_ = false;
  bool strict_switched_ = false;
  // A one-shot message from `parse_statement_list_item` to `parse_statement`, which reads and
  // clears it at once. It only decides whether a labeled function declaration is allowed.
  bool list_item_ = false;
  CoverPositions positions_;
  NameSet exported_names_;
  // The local names in `export {x}` lists without a `from` clause. They can only be checked at the
  // end of the module, as `export {x}; let x;` is valid.
  std::vector<Node*> export_locals_;
};

// Throws on each path. For a token the lexer could not form, the lexer's own error is reported,
// being more exact than a message about an unexpected token.
void Parser::unexpected(std::string expected) {
  const Token& t = tok();
  if (t.type == Tok::Invalid) {
    errors_.push_back(lex_.pending_error());
    throw ParseAbort{};
  }
  if (t.type == Tok::Eof) fail(t.start, t.end, expected.empty() ? "Unexpected end of input" : expected + ", found the end of input");
  // At most 40 bytes of the token, cut at a character boundary.
  std::uint32_t length = std::min<std::uint32_t>(t.end - t.start, 40);
  // Steps back while the cut would land on a UTF-8 continuation byte. If a three-byte character
  // fills bytes 39 to 41 of the token, a length of 40 would split it; byte 40 is a continuation
  // byte, so the length drops to 39 and the character is left out whole.
  while (length > 0 && t.start + length < source_.size() &&
         (static_cast<unsigned char>(source_[t.start + length]) & 0xC0) == 0x80)
    --length;
  std::string text(source_.substr(t.start, length));
  if (t.type == Tok::EscapedKeyword) fail(t.start, t.end, "Keyword must not contain escaped characters");
  std::string message = "Unexpected token '" + text + "'";
  if (!expected.empty()) message = expected + ", found '" + text + "'";
  fail(t.start, t.end, message);
}

// Nothing is consumed when the semicolon is supplied by the rules: the '}' or the first token of
// the next line stays current for the caller.
void Parser::semicolon() {
  if (eat(Tok::Semicolon)) return;
  if (can_insert_semicolon()) return;
  unexpected("Expected ';'");
}

// Scans one token ahead and rewinds. A token that makes the lexer give up counts as the end of
// input, so the question asked is answered with "no match" and the failure surfaces when the token
// is really read.
Tok Parser::peek_type() {
  auto s = save();
  try {
    next();
  } catch (const ParseAbort&) {
    restore(s);
    return Tok::Eof;
  }
  Tok t = tok().type;
  restore(s);
  return t;
}

Token Parser::peek() {
  auto s = save();
  Token t;
  try {
    next();
    // Copied before the rewind, because `tok()` refers to the lexer's single current token, which
    // `restore` puts back.
    t = tok();
  } catch (const ParseAbort&) {
    t.type = Tok::Eof;
  }
  restore(s);
  return t;
}

// ---- scopes ---------------------------------------------------------------

void Parser::declare_lexical(std::string_view name, std::uint32_t start, std::uint32_t end) {
  Scope& s = scopes_.back();
  // A lexical name conflicts with all three groups. The `vars` test also catches `{ { var x } let
  // x }`, because the inner `var` left its name in the outer block on its way to the function.
  if (s.lexical.contains(name) || s.functions.contains(name) || s.vars.contains(name)) {
    redeclared(name, start, end);
    return;
  }
  s.lexical.insert(name);
}

void Parser::declare_var(std::string_view name, std::uint32_t start, std::uint32_t end) {
  // A `var` belongs to the nearest function but may not cross a block that has the same name as a
  // lexical one. The walk goes outwards, tests each scope and leaves the name there, so a later
  // `let` in that scope still clashes. It ends after the function or static block.
  for (std::size_t i = scopes_.size(); i-- > 0;) {
    Scope& s = scopes_[i];
    bool conflict = s.lexical.contains(name) && !(s.kind == ScopeKind::Catch && s.simple_catch);
    // In a block, a sloppy function declaration also bars a `var` of its name. At function level
    // it is kept among the vars, where `var f; function f() {}` is fine.
    if (!conflict && s.kind != ScopeKind::Function && s.functions.contains(name)) conflict = true;
    if (conflict) {
      redeclared(name, start, end);
      return;
    }
    if (!s.vars.contains(name)) s.vars.insert(name);
    if (s.kind == ScopeKind::Function || s.kind == ScopeKind::ClassStaticBlock) break;
  }
}

void Parser::declare_function(std::string_view name, std::uint32_t start, std::uint32_t end, bool plain) {
  Scope& s = scopes_.back();
  // Functions at the top of a script or of a function body behave like `var` and may repeat. At
  // the top of a module they are lexical, so a repeated name there falls through to
  // `declare_lexical`.
  bool function_level = s.kind == ScopeKind::Function && !(s.top_level && goal_ == Goal::Module);
  if (function_level || s.kind == ScopeKind::ClassStaticBlock) {
    if (s.lexical.contains(name)) {
      redeclared(name, start, end);
      return;
    }
    if (!s.vars.contains(name)) s.vars.insert(name);
    return;
  }
  // `plain` excludes async and generator functions, which may not repeat even in sloppy blocks and
  // are declared lexically.
  if (plain && !ctx_.strict) {
    // Sloppy block functions may repeat each other, nothing else.
    if (s.lexical.contains(name) || s.vars.contains(name)) {
      redeclared(name, start, end);
      return;
    }
    s.functions.insert(name);
    return;
  }
  declare_lexical(name, start, end);
}

void Parser::collect_bindings(Node* pattern, std::vector<Binding>& out) {
  for_each_bound_name(pattern, [&](const Node* name) { out.push_back({name->str, name->span.start - 1, name->span.end - 1}); });
}

void Parser::declare_pattern(Node* pattern, int how) {
  for_each_bound_name(pattern, [&](const Node* name) {
    const std::uint32_t start = name->span.start - 1, end = name->span.end - 1;
    if (how == 1) {
      // `var let` is allowed in sloppy code, so the word is refused only when the declaration is
      // lexical.
      if (name->str == "let") error(start, end, "'let' cannot be a lexically bound name");
      declare_lexical(name->str, start, end);
    } else {
      declare_var(name->str, start, end);
    }
  });
}

// ---- identifiers ------------------------------------------------------------

bool Parser::at_identifier() const {
  return is(Tok::Name) || is(Tok::EscapedKeyword);
}

// Checks whether a word that scans as a name may be used as an identifier here, given strictness,
// the function around it and the goal. It only records errors, so the node is still built.
// `binding` adds the ban on binding `eval` or `arguments` in strict code.
void Parser::check_identifier(std::string_view name, std::uint32_t start, std::uint32_t end, bool binding) {
  // Every restricted name starts with one of these letters.
  char first = name.empty() ? '\0' : name[0];
  if (first != 'y' && first != 'a' && first != 'e' && first != 'i' && first != 'l' && first != 'p' && first != 's')
    return;
  if (name == "yield") {
    if (ctx_.is_generator || ctx_.strict) error(start, end, "'yield' is not a valid identifier here");
  } else if (name == "await") {
    if (goal_ == Goal::Expression && !ctx_.is_async && !ctx_.static_block)
      error(start, end, "'await' is only valid inside an async function or arrow here");
    else if (await_is_keyword() || ctx_.static_block || goal_ != Goal::Script)
      error(start, end, "'await' is not a valid identifier here");
    // Remembered even where `await` is a valid name. In a script, `async(await)` is a plain call,
    // but if `=>` follows, the same word turns out to be a parameter of an async function.
    if (positions_.await_ident == kNone) positions_.await_ident = start + 1;
  } else if (ctx_.strict && is_strict_reserved(name)) {
    error(start, end, quote_name(name) + " is a reserved word in strict mode");
  } else if (name == "arguments" && (ctx_.class_field || ctx_.static_block) && !binding) {
    error(start, end, "'arguments' is not allowed in class field initializers or static blocks");
  } else if (name == "enum") {
    error(start, end, "'enum' is a reserved word");
  }
  if (binding && ctx_.strict && (name == "eval" || name == "arguments"))
    error(start, end, "Binding '" + std::string(name) + "' in strict mode");
}

Node* Parser::parse_identifier(bool binding) {
  if (is(Tok::EscapedKeyword)) unexpected();
  if (!is(Tok::Name)) unexpected("Expected an identifier");
  Node* n = make(NodeKind::Identifier, tok().start);
  n->str = tok().value;
  check_identifier(n->str, tok().start, tok().end, binding);
  next();
  return finish(n);
}

Node* Parser::parse_identifier_reference() { return parse_identifier(false); }

Node* Parser::parse_binding_identifier() { return parse_identifier(true); }

// Used where any word is allowed, as after a dot or as a property key, so `a.if` and `{class: 1}`
// pass. No check for reserved words is made; callers that turn the name into a binding must call
// `check_identifier` themselves.
Node* Parser::parse_identifier_name() {
  if (!is(Tok::Name) && !is(Tok::EscapedKeyword) && !is_keyword_token(tok().type)) unexpected("Expected a name");
  Node* n = make(NodeKind::Identifier, tok().start);
  n->str = tok().value;
  next();
  return finish(n);
}

// ---- program ------------------------------------------------------------------

Node* Parser::parse_program() {
  Node* program = make(NodeKind::Program, 0);
  // Records in the tree whether the program is a module (1) or a script (0).
  program->op = goal_ == Goal::Module ? 1 : 0;
  push_scope(ScopeKind::Function);
  next();
  std::uint32_t from = mark();
  parse_directives_and_body(from, false);
  program->list = take(from);
  if (!is(Tok::Eof)) unexpected();
  program->span.start = 1;
  // The program covers the whole source, with any comments and blanks before its first token and
  // after its last, and not just the span of its statements.
  program->span.end = static_cast<std::uint32_t>(source_.size()) + 1;
  if (goal_ == Goal::Module) {
    const Scope& top = scopes_.back();
    // All declarations and imports are in the outermost scope by now, so this has to come before
    // `pop_scope`. The error kind lets a caller that parses a module in pieces tell these errors
    // from the others.
    for (Node* local : export_locals_) {
      std::string_view name = local->str;
      if (!top.lexical.contains(name) && !top.vars.contains(name) && !top.functions.contains(name))
        error_at(local, "Export '" + std::string(name) + "' is not defined", ErrorKind::UndefinedExport);
    }
  }
  pop_scope();
  return program;
}

// Stops at the first token that cannot continue the expression and does not ask for the end of
// input. The caller learns from `end()` how far it reached.
Node* Parser::parse_single_expression() {
  push_scope(ScopeKind::Function);
  // The expression stands inside a plain function of the module (the page's
  // content function): `await` is valid only in an async function within it.
  ctx_.is_function = true;
  next();
  Node* e = parse_expression();
  pop_scope();
  return e;
}

// Parses statements up to the end of input or, for a function body, up to its '}', which stays
// current. The leading run of string statements is the directive prologue, and the first statement
// of another shape ends it for good.
void Parser::parse_directives_and_body(std::uint32_t from, bool function_body) {
  bool prologue = true;
  bool saw_octal = false;
  while (!is(Tok::Eof) && !(function_body && is(Tok::RBrace))) {
    if (!prologue || !is(Tok::String)) {
      prologue = false;
      scratch_.push_back(parse_statement_list_item());
      continue;
    }
    Token string_token = tok();
    Node* stmt = parse_statement_list_item();
    scratch_.push_back(stmt);
    Node* e = stmt->kind == NodeKind::ExpressionStatement ? stmt->a : nullptr;
    // A statement that begins with a string is a directive only when the string is the whole
    // expression: `'a'.length` and `('a')` are ordinary statements and end the prologue.
    if (e == nullptr || !e->is_string_literal() || e->has(kParenthesized) ||
        e->span.start != string_token.start + 1 || e->span.end != string_token.end + 1) {
      prologue = false;
      continue;
    }
    stmt->flags |= kDirective;
    // The source text with its quotes, not the decoded value, so a spelling such as
    // 'use\x20strict' is kept as a directive but does not switch strict mode on.
    stmt->str = source_.substr(string_token.start, string_token.end - string_token.start);
    if (string_token.legacy_octal) saw_octal = true;
    if (stmt->str == "\"use strict\"" || stmt->str == "'use strict'") {
      if (!ctx_.strict) {
        ctx_.strict = true;
        strict_switched_ = true;
      } else if (function_body) {
        strict_switched_ = true;
      }
      // An octal escape in an earlier directive was parsed before strict mode was on, so
      // `parse_literal_token` let it through. It is reported now, as in '\01'; 'use strict'.
      // Strings after this point are caught there.
      if (saw_octal) error(string_token.start, string_token.end, "Octal escape sequences are not allowed in strict mode");
    }
  }
  (void)from;
}

// ---- statements -----------------------------------------------------------------

bool Parser::at_let_declaration() {
  if (!is_name("let")) return false;
  Token t = peek();
  // `let [` and `let {` begin a declaration here even across a line break. With `in`, an operator
  // or a dot after it, `let` is an ordinary name.
  if (t.type == Tok::LBracket || t.type == Tok::LBrace) return true;
  if (t.type == Tok::Name || t.type == Tok::EscapedKeyword) {
    // `let` then a name on the next line is still a declaration, except
    // where `let` itself is an expression statement (`let \n in`).
    return true;
  }
  return false;
}

// `using` is also an ordinary name, so it starts a declaration only with an identifier after it on
// the same line: `using[0]` and `using(x)` stay expressions.
bool Parser::at_using_declaration(bool in_for) {
  if (is_name("using")) {
    Token t = peek();
    if (t.newline_before || t.type != Tok::Name) return false;
    // `for (using of list)` loops with a variable named `using`, so in a `for` head the word `of`
    // is not taken as the declared name.
    if (in_for && t.value == "of" && !t.escaped) return false;
    return true;
  }
  // `await using x` needs two tokens of lookahead: one real step onto `using`, then a peek at the
  // name. The lexer is put back in both outcomes.
  if (is_name("await") && await_is_keyword()) {
    auto s = save();
    next();
    bool result = false;
    if (is_name("using") && !tok().newline_before) {
      Token t = peek();
      result = !t.newline_before && t.type == Tok::Name;
    }
    restore(s);
    return result;
  }
  return false;
}

// Parses an item of a statement list, where declarations are allowed. What is no declaration goes
// on to `parse_statement`, which refuses declarations, so bodies of `if` and loops call that one
// directly.
Node* Parser::parse_statement_list_item() {
  DepthGuard guard(*this);
  std::uint32_t start = tok().start;
  switch (tok().type) {
    case Tok::KwFunction:
      return parse_function(start, false, true, false, true);
    case Tok::KwClass:
      return parse_class(start, true, false);
    case Tok::KwConst:
      next();
      return parse_variable_statement(VariableKind::Const, start, false);
    case Tok::KwImport: {
      Tok t = peek_type();
      // `import(` and `import.` begin expressions and may stand anywhere, so they leave the switch
      // and are parsed as an expression statement.
      if (t != Tok::LParen && t != Tok::Dot) {
        if (goal_ != Goal::Module || !scopes_.back().top_level) {
          fail(tok().start, tok().end, "Import declarations may only appear at the top level of a module");
        }
        return parse_import_declaration();
      }
      break;
    }
    case Tok::KwExport:
      if (goal_ != Goal::Module || !scopes_.back().top_level)
        fail(tok().start, tok().end, "Export declarations may only appear at the top level of a module");
      return parse_export_declaration();
    case Tok::Name:
      if (!tok().escaped) {
        // Asked before the word is consumed, since `let` may turn out to be a plain name, as in
        // `let = 1` in a sloppy script.
        if (tok().value == "let" && at_let_declaration()) {
          next();
          return parse_variable_statement(VariableKind::Let, start, false);
        }
        if (tok().value == "async") {
          Token t = peek();
          // A line break after `async` makes it an expression statement of its own, and the
          // function on the next line an ordinary one.
          if (t.type == Tok::KwFunction && !t.newline_before) {
            next();
            return parse_function(start, true, true, false, true);
          }
        }
        if (at_using_declaration(false)) {
          VariableKind kind = VariableKind::Using;
          if (is_name("await")) {
            next();
            kind = VariableKind::AwaitUsing;
          }
          if (scopes_.back().top_level && goal_ == Goal::Script)
            error(tok().start, tok().end, "'using' declarations are not allowed at the top level of a script");
          next();
          return parse_variable_statement(kind, start, false);
        }
      }
      break;
    default:
      break;
  }
  list_item_ = true;
  return parse_statement();
}

Node* Parser::parse_statement() {
  DepthGuard guard(*this);
  bool list_item = list_item_;
  // Cleared before anything else is parsed; otherwise a nested statement, such as the body of an
  // `if`, would also count as a list item.
  list_item_ = false;
  std::uint32_t start = tok().start;
  switch (tok().type) {
    case Tok::LBrace: {
      // The caller pushes the scope, not `parse_block`, because the body of a catch clause must
      // share its scope with the parameter.
      push_scope(ScopeKind::Block);
      Node* b = parse_block();
      pop_scope();
      return b;
    }
    case Tok::Semicolon: {
      Node* n = make(NodeKind::EmptyStatement, start);
      next();
      return finish(n);
    }
    case Tok::KwVar:
      next();
      return parse_variable_statement(VariableKind::Var, start, false);
    case Tok::KwIf: return parse_if();
    case Tok::KwFor: return parse_for();
    case Tok::KwWhile: return parse_while();
    case Tok::KwDo: return parse_do_while();
    case Tok::KwSwitch: return parse_switch();
    case Tok::KwTry: return parse_try();
    case Tok::KwReturn: return parse_return();
    case Tok::KwBreak: return parse_break_continue(true);
    case Tok::KwContinue: return parse_break_continue(false);
    case Tok::KwThrow: return parse_throw();
    case Tok::KwWith: return parse_with();
    case Tok::KwDebugger: {
      Node* n = make(NodeKind::DebuggerStatement, start);
      next();
      semicolon();
      return finish(n);
    }
    case Tok::KwFunction:
      fail(tok().start, tok().end, "Function declarations are not allowed in this position");
    case Tok::KwClass:
      fail(tok().start, tok().end, "Class declarations are not allowed in this position");
    case Tok::KwConst:
      fail(tok().start, tok().end, "Lexical declarations are not allowed in this position");
    case Tok::KwImport: {
      Tok t = peek_type();
      if (t != Tok::LParen && t != Tok::Dot)
        fail(tok().start, tok().end, "Import declarations may only appear at the top level of a module");
      break;
    }
    case Tok::KwExport:
      fail(tok().start, tok().end, "Export declarations may only appear at the top level of a module");
    case Tok::Name:
      if (!tok().escaped && tok().value == "let") {
        Token t = peek();
        if (t.type == Tok::LBracket) fail(tok().start, tok().end, "Lexical declarations are not allowed in this position");
        // With a line break after it, `let` here is an expression statement followed by another
        // statement. `let [` above is refused even across lines.
        if ((t.type == Tok::Name || t.type == Tok::LBrace) && !t.newline_before)
          fail(tok().start, tok().end, "Lexical declarations are not allowed in this position");
      }
      if (!tok().escaped && tok().value == "async") {
        Token t = peek();
        if (t.type == Tok::KwFunction && !t.newline_before)
          fail(tok().start, tok().end, "Async function declarations are not allowed in this position");
      }
      break;
    default:
      break;
  }
  return parse_labeled_or_expression(list_item);
}

// Parses '{', statements and '}' in whatever scope is on top. The caller pushes and pops that
// scope.
Node* Parser::parse_block() {
  Node* n = make(NodeKind::BlockStatement, tok().start);
  expect(Tok::LBrace, "'{'");
  std::uint32_t from = mark();
  while (!is(Tok::RBrace)) {
    if (is(Tok::Eof)) unexpected("Expected '}'");
    scratch_.push_back(parse_statement_list_item());
  }
  n->list = take(from);
  next();
  return finish(n);
}

Node* Parser::parse_variable_statement(VariableKind kind, std::uint32_t start, bool in_for) {
  Node* n = parse_variable_declarations(kind, start, in_for);
  semicolon();
  return finish(n);
}

// Parses the declarators without the closing semicolon, so that `for` heads can use it as well.
// Each name is declared as soon as its target is read, and `in_for` lets an initialiser be missing
// when `in` or `of` follows.
Node* Parser::parse_variable_declarations(VariableKind kind, std::uint32_t start, bool in_for) {
  Node* n = make(NodeKind::VariableDeclaration, start);
  n->op = static_cast<std::uint8_t>(kind);
  std::uint32_t from = mark();
  while (true) {
    Node* d = make(NodeKind::VariableDeclarator, tok().start);
    if ((kind == VariableKind::Using || kind == VariableKind::AwaitUsing) && !at_identifier())
      unexpected("Expected an identifier");
    d->a = parse_binding_target();
    declare_pattern(d->a, kind == VariableKind::Var ? 0 : 1);
    if (eat(Tok::Assign)) {
      d->b = parse_assign();
    } else if (!in_for || !(is(Tok::KwIn) || is_name("of"))) {
      if (kind == VariableKind::Const || kind == VariableKind::Using || kind == VariableKind::AwaitUsing)
        error(start_of(d), tok().start, "Missing initializer in declaration");
      else if (d->a->kind != NodeKind::Identifier)
        error(start_of(d), tok().start, "Missing initializer in destructuring declaration");
    }
    scratch_.push_back(finish(d));
    if (!eat(Tok::Comma)) break;
  }
  n->list = take(from);
  return finish(n);
}

Node* Parser::parse_binding_target() {
  DepthGuard guard(*this);
  std::uint32_t start = tok().start;
  if (!is(Tok::LBracket) && !is(Tok::LBrace)) return parse_binding_identifier();
  // A pattern in a `for` head may hold default values with `in` in them, and there `in` is an
  // operator again.
  auto in = allow_in();
  return parse_binding_pattern(start);
}

// Parses a pattern where only a binding can stand, so it builds pattern nodes straight away and
// needs no conversion. Parameters of arrows arrive as expressions instead and go through
// `to_pattern`.
Node* Parser::parse_binding_pattern(std::uint32_t start) {
  if (is(Tok::LBracket)) {
    Node* n = make(NodeKind::ArrayPattern, start);
    next();
    std::uint32_t from = mark();
    while (!is(Tok::RBracket)) {
      if (is(Tok::Comma)) {
        next();
        // A comma with no element before it is a hole. `[a,,b]` gives the list a, null, b: the
        // first comma is consumed along with `a`, the second one adds the null.
        scratch_.push_back(nullptr);
        continue;
      }
      if (is(Tok::Ellipsis)) {
        Node* r = make(NodeKind::RestElement, tok().start);
        next();
        r->a = parse_binding_target();
        scratch_.push_back(finish(r));
        // Reported here because the loop ends at the rest element; without this the message would
        // only say that a ']' is missing.
        if (is(Tok::Comma)) fail(tok().start, tok().end, "Rest element must be last element");
        break;
      }
      scratch_.push_back(parse_binding_element());
      if (!is(Tok::RBracket)) expect(Tok::Comma, "',' or ']'");
    }
    expect(Tok::RBracket, "']'");
    n->list = take(from);
    return finish(n);
  }
  if (is(Tok::LBrace)) {
    Node* n = make(NodeKind::ObjectPattern, start);
    next();
    std::uint32_t from = mark();
    while (!is(Tok::RBrace)) {
      if (is(Tok::Ellipsis)) {
        Node* r = make(NodeKind::RestElement, tok().start);
        next();
        r->a = parse_binding_identifier();
        scratch_.push_back(finish(r));
        if (is(Tok::Comma)) fail(tok().start, tok().end, "Rest element must be last element");
        break;
      }
      Node* p = make(NodeKind::Property, tok().start);
      std::uint32_t key_start;
      bool was_identifier = is(Tok::Name) || is(Tok::EscapedKeyword);
      // Copied before the key is parsed, because whether the key is also the bound name is known
      // only from the token after it.
      Token key_token = tok();
      p->a = parse_property_key(p, key_start);
      if (eat(Tok::Colon)) {
        p->b = parse_binding_element();
      } else {
        // Only a plain identifier can stand for both key and variable. `{'a'}`, `{1}` and `{[k]}`
        // need a ':' and a target.
        if (!was_identifier || p->has(kComputed)) unexpected("Expected ':'");
        if (key_token.type == Tok::EscapedKeyword) fail(key_token.start, key_token.end, "Keyword must not contain escaped characters");
        // `parse_property_key` accepts any word, so the rules for binding names are applied only
        // now that the key turns out to be one.
        check_identifier(key_token.value, key_token.start, key_token.end, true);
        p->flags |= kShorthand;
        // Key and value are separate nodes even in the shorthand form, so changing one of them
        // does not alter the other.
        Node* id = make(NodeKind::Identifier, key_token.start);
        id->str = key_token.value;
        id->span.end = key_token.end + 1;
        p->b = id;
        if (is(Tok::Assign)) {
          next();
          Node* ap = make(NodeKind::AssignmentPattern, key_token.start);
          ap->a = id;
          ap->b = parse_assign();
          p->b = finish(ap);
        }
      }
      scratch_.push_back(finish(p));
      if (!is(Tok::RBrace)) expect(Tok::Comma, "',' or '}'");
    }
    expect(Tok::RBrace, "'}'");
    n->list = take(from);
    return finish(n);
  }
  return parse_binding_identifier();
}

Node* Parser::parse_binding_element() {
  std::uint32_t start = tok().start;
  Node* target = parse_binding_target();
  if (is(Tok::Assign)) {
    next();
    Node* ap = make(NodeKind::AssignmentPattern, start);
    ap->a = target;
    ap->b = parse_assign();
    return finish(ap);
  }
  return target;
}

Node* Parser::parse_if() {
  Node* n = make(NodeKind::IfStatement, tok().start);
  next();
  expect(Tok::LParen, "'('");
  n->a = parse_expression();
  expect(Tok::RParen, "')'");
  auto body = [&]() -> Node* {
    // The function gets a block scope of its own, so its name is not declared in the scope around
    // the `if`. Async functions do not reach this branch, as they begin with a name token and are
    // refused by `parse_statement`.
    if (is(Tok::KwFunction) && !ctx_.strict) {
      // Sloppy scripts allow a plain function declaration as an if body.
      push_scope(ScopeKind::Block);
      std::uint32_t s = tok().start;
      Node* f = parse_function(s, false, true, false, false);
      pop_scope();
      if (f->has(kGenerator)) error_at(f, "Generator declarations are not allowed in this position");
      return f;
    }
    return parse_statement();
  };
  n->b = body();
  if (eat(Tok::KwElse)) n->c = body();
  return finish(n);
}

// The flag is raised for the body alone and put back afterwards, so a `break` following the loop
// is judged by what surrounds it.
Node* Parser::parse_loop_body() {
  bool old_loop = ctx_.in_loop;
  ctx_.in_loop = true;
  Node* body = parse_statement();
  ctx_.in_loop = old_loop;
  return body;
}

Node* Parser::parse_while() {
  Node* n = make(NodeKind::WhileStatement, tok().start);
  next();
  expect(Tok::LParen, "'('");
  n->a = parse_expression();
  expect(Tok::RParen, "')'");
  n->b = parse_loop_body();
  return finish(n);
}

Node* Parser::parse_do_while() {
  Node* n = make(NodeKind::DoWhileStatement, tok().start);
  next();
  n->a = parse_loop_body();
  expect(Tok::KwWhile, "'while'");
  expect(Tok::LParen, "'('");
  n->b = parse_expression();
  expect(Tok::RParen, "')'");
  eat(Tok::Semicolon);  // the semicolon after do-while may always be left out
  return finish(n);
}

// Parses all forms of `for`. What stands first is read without the `in` operator, as a declaration
// or an expression, and the token after it decides: `in` or `of` make it a loop target, otherwise
// a semicolon must follow.
Node* Parser::parse_for() {
  std::uint32_t start = tok().start;
  next();
  bool is_await = false;
  if (is_name("await")) {
    if (!await_is_keyword()) unexpected("Expected '('");
    is_await = true;
    next();
  }
  expect(Tok::LParen, "'('");
  // One scope holds the names of the head, while a block body adds its own inside. So `for (let
  // i;;) { let i }` is fine, but a `var i` in that body meets the head's `i` on its way out and is
  // reported.
  push_scope(ScopeKind::Block);
  Node* init = nullptr;
  bool init_is_declaration = false;
  std::uint32_t init_start = tok().start;
  bool starts_with_let = is_name("let");
  bool starts_with_async = is_name("async");
  if (is(Tok::Semicolon)) {
    // no init
  } else if (is(Tok::KwVar) || is(Tok::KwConst) || (starts_with_let && [&] {
               Token t = peek();
               return t.type == Tok::LBracket || t.type == Tok::LBrace || t.type == Tok::Name ||
                      t.type == Tok::EscapedKeyword;
             }()) || at_using_declaration(true)) {
    VariableKind kind = is(Tok::KwVar) ? VariableKind::Var : is(Tok::KwConst) ? VariableKind::Const
                        : starts_with_let ? VariableKind::Let : VariableKind::Using;
    if (is_name("await")) {
      next();
      kind = VariableKind::AwaitUsing;
    }
    next();
    {
      // Without this, `for (var k in obj)` style heads that have an initialiser, as in `var k = 0
      // in obj`, would swallow `in obj` as part of that initialiser.
      ScopedValue<bool> no_in(no_in_, true);
      init = parse_variable_declarations(kind, init_start, true);
    }
    init_is_declaration = true;
  } else {
    // `for ({a = 1} of list)` is valid although `{a = 1}` is no valid expression. The collected
    // errors are dropped when `in` or `of` follows and reported otherwise.
    CoverErrors cover;
    {
      ScopedValue<bool> no_in(no_in_, true);
      init = parse_expression(&cover);
    }
    if (is(Tok::KwIn) || is_name("of")) {
      if (is_name("of") && starts_with_let) error(init_start, tok().start, "The left side of a for-of loop may not start with 'let'");
      if (is_name("of") && starts_with_async && init->kind == NodeKind::Identifier && !init->has(kParenthesized) && !is_await)
        error(init_start, tok().start, "The left side of a for-of loop may not be 'async'");
      // An assignment or a comma list cannot be a target. An assignment needs its own test, since
      // `to_pattern` would accept it as a target with a default value.
      if (init->kind == NodeKind::AssignmentExpression || init->kind == NodeKind::SequenceExpression)
        error_at(init, "Invalid left-hand side in a for-in or for-of loop");
      init = to_pattern(init, false);
    } else {
      check_cover(cover);
    }
  }
  Node* n;
  if (is(Tok::KwIn) || is_name("of")) {
    bool of = is_name("of");
    n = make(of ? NodeKind::ForOfStatement : NodeKind::ForInStatement, start);
    if (is_await) {
      if (!of) unexpected("Expected 'of'");
      n->flags |= kAwait;
    }
    if (init_is_declaration && of && init->op == static_cast<std::uint8_t>(VariableKind::Var)) {
      // A catch parameter may be redeclared by var, except by a for-of head.
      std::vector<Binding> names;
      for (Node* d : init->list) collect_bindings(d->a, names);
      for (std::size_t i = scopes_.size(); i-- > 0;) {
        const Scope& sc = scopes_[i];
        if (sc.kind == ScopeKind::Catch)
          for (const Binding& b : names)
            if (sc.lexical.contains(b.name)) redeclared(b.name, b.start, b.end);
        if (sc.kind == ScopeKind::Function || sc.kind == ScopeKind::ClassStaticBlock) break;
      }
    }
    if (init_is_declaration) {
      if (init->list.size != 1) error_at(init, "Only one variable may be declared in the head of a for-in or for-of loop");
      Node* d = init->list[0];
      if (d->b != nullptr) {
        // The one initialiser still accepted is that of a single `var` name in a sloppy for-in
        // loop, as in `for (var i = 0 in obj)`.
        bool legacy_initializer = !of && !ctx_.strict && init->op == static_cast<std::uint8_t>(VariableKind::Var) &&
                       d->a->kind == NodeKind::Identifier;
        if (!legacy_initializer) error_at(d, "The variable of a for-in or for-of loop may not have an initializer");
      }
      if (!of && (init->op == static_cast<std::uint8_t>(VariableKind::Using) ||
                  init->op == static_cast<std::uint8_t>(VariableKind::AwaitUsing)))
        error_at(init, "'using' declarations are not allowed in for-in loops");
    }
    next();
    n->a = init;
    // After `of` only one assignment expression may stand, so `for (x of a, b)` fails at the
    // comma; after `in` a comma list is allowed.
    n->b = of ? parse_assign() : parse_expression();
    expect(Tok::RParen, "')'");
  } else {
    if (is_await) unexpected("Expected 'of'");
    n = make(NodeKind::ForStatement, start);
    n->a = init;
    expect(Tok::Semicolon, "';'");
    if (!is(Tok::Semicolon)) n->b = parse_expression();
    expect(Tok::Semicolon, "';'");
    if (!is(Tok::RParen)) n->c = parse_expression();
    expect(Tok::RParen, "')'");
  }
  n->d = parse_loop_body();
  pop_scope();
  return finish(n);
}

Node* Parser::parse_switch() {
  Node* n = make(NodeKind::SwitchStatement, tok().start);
  next();
  expect(Tok::LParen, "'('");
  n->a = parse_expression();
  expect(Tok::RParen, "')'");
  expect(Tok::LBrace, "'{'");
  // All the cases share one scope, so a `let x` in two of them is a redeclaration. The value
  // switched on was parsed before the push and lies outside it.
  push_scope(ScopeKind::Block);
  bool old_switch = ctx_.in_switch;
  ctx_.in_switch = true;
  std::uint32_t from = mark();
  bool seen_default = false;
  while (!is(Tok::RBrace)) {
    Node* c = make(NodeKind::SwitchCase, tok().start);
    if (eat(Tok::KwCase)) {
      c->a = parse_expression();
    } else if (is(Tok::KwDefault)) {
      if (seen_default) error(tok().start, tok().end, "More than one default clause in switch statement");
      seen_default = true;
      next();
    } else {
      unexpected("Expected 'case' or 'default'");
    }
    expect(Tok::Colon, "':'");
    // The statements of a case are taken off the scratch stack before the case itself is pushed,
    // so the outer list holds finished cases only.
    std::uint32_t body_from = mark();
    while (!is(Tok::KwCase) && !is(Tok::KwDefault) && !is(Tok::RBrace)) {
      if (is(Tok::Eof)) unexpected("Expected '}'");
      scratch_.push_back(parse_statement_list_item());
    }
    c->list = take(body_from);
    scratch_.push_back(finish(c));
  }
  n->list = take(from);
  next();
  ctx_.in_switch = old_switch;
  pop_scope();
  return finish(n);
}

Node* Parser::parse_try() {
  Node* n = make(NodeKind::TryStatement, tok().start);
  next();
  push_scope(ScopeKind::Block);
  n->a = parse_block();
  pop_scope();
  if (is(Tok::KwCatch)) {
    Node* h = make(NodeKind::CatchClause, tok().start);
    next();
    // The parameter and the body share this scope, which is how `catch (e) { let e }` is found to
    // declare `e` twice.
    push_scope(ScopeKind::Catch);
    if (eat(Tok::LParen)) {
      h->a = parse_binding_target();
      std::vector<Binding> names;
      collect_bindings(h->a, names);
      for (const Binding& b : names) {
        // Catches a name bound twice within the parameter itself, as in `catch ([a, a])`.
        if (scopes_.back().lexical.contains(b.name)) redeclared(b.name, b.start, b.end);
        scopes_.back().lexical.insert(b.name);
      }
      scopes_.back().simple_catch = h->a->kind == NodeKind::Identifier;
      expect(Tok::RParen, "')'");
    }
    h->b = parse_block();
    pop_scope();
    n->b = finish(h);
  }
  if (eat(Tok::KwFinally)) {
    push_scope(ScopeKind::Block);
    n->c = parse_block();
    pop_scope();
  }
  if (n->b == nullptr && n->c == nullptr) unexpected("Expected 'catch' or 'finally'");
  return finish(n);
}

Node* Parser::parse_return() {
  Node* n = make(NodeKind::ReturnStatement, tok().start);
  if (!ctx_.is_function || ctx_.static_block) error(tok().start, tok().end, "'return' outside of a function");
  next();
  if (!is(Tok::Semicolon) && !can_insert_semicolon()) n->a = parse_expression();
  semicolon();
  return finish(n);
}

Node* Parser::parse_break_continue(bool is_break) {
  Node* n = make(is_break ? NodeKind::BreakStatement : NodeKind::ContinueStatement, tok().start);
  std::uint32_t kw_end = tok().end;
  next();
  // A name on the next line is not the label: `break` ends there and the name starts a new
  // statement.
  if (is(Tok::Name) && !tok().newline_before) {
    n->a = parse_identifier_reference();
    bool found = false;
    // Searches from the innermost label outwards. Labels of an enclosing function are not in the
    // list, since a function boundary empties it, so a jump out of a function is reported as an
    // undefined label.
    for (std::size_t i = labels_.size(); i-- > 0;) {
      if (labels_[i].name == n->a->str) {
        found = true;
        if (!is_break && !labels_[i].loop) error_at(n->a, "A 'continue' label must name a loop");
        break;
      }
    }
    if (!found) error_at(n->a, "Undefined label '" + std::string(n->a->str) + "'");
  } else if (is_break ? !(ctx_.in_loop || ctx_.in_switch) : !ctx_.in_loop) {
    error(n->span.start - 1, kw_end, is_break ? "'break' outside of a loop or switch" : "'continue' outside of a loop");
  }
  semicolon();
  return finish(n);
}

Node* Parser::parse_throw() {
  Node* n = make(NodeKind::ThrowStatement, tok().start);
  next();
  // A semicolon supplied at the line break would leave `throw` without its value, so this is an
  // error and not a place for automatic insertion.
  if (tok().newline_before) fail(tok().start, tok().end, "Illegal newline after throw");
  n->a = parse_expression();
  semicolon();
  return finish(n);
}

Node* Parser::parse_with() {
  Node* n = make(NodeKind::WithStatement, tok().start);
  if (ctx_.strict) error(tok().start, tok().end, "'with' is not allowed in strict mode");
  next();
  expect(Tok::LParen, "'('");
  n->a = parse_expression();
  expect(Tok::RParen, "')'");
  n->b = parse_statement();
  return finish(n);
}

// Parses what remains once the keywords are ruled out. `list_item` is handed along a chain of
// labels, because a labeled function declaration is allowed only where the outermost label stands
// in a statement list.
Node* Parser::parse_labeled_or_expression(bool list_item) {
  DepthGuard guard(*this);
  std::uint32_t start = tok().start;
  if (is(Tok::Name) && next_is_colon()) {
    {
      Node* n = make(NodeKind::LabeledStatement, start);
      n->a = parse_identifier_reference();
      next();  // ':'
      for (const Label& l : labels_)
        if (l.name == n->a->str) error_at(n->a, "Label '" + std::string(n->a->str) + "' has already been declared");
      bool loop;
      {
        // The labels of a chain (a: b: while ...) all name the loop.
        auto state = save();
        try {
          while (is(Tok::Name) && next_is_colon()) {
            // Skips the other labels to see what statement they lead to. For `a: b: while (x)
            // continue a;` it passes `b` and ':' and finds `while`, so `a` counts as a loop label
            // already when the inner `continue` is parsed.
            next();
            next();
          }
        } catch (const ParseAbort&) {
        }
        loop = is(Tok::KwFor) || is(Tok::KwWhile) || is(Tok::KwDo);
        restore(state);
      }
      labels_.push_back({n->a->str, loop});
      if (is(Tok::Name) && next_is_colon()) {
        n->b = parse_labeled_or_expression(list_item);
      } else if (is(Tok::KwFunction)) {
        if (ctx_.strict) fail(tok().start, tok().end, "Labeled function declarations are not allowed in strict mode");
        if (!list_item) fail(tok().start, tok().end, "A labeled function declaration may not be the body of a statement");
        Node* f = parse_function(tok().start, false, true, false, true);
        if (f->has(kGenerator) || f->has(kAsync)) error_at(f, "Generator declarations cannot be labeled");
        n->b = f;
      } else {
        n->b = parse_statement();
      }
      labels_.pop_back();
      return finish(n);
    }
  }
  Node* n = make(NodeKind::ExpressionStatement, start);
  n->a = parse_expression();
  semicolon();
  return finish(n);
}

Node* Parser::parse_module_specifier_name() {
  if (is(Tok::String)) {
    Node* lit = parse_literal_token();
    // Module export names must be well-formed Unicode.
    std::string_view v = lit->str;
    // Looks for a lone surrogate, which in three-byte form begins with ED and a second byte from
    // A0 to BF. ED A0 80 (U+D800) matches; ED 9F BF (U+D7FF) does not, since 9F masked with E0 is
    // 80.
    for (std::size_t i = 0; i + 2 < v.size() + 0; ++i) {
      if (static_cast<unsigned char>(v[i]) == 0xED && (static_cast<unsigned char>(v[i + 1]) & 0xE0) == 0xA0) {
        error_at(lit, "Module export names must be valid Unicode");
        break;
      }
    }
    return lit;
  }
  return parse_identifier_name();
}

void Parser::parse_import_attributes(Node* n) {
  // `with` may follow on the next line. `assert` may not, because it is an ordinary name that
  // could begin the next statement.
  if (!(is(Tok::KwWith) || (is_name("assert") && !tok().newline_before))) return;
  next();
  expect(Tok::LBrace, "'{'");
  std::uint32_t from = mark();
  NameSet keys;
  while (!is(Tok::RBrace)) {
    Node* attr = make(NodeKind::ImportAttribute, tok().start);
    attr->a = is(Tok::String) ? parse_literal_token() : parse_identifier_name();
    std::string_view key = attr->a->str;
    if (!keys.insert(key)) error_at(attr->a, "Duplicate import attribute " + quote_name(key));
    expect(Tok::Colon, "':'");
    if (!is(Tok::String)) unexpected("Expected a string");
    attr->b = parse_literal_token();
    scratch_.push_back(finish(attr));
    if (!is(Tok::RBrace)) expect(Tok::Comma, "','");
  }
  next();
  n->list2 = take(from);
}

// Parses the bindings, then the module name. The forms are tried in source order: a bare string
// imports nothing, a default name may stand alone or precede '* as x' or a brace list, and each
// local name is declared lexically in the module scope.
Node* Parser::parse_import_declaration() {
  Node* n = make(NodeKind::ImportDeclaration, tok().start);
  next();
  std::uint32_t from = mark();
  if (!is(Tok::String)) {
    if (at_identifier()) {
      Node* s = make(NodeKind::ImportDefaultSpecifier, tok().start);
      s->a = parse_binding_identifier();
      declare_lexical(s->a->str, start_of(s->a), s->a->span.end - 1);
      scratch_.push_back(finish(s));
      // Without a comma the default name is the only binding, so only `from` can follow.
      if (!eat(Tok::Comma)) goto from_clause;
    }
    if (is(Tok::Star)) {
      Node* s = make(NodeKind::ImportNamespaceSpecifier, tok().start);
      next();
      if (!is_name("as")) unexpected("Expected 'as'");
      next();
      s->a = parse_binding_identifier();
      declare_lexical(s->a->str, start_of(s->a), s->a->span.end - 1);
      scratch_.push_back(finish(s));
    } else if (eat(Tok::LBrace)) {
      while (!is(Tok::RBrace)) {
        Node* s = make(NodeKind::ImportSpecifier, tok().start);
        // Noted before the name is consumed. `import {default as x}` is fine, but `import
        // {default}` would bind a reserved word and is refused below.
        bool keyword = !is(Tok::Name);
        Token first = tok();
        s->a = parse_module_specifier_name();
        if (is_name("as")) {
          next();
          s->b = parse_binding_identifier();
        } else {
          if (keyword || first.type == Tok::String) fail(first.start, first.end, "Expected 'as' after this import name");
          check_identifier(first.value, first.start, first.end, true);
          // Without `as` the local name gets its own copy of the node, and the flag records that
          // the source had one name only.
          s->b = arena_.make<Node>(*s->a);
          s->flags |= kWithoutAs;
        }
        declare_lexical(s->b->str, start_of(s->b), s->b->span.end - 1);
        scratch_.push_back(finish(s));
        if (!is(Tok::RBrace)) expect(Tok::Comma, "','");
      }
      next();
    } else {
      unexpected();
    }
  from_clause:
    if (!is_name("from")) unexpected("Expected 'from'");
    next();
  }
  n->list = take(from);
  if (!is(Tok::String)) unexpected("Expected a module specifier string");
  n->a = parse_literal_token();
  parse_import_attributes(n);
  semicolon();
  return finish(n);
}

Node* Parser::parse_export_declaration() {
  std::uint32_t start = tok().start;
  next();
  // Records an exported name for the whole module and reports the second use of it. Names from all
  // export forms go through here except those of a bare `export *`, which are not known to the
  // parser.
  auto add_export = [&](std::string_view name, std::uint32_t s, std::uint32_t e) {
    if (!exported_names_.insert(name)) {
      error(s, e, "Duplicate export of " + quote_name(name),
            name == "default" ? ErrorKind::DuplicateDefaultExport : ErrorKind::Syntax);
    }
  };
  if (is(Tok::KwDefault)) {
    Node* n = make(NodeKind::ExportDefaultDeclaration, start);
    add_export("default", tok().start, tok().end);
    next();
    std::uint32_t s = tok().start;
    // A function or class after `export default` is a declaration that may lack a name. If it has
    // one, it is declared in the module like any other.
    if (is(Tok::KwFunction)) {
      n->a = parse_function(s, false, true, true, true);
    } else if (is_name("async") && [&] {
                 Token t = peek();
                 return t.type == Tok::KwFunction && !t.newline_before;
               }()) {
      next();
      n->a = parse_function(s, true, true, true, true);
    } else if (is(Tok::KwClass)) {
      n->a = parse_class(s, true, true);
    } else {
      // Only the expression form ends with a semicolon, so the call belongs in this branch; a
      // declaration needs none.
      n->a = parse_assign();
      semicolon();
    }
    return finish(n);
  }
  if (is(Tok::Star)) {
    Node* n = make(NodeKind::ExportAllDeclaration, start);
    next();
    if (is_name("as")) {
      next();
      n->a = parse_module_specifier_name();
      add_export(n->a->str, start_of(n->a), n->a->span.end - 1);
    }
    if (!is_name("from")) unexpected("Expected 'from'");
    next();
    if (!is(Tok::String)) unexpected("Expected a module specifier string");
    n->b = parse_literal_token();
    parse_import_attributes(n);
    semicolon();
    return finish(n);
  }
  Node* n = make(NodeKind::ExportNamedDeclaration, start);
  if (is(Tok::LBrace)) {
    next();
    std::uint32_t from = mark();
    // Kept aside because their meaning depends on what follows the '}'. With `from` they are names
    // of the other module and may be strings or reserved words; without it they must be names of
    // this one.
    std::vector<Node*> locals;
    while (!is(Tok::RBrace)) {
      Node* s = make(NodeKind::ExportSpecifier, tok().start);
      s->a = parse_module_specifier_name();
      if (is_name("as")) {
        next();
        s->b = parse_module_specifier_name();
      } else {
        s->b = arena_.make<Node>(*s->a);
        s->flags |= kWithoutAs;
      }
      add_export(s->b->str, start_of(s->b), s->b->span.end - 1);
      locals.push_back(s->a);
      scratch_.push_back(finish(s));
      if (!is(Tok::RBrace)) expect(Tok::Comma, "','");
    }
    next();
    n->list = take(from);
    if (is_name("from")) {
      next();
      if (!is(Tok::String)) unexpected("Expected a module specifier string");
      n->b = parse_literal_token();
      parse_import_attributes(n);
    } else {
      for (Node* local : locals) {
        if (local->kind != NodeKind::Identifier) {
          error_at(local, "A string export name needs a 'from' clause");
        } else if (is_reserved_word(local->str) || is_strict_reserved(local->str) || local->str == "await") {
          error_at(local, quote_name(local->str) + " is a reserved word");
        } else {
          export_locals_.push_back(local);
        }
      }
    }
    semicolon();
    return finish(n);
  }
  std::uint32_t s = tok().start;
  Node* decl;
  if (is(Tok::KwVar)) {
    next();
    decl = parse_variable_statement(VariableKind::Var, s, false);
  } else if (is(Tok::KwConst)) {
    next();
    decl = parse_variable_statement(VariableKind::Const, s, false);
  } else if (is_name("let")) {
    next();
    decl = parse_variable_statement(VariableKind::Let, s, false);
  } else if (is(Tok::KwFunction)) {
    decl = parse_function(s, false, true, false, true);
  } else if (is_name("async")) {
    next();
    // After `export`, the word `async` can only begin a function declaration, so a line break
    // between the two words is an error here.
    if (!is(Tok::KwFunction) || tok().newline_before) unexpected("Expected 'function'");
    decl = parse_function(s, true, true, false, true);
  } else if (is(Tok::KwClass)) {
    decl = parse_class(s, true, false);
  } else if (at_using_declaration(false)) {
    fail(tok().start, tok().end, "'using' declarations cannot be exported");
  } else {
    unexpected("Expected a declaration");
  }
  // A variable declaration may export many names, patterns included: `export const {a, b: [c]} =
  // x` exports `a` and `c`. Functions and classes export the one name in `a`.
  if (decl->kind == NodeKind::VariableDeclaration) {
    std::vector<Binding> names;
    for (Node* d : decl->list) collect_bindings(d->a, names);
    for (const Binding& b : names) add_export(b.name, b.start, b.end);
  } else if (decl->a != nullptr) {
    add_export(decl->a->str, start_of(decl->a), decl->a->span.end - 1);
  }
  n->a = decl;
  return finish(n);
}

// ---- functions ---------------------------------------------------------------------

Node* Parser::parse_function(std::uint32_t start, bool is_async, bool declaration, bool allow_anonymous,
                             bool statement_position) {
  Node* fn = make(declaration ? NodeKind::FunctionDeclaration : NodeKind::FunctionExpression, start);
  expect(Tok::KwFunction, "'function'");
  bool is_generator = eat(Tok::Star);
  if (is_async) fn->flags |= kAsync;
  if (is_generator) fn->flags |= kGenerator;
  if (!is(Tok::LParen) || !allow_anonymous) {
    if (!(allow_anonymous && is(Tok::LParen))) {
      if (declaration) {
        fn->a = parse_binding_identifier();
      } else {
        // A function expression's name is bound inside it, so its own
        // async/generator kind decides whether await/yield may name it.
        FunctionContext own = ctx_;
        own.is_async = is_async;
        own.is_generator = is_generator;
        if (is_async || is_generator) own.is_function = true;
        ScopedValue<FunctionContext> name_context(ctx_, own);
        fn->a = parse_binding_identifier();
      }
    }
  }
  // Done before parameters and body are parsed, while the surrounding scope is still on top,
  // because the name belongs there. The name of a function expression is not declared at all.
  if (declaration && fn->a != nullptr) {
    declare_function(fn->a->str, start_of(fn->a), fn->a->span.end - 1,
                     statement_position && !is_async && !is_generator);
  }
  parse_function_rest(fn, is_async, is_generator, FunctionKind::Plain);
  return finish(fn);
}

// Parses parameters and body of a function or method into `fn`.
void Parser::parse_function_rest(Node* fn, bool is_async, bool is_generator, FunctionKind kind) {
  FunctionBoundary boundary(*this);
  no_in_ = false;
  // Starts from an empty context, so loops, `super` and the async or generator state of the code
  // around do not leak in. Strictness is the one thing carried over.
  ctx_ = FunctionContext{};
  ctx_.is_function = true;
  ctx_.is_async = is_async;
  ctx_.is_generator = is_generator;
  ctx_.strict = boundary.outer().strict;
  if (kind != FunctionKind::Plain) {
    ctx_.super_property = true;
    ctx_.super_call = kind == FunctionKind::DerivedConstructor;
  }
  ctx_.new_target = true;
  push_scope(ScopeKind::Function);
  std::vector<Binding> bound;
  bool simple = true;
  parse_formal_parameters(fn, bound, simple);
  if (kind == FunctionKind::Getter && fn->list.size != 0) error_at(fn, "A getter must not have parameters");
  if (kind == FunctionKind::Setter && (fn->list.size != 1 || fn->list[0]->kind == NodeKind::RestElement))
    error_at(fn, "A setter must have exactly one parameter");
  // Methods, accessors and functions with defaults, rest or destructuring may never repeat a
  // parameter name. For other functions it depends on strictness.
  bool unique = kind != FunctionKind::Plain || !simple;
  // The body comes before the duplicate check, since a directive in it may turn `ctx_.strict` on
  // and thereby forbid duplicates.
  parse_function_body(fn, bound, simple, false);
  if (unique || ctx_.strict) check_duplicate_parameters(bound);
  // A function whose body turns strict checks its own name too.
  if (ctx_.strict && !boundary.outer().strict && fn->a != nullptr) {
    std::string_view name = fn->a->str;
    if (name == "eval" || name == "arguments" || is_strict_reserved(name))
      error_at(fn->a, quote_name(name) + " is not a valid function name in strict mode");
  }
  pop_scope();
}

// Parses the list with its parentheses into `fn`, collects the bound names and clears `simple` if
// there is anything but plain names. The function's own context and scope must be in place
// already.
void Parser::parse_formal_parameters(Node* fn, std::vector<Binding>& bound, bool& simple) {
  expect(Tok::LParen, "'('");
  std::uint32_t from = mark();
  while (!is(Tok::RParen)) {
    if (is(Tok::Ellipsis)) {
      Node* r = make(NodeKind::RestElement, tok().start);
      next();
      r->a = parse_binding_target();
      if (is(Tok::Assign)) fail(tok().start, tok().end, "A rest parameter may not have a default value");
      scratch_.push_back(finish(r));
      simple = false;
      if (!is(Tok::RParen)) fail(tok().start, tok().end, "A rest parameter must be last");
      break;
    }
    Node* p = parse_binding_element();
    if (p->kind != NodeKind::Identifier) simple = false;
    scratch_.push_back(p);
    if (!is(Tok::RParen)) expect(Tok::Comma, "',' or ')'");
  }
  next();
  fn->list = take(from);
  for (Node* p : fn->list) collect_bindings(p, bound);
  // The boundary emptied the positions, so whatever is found here stands in these parameters. The
  // body has not been parsed yet, which is why the test cannot be made later.
  const CoverPositions& found = positions_;
  if (ctx_.is_generator && found.yield != kNone) error(found.yield - 1, found.yield, "Yield expression not allowed in formal parameters");
  if (ctx_.is_async && found.await != kNone) error(found.await - 1, found.await, "Await expression not allowed in formal parameters");
  // Put among the vars of the function's scope: `var a` in the body may repeat a parameter, `let
  // a` may not.
  for (const Binding& b : bound) scopes_.back().vars.insert(b.name);
}

void Parser::parse_function_body(Node* fn, const std::vector<Binding>& bound, bool simple, bool is_arrow) {
  Node* body = make(NodeKind::BlockStatement, tok().start);
  expect(Tok::LBrace, "'{'");
  bool was_strict = ctx_.strict;
  strict_switched_ = false;
  std::uint32_t from = mark();
  parse_directives_and_body(from, true);
  bool became_strict = ctx_.strict && !was_strict;
  if (strict_switched_ && !simple) error_at(fn, "'use strict' is not allowed in a function with non-simple parameters");
  strict_switched_ = false;
  // The names were first checked under sloppy rules. `function eval2(eval) { 'use strict' }`
  // passes that check and is reported here.
  if (became_strict) {
    for (const Binding& b : bound) {
      if (b.name == "eval" || b.name == "arguments" || is_strict_reserved(b.name))
        error(b.start, b.end, quote_name(b.name) + " is not a valid parameter name in strict mode");
    }
  }
  (void)is_arrow;
  body->list = take(from);
  expect(Tok::RBrace, "'}'");
  fn->b = finish(body);
}

// Parses from the '=>' on. The parameters were read before anyone knew this was an arrow, so they
// arrive as finished patterns and are bound to the new scope here.
Node* Parser::parse_arrow_from(std::uint32_t start, NodeList params, bool is_async) {
  Node* fn = make(NodeKind::ArrowFunctionExpression, start);
  if (is_async) fn->flags |= kAsync;
  if (tok().newline_before) fail(tok().start, tok().end, "Line break before '=>'");
  expect(Tok::Arrow, "'=>'");
  fn->list = params;
  // An expression body keeps the `in` rule of its surroundings.
  FunctionBoundary boundary(*this);
  // The context is adjusted, not replaced as for other functions, so `super`, `new.target` and
  // strictness keep the meaning they have around the arrow. Loops do not reach in, hence the
  // cleared flags.
  ctx_.is_function = true;
  ctx_.is_async = is_async;
  ctx_.is_generator = false;
  ctx_.is_arrow = true;
  ctx_.in_loop = ctx_.in_switch = false;
  push_scope(ScopeKind::Function);
  std::vector<Binding> bound;
  bool simple = true;
  for (Node* p : params) {
    if (p->kind != NodeKind::Identifier) simple = false;
    collect_bindings(p, bound);
  }
  for (const Binding& b : bound) {
    check_identifier(b.name, b.start, b.end, true);
    scopes_.back().vars.insert(b.name);
  }
  if (is(Tok::LBrace)) {
    no_in_ = false;
    parse_function_body(fn, bound, simple, true);
  } else {
    fn->flags |= kExpressionBody;
    // No block to delimit the body: it extends as far as one assignment expression does, so in
    // `f(x => x, y)` it ends at the comma.
    fn->b = parse_assign();
  }
  // Arrow parameters may not repeat a name even in sloppy code, so no condition is needed.
  check_duplicate_parameters(bound);
  pop_scope();
  return finish(fn);
}

// ---- classes ------------------------------------------------------------------------

Node* Parser::parse_class(std::uint32_t start, bool declaration, bool allow_anonymous) {
  DepthGuard guard(*this);  // `class extends class extends ...` nests through the heritage
  Node* n = make(declaration ? NodeKind::ClassDeclaration : NodeKind::ClassExpression, start);
  next();
  // All parts of a class are strict code, its name and the `extends` expression included.
  ScopedValue<bool> strict(ctx_.strict, true);
  if (at_identifier() && !is_name("extends")) {
    n->a = parse_binding_identifier();
    if (declaration) declare_lexical(n->a->str, start_of(n->a), n->a->span.end - 1);
  } else if (declaration && !allow_anonymous) {
    unexpected("Expected a class name");
  }
  // Parsed before the class is pushed on `classes_`, so a private name in the heritage belongs to
  // an enclosing class and not to this one.
  if (eat(Tok::KwExtends)) n->b = parse_lhs(nullptr);
  Node* body = make(NodeKind::ClassBody, tok().start);
  expect(Tok::LBrace, "'{'");
  classes_.push_back({});
  std::uint32_t from = mark();
  bool has_constructor = false;
  while (!is(Tok::RBrace)) {
    // Stray semicolons between members are legal and leave nothing in the tree.
    if (eat(Tok::Semicolon)) continue;
    if (is(Tok::Eof)) unexpected("Expected '}'");
    scratch_.push_back(parse_class_member(n->b != nullptr, has_constructor));
  }
  next();
  body->list = take(from);
  n->c = finish(body);
  ClassPrivate done = std::move(classes_.back());
  classes_.pop_back();
  for (auto& [name, pos] : done.used) {
    // A name this class does not declare may belong to a class around it, so it is passed outwards
    // and tested again when that class ends. Only the outermost class reports it.
    if (done.declared.count(name) != 0) continue;
    if (!classes_.empty()) {
      classes_.back().used.push_back({name, pos});
    } else {
      // `pos` is the offset of the '#' plus one. For `#ab` at offset 10 it is 11, so the error
      // covers 10 to 13.
      error(pos - 1, pos + static_cast<std::uint32_t>(name.size()), "Private field '#" + std::string(name) + "' must be declared in an enclosing class");
    }
  }
  return finish(n);
}

// Serves classes, object literals and object patterns. A key in brackets marks `owner` as
// computed, and callers must look at that flag before they compare the key's text. Private names
// are accepted here, and it is up to the caller to refuse them.
Node* Parser::parse_property_key(Node* owner, std::uint32_t& key_start) {
  key_start = tok().start;
  switch (tok().type) {
    case Tok::String:
    case Tok::Number:
    case Tok::BigInt:
      return parse_literal_token();
    case Tok::LBracket: {
      owner->flags |= kComputed;
      next();
      auto in = allow_in();
      Node* key = parse_assign();
      expect(Tok::RBracket, "']'");
      return key;
    }
    case Tok::PrivateName: {
      Node* key = make(NodeKind::PrivateIdentifier, tok().start);
      key->str = tok().value;
      next();
      return finish(key);
    }
    default:
      return parse_identifier_name();
  }
}

// The value of a method begins at its '(' and not at its key, and the function node has no name;
// the key stays with the member.
Node* Parser::parse_method_value(std::uint32_t start, bool is_async, bool is_generator, FunctionKind kind) {
  Node* fn = make(NodeKind::FunctionExpression, start);
  if (is_async) fn->flags |= kAsync;
  if (is_generator) fn->flags |= kGenerator;
  parse_function_rest(fn, is_async, is_generator, kind);
  return finish(fn);
}

// Reads the modifiers in their fixed order, then the key, and only then learns from a '(' whether
// this is a method or a field. `has_constructor` is shared by the calls for one class body.
Node* Parser::parse_class_member(bool derived, bool& has_constructor) {
  std::uint32_t start = tok().start;
  bool is_static = false;
  bool is_async = false;
  bool is_generator = false;
  FunctionKind accessor = FunctionKind::Method;  // Getter or Setter after `get` or `set`
  auto next_is_key_start = [&]() {
    Token t = peek();
    if (t.newline_before && (t.type == Tok::Name || t.type == Tok::String)) {
      // `get\n x(){}` is still an accessor; only = ; } ( end a field.
    }
    // `static`, `async`, `get` and `set` may also be member names. Followed by '(', '=', ';' or
    // '}' the word is the key itself: `get() {}` is a method named get, `get x() {}` an accessor
    // for x.
    return !(t.type == Tok::LParen || t.type == Tok::Assign || t.type == Tok::Semicolon ||
             t.type == Tok::RBrace || t.type == Tok::Eof);
  };
  if (is_name("static") && next_is_key_start()) {
    next();
    is_static = true;
    if (is(Tok::LBrace)) {
      Node* block = make(NodeKind::StaticBlock, start);
      next();
      FunctionBoundary boundary(*this);
      no_in_ = false;
      // A static block is treated like a method without parameters: it starts from an empty
      // context, so a surrounding loop, function or label cannot be reached from inside.
      ctx_ = FunctionContext{};
      ctx_.strict = true;
      ctx_.static_block = true;
      ctx_.is_function = true;
      ctx_.super_property = true;
      ctx_.new_target = true;
      push_scope(ScopeKind::ClassStaticBlock);
      std::uint32_t from = mark();
      while (!is(Tok::RBrace)) {
        if (is(Tok::Eof)) unexpected("Expected '}'");
        scratch_.push_back(parse_statement_list_item());
      }
      next();
      block->list = take(from);
      pop_scope();
      return finish(block);
    }
  }
  // `async` with a line break after it is a field of that name, and the next line begins another
  // member.
  if (is_name("async") && next_is_key_start() && !peek().newline_before) {
    next();
    is_async = true;
  }
  if (is(Tok::Star)) {
    next();
    is_generator = true;
  }
  if (!is_async && !is_generator && (is_name("get") || is_name("set")) && next_is_key_start()) {
    accessor = is_name("get") ? FunctionKind::Getter : FunctionKind::Setter;
    next();
  }
  Node* member = make(NodeKind::MethodDefinition, start);
  if (is_static) member->flags |= kStatic;
  std::uint32_t key_start;
  bool key_is_string = is(Tok::String);
  member->a = parse_property_key(member, key_start);
  Node* key = member->a;
  bool computed = member->has(kComputed);
  // A constructor may be written as a name or as a string, so `'constructor'() {}` counts. A
  // computed key never does, since its value is not known from the text.
  auto key_is = [&](std::string_view word) {
    return !computed && (key->kind == NodeKind::Identifier || (key_is_string && key->is_string_literal())) &&
           key->str == word;
  };
  if (key->kind == NodeKind::PrivateIdentifier) {
    if (key->str == "constructor") error_at(key, "Classes may not have a private field named '#constructor'");
    PrivateKind kind = accessor == FunctionKind::Getter   ? PrivateKind::Getter
                       : accessor == FunctionKind::Setter ? PrivateKind::Setter
                                                          : PrivateKind::FieldOrMethod;
    auto& declared = classes_.back().declared;
    auto found = declared.find(key->str);
    if (found == declared.end()) {
      declared.emplace(key->str, PrivateName{kind, is_static});
    } else {
      PrivateName& existing = found->second;
      // Only a getter and a setter may share a private name, in either order and only if both are
      // static or neither is. `get #x` with `static set #x` is therefore an error.
      bool pair = (existing.kind == PrivateKind::Getter && kind == PrivateKind::Setter) ||
                  (existing.kind == PrivateKind::Setter && kind == PrivateKind::Getter);
      if (pair && existing.is_static == is_static)
        existing.kind = PrivateKind::GetterAndSetter;
      else
        error_at(key, "Private name '#" + std::string(key->str) + "' has already been declared");
    }
  }
  if (is(Tok::LParen)) {
    MethodKind kind = accessor == FunctionKind::Getter   ? MethodKind::Get
                      : accessor == FunctionKind::Setter ? MethodKind::Set
                                                         : MethodKind::Method;
    FunctionKind function_kind = accessor;
    if (!is_static && key_is("constructor")) {
      if (accessor != FunctionKind::Method || is_async || is_generator) error_at(key, "The class constructor may not be an accessor, generator or async");
      if (has_constructor) error_at(key, "A class may only have one constructor");
      has_constructor = true;
      kind = MethodKind::Constructor;
      // Only the constructor of a class with `extends` may call `super()`; in one without,
      // `super.x` is still allowed.
      function_kind = derived ? FunctionKind::DerivedConstructor : FunctionKind::Method;
    }
    if (is_static && key_is("prototype")) error_at(key, "Classes may not have a static property named 'prototype'");
    member->op = static_cast<std::uint8_t>(kind);
    member->b = parse_method_value(tok().start, is_async, is_generator, function_kind);
    return finish(member);
  }
  if (is_async || is_generator || accessor != FunctionKind::Method) unexpected("Expected '('");
  // No parameter list follows, so the node begun as a method becomes a field. Doing it only now
  // means the modifiers and the key are parsed once for both.
  member->kind = NodeKind::PropertyDefinition;
  if (key_is("constructor")) error_at(key, "Classes may not have a field named 'constructor'");
  if (is_static && key_is("prototype")) error_at(key, "Classes may not have a static property named 'prototype'");
  if (eat(Tok::Assign)) {
    FunctionBoundary boundary(*this);
    no_in_ = false;
    ctx_.is_function = true;
    ctx_.is_async = false;
    ctx_.is_generator = false;
    ctx_.class_field = true;
    ctx_.super_property = true;
    ctx_.super_call = false;
    ctx_.new_target = true;
    ctx_.is_arrow = false;
    // `await` keeps its meaning from around the class; it cannot be awaited here.
    const FunctionContext& outer = boundary.outer();
    ctx_.static_block = goal_ != Goal::Script || outer.is_async || outer.static_block;
    // A missing initialiser leaves `b` null, which marks the difference between `x;` and `x =
    // undefined;`.
    member->b = parse_assign();
  }
  semicolon();
  return finish(member);
}

// ---- expressions ---------------------------------------------------------------------

void Parser::check_cover(CoverErrors& cover) {
  if (cover.shorthand_assign != kNone) {
    error(cover.shorthand_assign - 1, cover.shorthand_assign, "Shorthand property assignments are only valid in destructuring patterns");
    cover.shorthand_assign = kNone;
  }
  if (cover.double_proto != kNone) {
    error(cover.double_proto - 1, cover.double_proto, "Duplicate __proto__ fields are not allowed in object literals");
    cover.double_proto = kNone;
  }
}

Node* Parser::parse_expression(CoverErrors* cover) {
  std::uint32_t start = tok().start;
  Node* e = parse_assign(cover);
  if (!is(Tok::Comma)) return e;
  Node* seq = make(NodeKind::SequenceExpression, start);
  std::uint32_t from = mark();
  scratch_.push_back(e);
  while (eat(Tok::Comma)) scratch_.push_back(parse_assign(cover));
  seq->list = take(from);
  return finish(seq);
}

// For targets that cannot be patterns, as with `+=` or `++`: only a name or a member access will
// do. `a?.b` is wrapped in a ChainExpression and so is refused.
void Parser::check_simple_target(Node* n, const char* what) {
  if (n->kind == NodeKind::Identifier && ctx_.strict && (n->str == "eval" || n->str == "arguments")) {
    error_at(n, "Assigning to '" + std::string(n->str) + "' in strict mode");
    return;
  }
  if (n->kind == NodeKind::Identifier || n->kind == NodeKind::MemberExpression) return;
  error_at(n, std::string("Invalid ") + what);
}

// Rewrites an expression into a pattern in place and returns the same node. With `binding` set
// only names may be bound, as in parameters; otherwise member accesses are targets as well.
// Unsuitable parts are reported and left as they are, so the tree stays complete.
Node* Parser::to_pattern(Node* n, bool binding) {
  DepthGuard guard(*this);
  switch (n->kind) {
    case NodeKind::Identifier:
      if (binding) check_identifier(n->str, n->span.start - 1, n->span.end - 1, true);
      else if (ctx_.strict && (n->str == "eval" || n->str == "arguments"))
        error_at(n, "Assigning to '" + std::string(n->str) + "' in strict mode");
      if (binding && n->has(kParenthesized)) error_at(n, "Invalid destructuring target");
      return n;
    case NodeKind::MemberExpression:
      if (binding) error_at(n, "Invalid destructuring target");
      return n;
    case NodeKind::ObjectExpression:
    // Pattern kinds are accepted too, because part of the tree may have been converted already. In
    // `([{a} = {}]) => a` the inner assignment turned `{a}` into a pattern before the `=>` was
    // seen, and it is visited again to check its names as bindings.
    case NodeKind::ObjectPattern:
      if (n->has(kParenthesized)) error_at(n, "Invalid destructuring target");
      n->kind = NodeKind::ObjectPattern;
      for (std::uint32_t i = 0; i < n->list.size; ++i) {
        Node* p = n->list[i];
        if (p->kind == NodeKind::SpreadElement || p->kind == NodeKind::RestElement) {
          p->kind = NodeKind::RestElement;
          // The comma in `{...a,}` leaves no entry in the list, so the literal records it in a
          // flag. It is harmless in a literal and an error in a pattern.
          if (i + 1 != n->list.size || n->has(kCommaAfterSpread)) error_at(p, "Rest element must be last element");
          if (p->a->kind != NodeKind::Identifier && (binding || p->a->kind != NodeKind::MemberExpression))
            error_at(p->a, "Invalid rest element");
          to_pattern(p->a, binding);
          continue;
        }
        // Methods and accessors have no target: `({a() {}} = x)` is refused, while `{a: b}` and
        // `{a}` go on to the line that converts the value.
        if (p->has(kMethod) || p->op != static_cast<std::uint8_t>(PropertyKind::Init)) {
          error_at(p, "Invalid destructuring target");
          continue;
        }
        p->b = to_pattern(p->b, binding);
      }
      // Cleared once it has been reported, so a node that is converted a second time does not give
      // the same error for its comma again.
      n->flags &= ~static_cast<std::uint32_t>(kCommaAfterSpread);
      return n;
    case NodeKind::ArrayExpression:
    case NodeKind::ArrayPattern:
      if (n->has(kParenthesized)) error_at(n, "Invalid destructuring target");
      n->kind = NodeKind::ArrayPattern;
      for (std::uint32_t i = 0; i < n->list.size; ++i) {
        Node* e = n->list[i];
        // A hole takes no target and stays a hole.
        if (e == nullptr) continue;
        if (e->kind == NodeKind::SpreadElement || e->kind == NodeKind::RestElement) {
          e->kind = NodeKind::RestElement;
          if (i + 1 != n->list.size || n->has(kCommaAfterSpread)) error_at(e, "Rest element must be last element");
          if (e->a->kind == NodeKind::AssignmentExpression || e->a->kind == NodeKind::AssignmentPattern)
            error_at(e->a, "A rest element may not have a default value");
          e->a = to_pattern(e->a, binding);
          continue;
        }
        n->list.items[i] = to_pattern(e, binding);
      }
      n->flags &= ~static_cast<std::uint32_t>(kCommaAfterSpread);
      return n;
    case NodeKind::AssignmentExpression:
      // Inside a pattern, `a = 1` is a target with a default value. That holds for a plain `=`
      // without parentheses only, so `[a += 1]` and `[(a = 1)]` are refused.
      if (n->op != static_cast<std::uint8_t>(AssignOp::Assign) || n->has(kParenthesized)) {
        error_at(n, "Invalid destructuring target");
        return n;
      }
      n->kind = NodeKind::AssignmentPattern;
      n->a = to_pattern(n->a, binding);
      return n;
    case NodeKind::AssignmentPattern:
      n->a = to_pattern(n->a, binding);
      return n;
    default:
      error_at(n, binding ? "Invalid binding pattern" : "Invalid assignment target");
      return n;
  }
}

// Parses one assignment expression, the unit between commas. With a null `cover` the expression is
// final and errors in it are reported before returning; otherwise they are left in `cover` for a
// caller who does not know yet whether a pattern is meant.
Node* Parser::parse_assign(CoverErrors* cover) {
  DepthGuard guard(*this);
  if (is_name("yield") && ctx_.is_generator) return parse_yield();
  CoverErrors local;
  bool own = cover == nullptr;
  if (own) cover = &local;
  // The caller's earlier finds are set aside, so that those recorded while `left` is parsed are
  // known to lie within it. They are put back on the way out and win over later ones, because the
  // first error is the one to report.
  std::uint32_t old_shorthand = cover->shorthand_assign, old_proto = cover->double_proto;
  cover->shorthand_assign = cover->double_proto = kNone;
  std::uint32_t start = tok().start;
  Node* left = parse_conditional(cover);
  Tok t = tok().type;
  AssignOp op;
  bool assign = true;
  switch (t) {
    case Tok::Assign: op = AssignOp::Assign; break;
    case Tok::PlusAssign: op = AssignOp::Add; break;
    case Tok::MinusAssign: op = AssignOp::Subtract; break;
    case Tok::StarAssign: op = AssignOp::Multiply; break;
    case Tok::SlashAssign: op = AssignOp::Divide; break;
    case Tok::PercentAssign: op = AssignOp::Remainder; break;
    case Tok::StarStarAssign: op = AssignOp::Exponent; break;
    case Tok::ShiftLeftAssign: op = AssignOp::ShiftLeft; break;
    case Tok::ShiftRightAssign: op = AssignOp::ShiftRight; break;
    case Tok::ShiftRightUnsignedAssign: op = AssignOp::ShiftRightUnsigned; break;
    case Tok::PipeAssign: op = AssignOp::BitOr; break;
    case Tok::CaretAssign: op = AssignOp::BitXor; break;
    case Tok::AmpAssign: op = AssignOp::BitAnd; break;
    case Tok::PipePipeAssign: op = AssignOp::Or; break;
    case Tok::AmpAmpAssign: op = AssignOp::And; break;
    case Tok::QuestionQuestionAssign: op = AssignOp::Coalesce; break;
    default: assign = false; op = AssignOp::Assign; break;
  }
  // An arrow function is never a target. The `=` after it is left unread, and the caller fails on
  // it as an unexpected token.
  if (assign && left->kind != NodeKind::ArrowFunctionExpression) {
    Node* n = make(NodeKind::AssignmentExpression, start);
    n->op = static_cast<std::uint8_t>(op);
    if (op == AssignOp::Assign && (left->kind == NodeKind::ObjectExpression || left->kind == NodeKind::ArrayExpression)) {
      left = to_pattern(left, false);
      // The literal turned out to be a pattern, so errors inside it no longer apply. Both sides of
      // the comparison are offsets plus one, so a find at or after the start of `left` belongs to
      // it.
      if (cover->shorthand_assign >= left->span.start) cover->shorthand_assign = kNone;
      if (cover->double_proto >= left->span.start) cover->double_proto = kNone;
    } else {
      check_simple_target(left, "assignment target");
    }
    if (own) check_cover(*cover);
    next();
    n->a = left;
    // Recursing makes `a = b = c` nest to the right. The right side gets no `cover`, because it is
    // a value whatever the left side becomes.
    n->b = parse_assign();
    if (old_shorthand != kNone) cover->shorthand_assign = old_shorthand;
    if (old_proto != kNone) cover->double_proto = old_proto;
    return finish(n);
  }
  if (own) check_cover(*cover);
  if (old_shorthand != kNone) cover->shorthand_assign = old_shorthand;
  if (old_proto != kNone) cover->double_proto = old_proto;
  return left;
}

Node* Parser::parse_yield() {
  Node* n = make(NodeKind::YieldExpression, tok().start);
  if (tok().escaped) fail(tok().start, tok().end, "Keyword must not contain escaped characters");
  // Only the first one is kept. Should the surrounding parentheses turn out to be arrow
  // parameters, this is the position reported.
  if (positions_.yield == kNone) positions_.yield = tok().start + 1;
  next();
  // A `yield` at the end of a line has no operand; what follows belongs to the next statement.
  if (!tok().newline_before) {
    if (eat(Tok::Star)) {
      n->flags |= kDelegate;
      n->a = parse_assign();
    } else {
      switch (tok().type) {
        case Tok::RParen: case Tok::RBracket: case Tok::RBrace: case Tok::Comma: case Tok::Semicolon:
        case Tok::Colon: case Tok::Eof: case Tok::Question: case Tok::Arrow: case Tok::KwIn:
          // These tokens cannot begin an operand here, so `yield` stands alone, as in `[yield, 1]`
          // or `f(yield)`.
          break;
        default:
          if (is_name("of")) break;
          n->a = parse_assign();
      }
    }
  }
  return finish(n);
}

Node* Parser::parse_conditional(CoverErrors* cover) {
  std::uint32_t start = tok().start;
  Node* test = parse_binary(1, cover);
  if (!is(Tok::Question)) return test;
  if (is_bare_arrow(test)) fail(start_of(test), test->span.end - 1, "An arrow function must be parenthesized to be an operand");
  // The text before a '?' is an operand and can no longer be a pattern, so `{a = 1} ? b : c` is
  // reported here.
  check_cover(*cover);
  Node* n = make(NodeKind::ConditionalExpression, start);
  next();
  n->a = test;
  {
    // Between '?' and ':' the `in` operator is allowed even in a `for` head. The part after the
    // ':' keeps the rule of its surroundings.
    auto in = allow_in();
    n->b = parse_assign();
  }
  expect(Tok::Colon, "':'");
  n->c = parse_assign();
  return finish(n);
}

namespace {

// Binding power of a binary operator token (0: not a binary operator).
int binary_precedence(Tok t, BinaryOp& op) {
  switch (t) {
    case Tok::QuestionQuestion: op = BinaryOp::Coalesce; return 1;
    case Tok::PipePipe: op = BinaryOp::Or; return 2;
    case Tok::AmpAmp: op = BinaryOp::And; return 3;
    case Tok::Pipe: op = BinaryOp::BitOr; return 4;
    case Tok::Caret: op = BinaryOp::BitXor; return 5;
    case Tok::Amp: op = BinaryOp::BitAnd; return 6;
    case Tok::Equal: op = BinaryOp::Equal; return 7;
    case Tok::NotEqual: op = BinaryOp::NotEqual; return 7;
    case Tok::StrictEqual: op = BinaryOp::StrictEqual; return 7;
    case Tok::StrictNotEqual: op = BinaryOp::StrictNotEqual; return 7;
    case Tok::Less: op = BinaryOp::Less; return 8;
    case Tok::Greater: op = BinaryOp::Greater; return 8;
    case Tok::LessEqual: op = BinaryOp::LessEqual; return 8;
    case Tok::GreaterEqual: op = BinaryOp::GreaterEqual; return 8;
    case Tok::KwInstanceof: op = BinaryOp::Instanceof; return 8;
    case Tok::KwIn: op = BinaryOp::In; return 8;
    case Tok::ShiftLeft: op = BinaryOp::ShiftLeft; return 9;
    case Tok::ShiftRight: op = BinaryOp::ShiftRight; return 9;
    case Tok::ShiftRightUnsigned: op = BinaryOp::ShiftRightUnsigned; return 9;
    case Tok::Plus: op = BinaryOp::Add; return 10;
    case Tok::Minus: op = BinaryOp::Subtract; return 10;
    case Tok::Star: op = BinaryOp::Multiply; return 11;
    case Tok::Slash: op = BinaryOp::Divide; return 11;
    case Tok::Percent: op = BinaryOp::Remainder; return 11;
    case Tok::StarStar: op = BinaryOp::Exponent; return 12;
    default: return 0;
  }
}

int binary_precedence_of(Tok t) {
  BinaryOp op;
  return binary_precedence(t, op);
}

}  // namespace

Node* Parser::parse_binary(int min_precedence, CoverErrors* cover) {
  std::uint32_t start = tok().start;
  Node* left;
  // `#x in obj` is the one place where a private name stands without an object before it. It is
  // noted as a use like `a.#x`, so an undeclared name is found when the class ends.
  if (is(Tok::PrivateName)) {
    // `#x in obj`
    Node* priv = make(NodeKind::PrivateIdentifier, tok().start);
    priv->str = tok().value;
    if (classes_.empty()) error(tok().start, tok().end, "Private field '#" + std::string(tok().value) + "' must be declared in an enclosing class");
    else classes_.back().used.push_back({tok().value, tok().start + 1});
    next();
    finish(priv);
    // The level of `in` is 8, so the form is refused where a tighter operand is being read. In `1
    // + #x in obj` the right side of '+' is parsed with a minimum of 11, and the name cannot stand
    // there.
    if (!is(Tok::KwIn) || no_in_ || min_precedence > 8) unexpected("Expected 'in'");
    left = priv;
  } else {
    left = parse_unary(cover);
  }
  if (is_bare_arrow(left) && binary_precedence_of(tok().type) != 0)
    fail(start_of(left), left->span.end - 1, "An arrow function must be parenthesized to be an operand");
  // Precedence climbing: operators of one level loop here, tighter ones recurse.
  ChainDepth chain(*this);
  while (true) {
    BinaryOp op;
    int precedence = binary_precedence(tok().type, op);
    if (precedence == 0 || precedence < min_precedence) break;
    if (op == BinaryOp::In && no_in_) break;
    // Left-nested chains (a + b + c …) are walked and printed in loops, so
    // only `**`, which nests to the right, adds to the depth.
    if (op == BinaryOp::Exponent) chain.step();
    // An operator makes what stands before it an operand, so errors that waited for a possible
    // pattern are due now.
    check_cover(*cover);
    // `-a ** b` could be read as `(-a) ** b` or `-(a ** b)` and is refused by the language; with
    // parentheses on either part it is accepted.
    if (op == BinaryOp::Exponent && left->kind == NodeKind::UnaryExpression && !left->has(kParenthesized))
      fail(tok().start, tok().end, "Unary operator used immediately before exponentiation expression; use parentheses");
    if (op == BinaryOp::Exponent && left->kind == NodeKind::AwaitExpression && !left->has(kParenthesized))
      fail(tok().start, tok().end, "Await expression used immediately before exponentiation expression; use parentheses");
    next();
    CoverErrors inner;
    // Asking for one level more makes equal operators group to the left: in `a - b - c` the right
    // side is read with minimum 11, stops at the second '-' (10), and the loop then joins `(a -
    // b)` with `c`. For `**` the same level is allowed, so `a ** b ** c` becomes `a ** (b ** c)`.
    Node* right = parse_binary(op == BinaryOp::Exponent ? precedence : precedence + 1, &inner);
    check_cover(inner);
    bool logical = op == BinaryOp::Or || op == BinaryOp::And || op == BinaryOp::Coalesce;
    // `??` may not mix with `||` or `&&` without parentheses.
    auto mixes = [&](const Node* side) {
      if (side->kind != NodeKind::LogicalExpression || side->has(kParenthesized)) return false;
      BinaryOp s = static_cast<BinaryOp>(side->op);
      return (op == BinaryOp::Coalesce) != (s == BinaryOp::Coalesce);
    };
    if (logical && (mixes(left) || mixes(right)))
      fail(start, tok().start, "Cannot mix '?\?' with '||' or '&&' without parentheses");
    Node* n = make(logical ? NodeKind::LogicalExpression : NodeKind::BinaryExpression, start);
    n->op = static_cast<std::uint8_t>(op);
    n->a = left;
    n->b = right;
    left = finish(n);
  }
  return left;
}

// Prefix operators recurse into themselves, so `!-a` nests from the outside in. Their operands are
// parsed with no cover, since an operand cannot become a pattern and its errors can be reported at
// once.
Node* Parser::parse_unary(CoverErrors* cover) {
  std::uint32_t start = tok().start;
  UnaryOp op;
  switch (tok().type) {
    case Tok::Minus: op = UnaryOp::Minus; break;
    case Tok::Plus: op = UnaryOp::Plus; break;
    case Tok::Bang: op = UnaryOp::Not; break;
    case Tok::Tilde: op = UnaryOp::BitNot; break;
    case Tok::KwTypeof: op = UnaryOp::Typeof; break;
    case Tok::KwVoid: op = UnaryOp::Void; break;
    case Tok::KwDelete: op = UnaryOp::Delete; break;
    case Tok::PlusPlus:
    case Tok::MinusMinus: {
      DepthGuard guard(*this);
      Node* n = make(NodeKind::UpdateExpression, start);
      n->op = static_cast<std::uint8_t>(is(Tok::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement);
      n->flags |= kPrefix;
      next();
      n->a = parse_unary(nullptr);
      if (is_bare_arrow(n->a)) fail(start_of(n->a), n->a->span.end - 1, "Invalid update target");
      check_simple_target(n->a, "update target");
      if (n->a->kind == NodeKind::MemberExpression && n->a->has(kOptional)) error_at(n->a, "Invalid update target");
      return finish(n);
    }
    default:
      if (is_name("await") && await_is_keyword()) {
        DepthGuard guard(*this);
        Node* n = make(NodeKind::AwaitExpression, start);
        if (tok().escaped) fail(tok().start, tok().end, "Keyword must not contain escaped characters");
        // Kept for the case that the code around proves to be arrow parameters, which may hold no
        // await expression.
        if (positions_.await == kNone) positions_.await = start + 1;
        next();
        n->a = parse_unary(nullptr);
        if (is_bare_arrow(n->a)) fail(start_of(n->a), n->a->span.end - 1, "An arrow function must be parenthesized to be an operand");
        return finish(n);
      }
      if (is_name("await") && (ctx_.static_block) && !ctx_.is_arrow) {
        // `await` is neither an identifier nor an operator here.
        fail(tok().start, tok().end, "'await' is not allowed in class static blocks");
      }
      return parse_update(cover);
  }
  DepthGuard guard(*this);
  Node* n = make(NodeKind::UnaryExpression, start);
  n->op = static_cast<std::uint8_t>(op);
  next();
  n->a = parse_unary(nullptr);
  if (is_bare_arrow(n->a)) fail(start_of(n->a), n->a->span.end - 1, "An arrow function must be parenthesized to be an operand");
  if (op == UnaryOp::Delete && ctx_.strict && n->a->kind == NodeKind::Identifier)
    error_at(n, "Deleting an identifier is not allowed in strict mode");
  if (op == UnaryOp::Delete && n->a->kind == NodeKind::MemberExpression && n->a->b->kind == NodeKind::PrivateIdentifier)
    error_at(n, "Private fields cannot be deleted");
  // `delete a?.#b` hides the member access inside the chain node, so it takes a second look one
  // level down.
  if (op == UnaryOp::Delete && n->a->kind == NodeKind::ChainExpression) {
    Node* inner = n->a->a;
    if (inner->kind == NodeKind::MemberExpression && inner->b->kind == NodeKind::PrivateIdentifier)
      error_at(n, "Private fields cannot be deleted");
  }
  return finish(n);
}

Node* Parser::parse_update(CoverErrors* cover) {
  std::uint32_t start = tok().start;
  Node* e = parse_lhs(cover);
  // A postfix operator must stand on the same line as its operand. In `a`, line break, `++b`, the
  // operator belongs to `b`.
  if ((is(Tok::PlusPlus) || is(Tok::MinusMinus)) && !tok().newline_before) {
    check_simple_target(e, "update target");
    Node* n = make(NodeKind::UpdateExpression, start);
    n->op = static_cast<std::uint8_t>(is(Tok::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement);
    n->a = e;
    next();
    return finish(n);
  }
  return e;
}

// Parses a primary expression, `new`, `super` or `import` form and then the accesses and calls
// that follow it. `super` is checked against the token after it, because a call and a property
// access are allowed in different places.
Node* Parser::parse_lhs(CoverErrors* cover) {
  std::uint32_t start = tok().start;
  Node* base;
  if (is(Tok::KwNew)) {
    base = parse_new();
  } else if (is(Tok::KwSuper)) {
    Node* s = make(NodeKind::Super, start);
    next();
    finish(s);
    if (is(Tok::LParen)) {
      if (!ctx_.super_call) error_at(s, "'super' call is only valid in the constructor of a derived class");
    } else if (is(Tok::Dot) || is(Tok::LBracket)) {
      if (!ctx_.super_property) error_at(s, "'super' property access is only valid in methods");
    } else {
      unexpected("Expected '(', '.' or '[' after 'super'");
    }
    base = s;
  } else if (is(Tok::KwImport)) {
    Node* id = make(NodeKind::Identifier, start);
    id->str = "import";
    next();
    finish(id);
    if (is(Tok::Dot)) {
      next();
      Node* meta = make(NodeKind::MetaProperty, start);
      meta->a = id;
      if (!is_name("meta")) unexpected("Expected 'meta'");
      if (goal_ == Goal::Script) error(tok().start, tok().end, "'import.meta' is only valid in modules");
      meta->b = parse_identifier_name();
      base = finish(meta);
    } else {
      Node* call = make(NodeKind::ImportExpression, start);
      expect(Tok::LParen, "'('");
      {
        auto in = allow_in();
        call->a = parse_assign();
        // A second argument and a trailing comma are both optional. `import(a,)` has a comma but
        // no second argument, so `b` stays null.
        if (eat(Tok::Comma) && !is(Tok::RParen)) {
          call->b = parse_assign();
          eat(Tok::Comma);
        }
      }
      expect(Tok::RParen, "')'");
      base = finish(call);
    }
  } else {
    base = parse_primary(cover);
    // An arrow function takes no suffix: in `x => {}` followed by `(1)` the parenthesis is not a
    // call. In parentheses it is an ordinary value and may be called.
    if (base->kind == NodeKind::ArrowFunctionExpression && !base->has(kParenthesized)) return base;
  }
  return parse_suffixes(base, start, false, cover);
}

// Covers `new.target` as well as construction. The first argument list belongs to the nearest
// `new`, so `new a.b(1)` constructs `a.b`, and in `new new X(1)(2)` the inner one takes `(1)` and
// the outer one `(2)`.
Node* Parser::parse_new() {
  DepthGuard guard(*this);
  std::uint32_t start = tok().start;
  Node* new_id_start = make(NodeKind::Identifier, start);
  next();
  if (is(Tok::Dot)) {
    next();
    if (!is_name("target")) unexpected("Expected 'target'");
    Node* meta = make(NodeKind::MetaProperty, start);
    new_id_start->str = "new";
    // The word is three letters long and spans hold offsets plus one, which makes the end `start +
    // 4`.
    new_id_start->span.end = start + 4;
    meta->a = new_id_start;
    meta->b = parse_identifier_name();
    if (!ctx_.new_target) error_at(meta, "'new.target' is only valid in functions");
    return finish(meta);
  }
  Node* n = make(NodeKind::NewExpression, start);
  std::uint32_t callee_start = tok().start;
  Node* callee;
  if (is(Tok::KwNew)) {
    callee = parse_new();
  } else if (is(Tok::KwImport)) {
    Token t = peek();
    if (t.type != Tok::Dot) fail(tok().start, tok().end, "Cannot use new with import()");
    callee = parse_lhs(nullptr);
  } else if (is(Tok::KwSuper)) {
    Node* sup = make(NodeKind::Super, tok().start);
    next();
    finish(sup);
    if (!is(Tok::Dot) && !is(Tok::LBracket)) unexpected("Expected '.' or '[' after 'super'");
    if (!ctx_.super_property) error_at(sup, "'super' property access is only valid in methods");
    callee = sup;
  } else {
    callee = parse_primary(nullptr, true);
    if (callee->kind == NodeKind::ArrowFunctionExpression) fail(start_of(callee), callee->span.end - 1, "Invalid new target");
  }
  // With `no_call` set, member accesses join the callee but a '(' stops the loop, leaving the
  // arguments to this `new`.
  callee = parse_suffixes(callee, callee_start, true, nullptr);
  if (callee->kind == NodeKind::ChainExpression && !callee->has(kParenthesized))
    error_at(callee, "Invalid optional chain from new expression");
  n->a = callee;
  // The arguments may be missing altogether: `new X` has an empty list, as `new X()` has.
  if (is(Tok::LParen)) parse_arguments(n, nullptr);
  return finish(n);
}

Node* Parser::parse_member_name() {
  if (!is(Tok::PrivateName)) return parse_identifier_name();
  Node* priv = make(NodeKind::PrivateIdentifier, tok().start);
  priv->str = tok().value;
  if (classes_.empty()) {
    error(tok().start, tok().end, "Private field '#" + std::string(tok().value) + "' must be declared in an enclosing class");
  } else {
    // Recorded with the innermost class even if an outer one declares it; `parse_class` passes
    // unresolved names outwards.
    classes_.back().used.push_back({tok().value, tok().start + 1});
  }
  next();
  return finish(priv);
}

// The bracket is current on entry. The flag kComputed is set by the caller, together with
// kOptional where that applies.
void Parser::parse_computed_member(Node* member) {
  next();
  auto in = allow_in();
  member->b = parse_expression();
  expect(Tok::RBracket, "']'");
}

// For an ordinary call `cover` is null and each argument reports its own errors. `async(...)`
// passes one, because its arguments may yet become the parameters of an arrow function.
void Parser::parse_arguments(Node* call, CoverErrors* cover) {
  expect(Tok::LParen, "'('");
  auto in = allow_in();
  std::uint32_t from = mark();
  while (!is(Tok::RParen)) {
    if (is(Tok::Ellipsis)) {
      Node* s = make(NodeKind::SpreadElement, tok().start);
      next();
      s->a = parse_assign(cover);
      scratch_.push_back(finish(s));
    } else {
      scratch_.push_back(parse_assign(cover));
    }
    if (!is(Tok::RParen)) expect(Tok::Comma, "',' or ')'");
  }
  next();
  call->list = take(from);
}

// Wraps `base` in one node per suffix, so `a.b(c).d` nests to the left with `a` innermost. Each
// node starts at `start`, the beginning of the whole chain, and each suffix counts towards the
// nesting depth although this is a loop.
Node* Parser::parse_suffixes(Node* base, std::uint32_t start, bool no_call, CoverErrors* cover) {
  bool in_chain = false;
  Node* e = base;
  ChainDepth chain(*this);
  while (true) {
    Tok t = tok().type;
    if (t == Tok::Dot || t == Tok::QuestionDot || t == Tok::LBracket || t == Tok::Template ||
        (t == Tok::LParen && !no_call))
      chain.step();
    if (t == Tok::Dot) {
      // `{a = 1}.b` uses the literal as a value, so what was deferred is reported before the
      // suffix is read; the same goes for the other suffixes below.
      if (cover) check_cover(*cover);
      next();
      Node* m = make(NodeKind::MemberExpression, start);
      m->a = e;
      m->b = parse_member_name();
      e = finish(m);
    } else if (t == Tok::QuestionDot) {
      if (no_call) fail(tok().start, tok().end, "Invalid optional chain from new expression");
      if (cover) check_cover(*cover);
      // Stays set for the rest of the chain, since a short circuit at one `?.` skips all accesses
      // after it.
      in_chain = true;
      next();
      if (is(Tok::LParen)) {
        Node* c = make(NodeKind::CallExpression, start);
        c->a = e;
        c->flags |= kOptional;
        parse_arguments(c, nullptr);
        e = finish(c);
      } else if (is(Tok::LBracket)) {
        Node* m = make(NodeKind::MemberExpression, start);
        m->a = e;
        m->flags |= kOptional | kComputed;
        parse_computed_member(m);
        e = finish(m);
      } else if (is(Tok::Template)) {
        fail(tok().start, tok().end, "Tagged template cannot be used in optional chain");
      } else {
        Node* m = make(NodeKind::MemberExpression, start);
        m->a = e;
        m->flags |= kOptional;
        m->b = parse_member_name();
        e = finish(m);
      }
    } else if (t == Tok::LBracket) {
      if (cover) check_cover(*cover);
      Node* m = make(NodeKind::MemberExpression, start);
      m->a = e;
      m->flags |= kComputed;
      parse_computed_member(m);
      e = finish(m);
    } else if (t == Tok::LParen && !no_call) {
      if (cover) check_cover(*cover);
      Node* c = make(NodeKind::CallExpression, start);
      c->a = e;
      parse_arguments(c, nullptr);
      e = finish(c);
    } else if (t == Tok::Template) {
      if (in_chain) fail(tok().start, tok().end, "Tagged template cannot be used in optional chain");
      if (cover) check_cover(*cover);
      Node* tt = make(NodeKind::TaggedTemplateExpression, start);
      tt->a = e;
      tt->b = parse_template(true);
      e = finish(tt);
    } else {
      break;
    }
  }
  if (in_chain) {
    // One wrapper surrounds the whole chain, so `a?.b.c` is a single ChainExpression around two
    // member accesses. Parentheses end the chain: `(a?.b).c` is a plain access on a wrapped value.
    Node* chain = make(NodeKind::ChainExpression, start);
    chain->a = e;
    chain->span.end = e->span.end;
    return chain;
  }
  return e;
}

Node* Parser::parse_literal_token() {
  const Token& t = tok();
  Node* n = make(NodeKind::Literal, t.start);
  switch (t.type) {
    case Tok::String:
      n->op = static_cast<std::uint8_t>(LiteralType::String);
      n->str = t.value;
      // The lexer only marks legacy octals, as it depends on the context whether they are allowed;
      // `ctx_.strict` decides here, when the token is used.
      if (t.legacy_octal && ctx_.strict) error(t.start, t.end, "Octal escape sequences are not allowed in strict mode");
      break;
    case Tok::Number:
      n->op = static_cast<std::uint8_t>(LiteralType::Number);
      n->num = t.number;
      n->str2 = t.raw;
      if (t.legacy_octal && ctx_.strict) error(t.start, t.end, "Octal literals are not allowed in strict mode");
      break;
    case Tok::BigInt:
      n->op = static_cast<std::uint8_t>(LiteralType::BigInt);
      n->str = t.value;
      n->str2 = t.raw;
      break;
    default:
      unexpected();
  }
  next();
  return finish(n);
}

// Collects the text parts on the scratch stack and the expressions in a vector, because the two
// kinds alternate and each must end up in a list of its own. There is always one more text part
// than there are expressions, empty parts included.
Node* Parser::parse_template(bool tagged) {
  Node* n = make(NodeKind::TemplateLiteral, tok().start);
  std::uint32_t quasis = mark();
  std::vector<Node*> expressions;
  auto in = allow_in();
  while (true) {
    const Token& t = tok();
    if (t.type != Tok::Template) unexpected("Expected template continuation");
    Node* q = make(NodeKind::TemplateElement, t.start + 1);
    q->str = t.value;
    q->str2 = t.raw;
    // The span covers the text alone. For `a` after a backtick and before `${`, the token runs
    // from 0 to 4; the element starts at offset 1 and ends at 4 less the two characters of `${`,
    // offset 2. A closing part drops only its backtick.
    q->span.end = t.end + 1 - (t.template_tail ? 1 : 2);
    if (t.invalid_escape) {
      // A tagged template may hold a malformed escape, and its cooked value is then missing. The
      // flag tells that case from an empty text, since `str` is empty in both.
      if (!tagged) error(t.start, t.end, "Invalid escape sequence in template");
      q->flags |= kNoCooked;
      q->str = {};
    }
    bool tail = t.template_tail;
    if (tail) q->flags |= kTail;
    scratch_.push_back(q);
    if (tail) {
      next();
      break;
    }
    next();
    expressions.push_back(parse_expression());
    if (!is(Tok::RBrace)) unexpected("Expected '}'");
    // The '}' was scanned as an ordinary brace. The lexer reads it again as the start of the next
    // text part, so the loop finds a Template token.
    lex_.rescan_template_continuation();
  }
  n->list = take(quasis);
  for (Node* e : expressions) scratch_.push_back(e);
  // Only the expressions lie above this mark: the text parts were taken off one line earlier, and
  // whatever outer lists have waiting stays below.
  n->list2 = take(mark() - static_cast<std::uint32_t>(expressions.size()));
  return finish(n);
}

// Parses one operand without suffixes. `cover` goes only to the forms that may become patterns,
// array and object literals, and to `async(...)`.
Node* Parser::parse_primary(CoverErrors* cover, bool new_callee) {
  std::uint32_t start = tok().start;
  switch (tok().type) {
    case Tok::Name: {
      // `async` can be a function keyword, the start of an arrow or a plain name. The next token
      // decides, and a line break after the word leaves only the plain name.
      if (!tok().escaped && tok().value == "async") {
        Token t = peek();
        if (!t.newline_before) {
          if (t.type == Tok::KwFunction) {
            next();
            return parse_function(start, true, false, true, false);
          }
          if (t.type == Tok::Name) {
            // async x => ...
            next();
            Node* param = parse_binding_identifier();
            if (param->str == "await") error_at(param, "'await' is not a valid parameter name of an async function");
            if (!is(Tok::Arrow) || tok().newline_before) unexpected("Expected '=>'");
            NodeList params;
            params.push_back(arena_, param);
            return parse_arrow_from(start, params, true);
          }
        }
        Node* id = parse_identifier_reference();
        // Otherwise the '(' is left for `parse_suffixes`, which builds a plain call, or for `new`,
        // which takes the arguments itself.
        if (is(Tok::LParen) && !tok().newline_before && !new_callee) return parse_async_arrow_or_call(start, id, cover);
        return id;
      }
      Node* id = parse_identifier_reference();
      // A single name before '=>' is the whole parameter list. The name has been checked as a
      // reference; `parse_arrow_from` checks it again as a binding.
      if (is(Tok::Arrow)) {
        if (tok().newline_before) fail(tok().start, tok().end, "Line break before '=>'");
        NodeList params;
        params.push_back(arena_, id);
        return parse_arrow_from(start, params, false);
      }
      return id;
    }
    case Tok::EscapedKeyword:
      fail(tok().start, tok().end, "Keyword must not contain escaped characters");
    case Tok::KwThis: {
      Node* n = make(NodeKind::ThisExpression, start);
      next();
      return finish(n);
    }
    case Tok::KwNull: {
      Node* n = make(NodeKind::Literal, start);
      n->op = static_cast<std::uint8_t>(LiteralType::Null);
      next();
      return finish(n);
    }
    case Tok::KwTrue:
    case Tok::KwFalse: {
      Node* n = make(NodeKind::Literal, start);
      n->op = static_cast<std::uint8_t>(LiteralType::Boolean);
      n->num = is(Tok::KwTrue) ? 1 : 0;
      next();
      return finish(n);
    }
    case Tok::Number:
    case Tok::String:
    case Tok::BigInt:
      return parse_literal_token();
    case Tok::Slash:
    case Tok::SlashAssign: {
      // Where an operand is expected a '/' cannot be a division, so the lexer goes back and reads
      // the token as a regular expression, also when it first saw '/='.
      lex_.rescan_regex();
      Node* n = make(NodeKind::Literal, start);
      n->op = static_cast<std::uint8_t>(LiteralType::RegExp);
      n->str = tok().value;
      n->str2 = tok().raw;
      next();
      return finish(n);
    }
    case Tok::Template:
      return parse_template(false);
    case Tok::LParen:
      return parse_paren_or_arrow(start);
    case Tok::LBracket:
      return parse_array_literal(cover);
    case Tok::LBrace:
      return parse_object_literal(cover);
    case Tok::KwFunction:
      return parse_function(start, false, false, true, false);
    case Tok::KwClass:
      return parse_class(start, false, true);
    // A '<' where an operand is expected opens a JSX element, since less-than needs an operand on
    // its left.
    case Tok::Less:
      return parse_jsx_element(start, false);
    default:
      unexpected();
  }
}

// `async(a, b)` is read as a call first. Only a '=>' on the same line turns the arguments into
// parameters, and the call node is then dropped while its list is reused.
Node* Parser::parse_async_arrow_or_call(std::uint32_t start, Node* async_id, CoverErrors* cover) {
  // The positions start afresh, so what is found below lies between these parentheses. After an
  // arrow the outer ones return alone; after a call both are merged, as the call may itself stand
  // inside possible parameters.
  CoverPositions outer = std::exchange(positions_, {});
  Node* call = make(NodeKind::CallExpression, start);
  call->a = async_id;
  CoverErrors inner;
  parse_arguments(call, &inner);
  finish(call);
  if (is(Tok::Arrow) && !tok().newline_before) {
    for (std::uint32_t i = 0; i < call->list.size; ++i) {
      Node* p = call->list[i];
      if (p->kind == NodeKind::SpreadElement) {
        p->kind = NodeKind::RestElement;
        if (i + 1 != call->list.size) error_at(p, "A rest parameter must be last");
        p->a = to_pattern(p->a, true);
        if (p->a->kind == NodeKind::AssignmentPattern) error_at(p, "A rest parameter may not have a default value");
      } else {
        call->list.items[i] = to_pattern(p, true);
      }
    }
    const CoverPositions& found = positions_;
    if (found.await != kNone) error(found.await - 1, found.await, "Await expression not allowed in formal parameters");
    // An `await` that was a valid name in a script argument becomes an error once the argument is
    // a parameter of an async function.
    if (found.await_ident != kNone) error(found.await_ident - 1, found.await_ident, "'await' is not a valid parameter name of an async function");
    if (found.yield != kNone && ctx_.is_generator) error(found.yield - 1, found.yield, "Yield expression not allowed in formal parameters");
    positions_ = outer;
    return parse_arrow_from(start, call->list, true);
  }
  // It was a call after all, so its arguments are values and their deferred errors are due.
  check_cover(inner);
  positions_.keep_earlier(outer);
  (void)cover;
  return call;
}

// Reads the contents once, as expressions, and decides at the ')'. The result is an arrow function
// if '=>' follows on the same line. Empty parentheses, a rest element and a trailing comma make
// sense only for an arrow, so they are accepted in the loop and refused afterwards if none comes.
Node* Parser::parse_paren_or_arrow(std::uint32_t start) {
  next();  // '('
  CoverPositions outer = std::exchange(positions_, {});
  std::uint32_t from = mark();
  CoverErrors cover;
  Node* rest = nullptr;
  std::uint32_t trailing_comma = kNone;
  std::uint32_t inner_start = tok().start;
  std::uint32_t inner_end;
  {
    auto in = allow_in();
    while (!is(Tok::RParen)) {
      if (is(Tok::Ellipsis)) {
        rest = make(NodeKind::RestElement, tok().start);
        next();
        // A rest element cannot be part of a parenthesised expression, so it is parsed as a
        // binding from the start and needs no conversion below.
        rest->a = parse_binding_target();
        if (is(Tok::Assign)) fail(tok().start, tok().end, "A rest parameter may not have a default value");
        finish(rest);
        scratch_.push_back(rest);
        if (!is(Tok::RParen)) fail(tok().start, tok().end, "A rest parameter must be last");
        break;
      }
      scratch_.push_back(parse_assign(&cover));
      if (is(Tok::Comma)) {
        std::uint32_t comma = tok().start;
        next();
        if (is(Tok::RParen)) trailing_comma = comma + 1;
      } else if (!is(Tok::RParen)) {
        unexpected("Expected ',' or ')'");
      }
    }
    inner_end = lex_.previous_end();
    next();  // ')'
  }
  NodeList items = take(from);
  if (is(Tok::Arrow) && !tok().newline_before) {
    for (std::uint32_t i = 0; i < items.size; ++i) {
      // Already a binding pattern, parsed as such in the loop above.
      if (items[i]->kind == NodeKind::RestElement) continue;
      // `((a)) => a` is invalid, but the parentheses leave no node of their own and can only be
      // seen by the flag.
      if (items[i]->has(kParenthesized)) error_at(items[i], "Invalid parameter");
      items.items[i] = to_pattern(items[i], true);
    }
    const CoverPositions& found = positions_;
    if (found.yield != kNone && ctx_.is_generator) error(found.yield - 1, found.yield, "Yield expression not allowed in formal parameters");
    if (found.await != kNone) error(found.await - 1, found.await, "Await expression not allowed in formal parameters");
    positions_ = outer;
    // The errors in `cover` are dropped on this path: `({a = 1}) => a` is valid, because the
    // literal has become a pattern.
    return parse_arrow_from(start, items, false);
  }
  if (items.size == 0) unexpected("Expected '=>'");
  if (rest != nullptr) fail(start_of(rest), rest->span.end - 1, "Unexpected rest element");
  if (trailing_comma != kNone) fail(trailing_comma - 1, trailing_comma, "Unexpected trailing comma");
  check_cover(cover);
  positions_.keep_earlier(outer);
  Node* e;
  if (items.size == 1) {
    e = items[0];
  } else {
    e = make(NodeKind::SequenceExpression, inner_start);
    e->list = items;
    // The sequence covers its items but not the parentheses, which is why the end was noted before
    // the ')' was consumed.
    e->span.end = inner_end + 1;
  }
  // Parentheses leave no node, only this flag. Other code needs it, for instance to accept `(-a)
  // ** b`, to refuse `({a}) = x` and to tell `('use strict')` from a directive.
  e->flags |= kParenthesized;
  return e;
}

// Builds an array that `to_pattern` may later turn into a pattern. Elements share the caller's
// `cover`, so an error deep inside `[{a = 1}]` stays open until the outermost literal is decided.
Node* Parser::parse_array_literal(CoverErrors* cover) {
  CoverErrors local;
  bool own = cover == nullptr;
  if (own) cover = &local;
  Node* n = make(NodeKind::ArrayExpression, tok().start);
  next();
  auto in = allow_in();
  std::uint32_t from = mark();
  while (!is(Tok::RBracket)) {
    if (is(Tok::Comma)) {
      next();
      // Only a comma where an element should stand makes a hole, so the trailing comma in `[a,]`
      // adds nothing to the list.
      scratch_.push_back(nullptr);
      continue;
    }
    Node* element;
    if (is(Tok::Ellipsis)) {
      Node* s = make(NodeKind::SpreadElement, tok().start);
      next();
      s->a = parse_assign(cover);
      element = finish(s);
    } else {
      element = parse_assign(cover);
    }
    scratch_.push_back(element);
    if (is(Tok::RBracket)) break;
    expect(Tok::Comma, "',' or ']'");
    // A list cannot show that a comma came after its last entry. It matters only for a spread, as
    // `[...a,]` is a valid array but not a valid pattern.
    if (is(Tok::RBracket) && element->kind == NodeKind::SpreadElement) n->flags |= kCommaAfterSpread;
  }
  next();
  n->list = take(from);
  if (own) check_cover(local);
  return finish(n);
}

// Builds an object that may still become a pattern. Repeated `__proto__` keys and `{a = 1}` go
// into `cover` as they are errors only if it stays an object, and a literal without a caller's
// `cover` reports them at its end.
Node* Parser::parse_object_literal(CoverErrors* cover) {
  CoverErrors local;
  bool own = cover == nullptr;
  if (own) cover = &local;
  Node* n = make(NodeKind::ObjectExpression, tok().start);
  next();
  auto in = allow_in();
  std::uint32_t from = mark();
  bool seen_proto = false;
  while (!is(Tok::RBrace)) {
    std::uint32_t start = tok().start;
    if (is(Tok::Ellipsis)) {
      Node* s = make(NodeKind::SpreadElement, start);
      next();
      s->a = parse_assign(cover);
      scratch_.push_back(finish(s));
      if (is(Tok::Comma)) {
        next();
        if (is(Tok::RBrace)) n->flags |= kCommaAfterSpread;
      } else if (!is(Tok::RBrace)) {
        unexpected("Expected ',' or '}'");
      }
      continue;
    }
    Node* p = make(NodeKind::Property, start);
    bool is_async = false, is_generator = false;
    FunctionKind accessor = FunctionKind::Method;  // Getter or Setter after `get` or `set`
    auto key_follows = [&]() {
      Token t = peek();
      // After any of these tokens the word before it is itself the key: `{get: 1}`, `{get}`,
      // `{get() {}}` and, in a pattern, `{get = 1}`.
      return !(t.type == Tok::LParen || t.type == Tok::Colon || t.type == Tok::Comma ||
               t.type == Tok::RBrace || t.type == Tok::Assign || t.type == Tok::Eof);
    };
    if (is_name("async") && key_follows() && !peek().newline_before) {
      next();
      is_async = true;
    }
    if (is(Tok::Star)) {
      next();
      is_generator = true;
    }
    if (!is_async && !is_generator && (is_name("get") || is_name("set")) && key_follows()) {
      accessor = is_name("get") ? FunctionKind::Getter : FunctionKind::Setter;
      next();
    }
    Token key_token = tok();
    std::uint32_t key_start;
    p->a = parse_property_key(p, key_start);
    if (p->a->kind == NodeKind::PrivateIdentifier) error_at(p->a, "Private names are not valid in object literals");
    if (is(Tok::LParen)) {
      p->flags |= kMethod;
      // Accessors are told by `op` alone, so the method flag set just before is taken off again.
      if (accessor != FunctionKind::Method) {
        p->flags &= ~static_cast<std::uint32_t>(kMethod);
        p->op = static_cast<std::uint8_t>(accessor == FunctionKind::Getter ? PropertyKind::Get : PropertyKind::Set);
      }
      p->b = parse_method_value(tok().start, is_async, is_generator, accessor);
    } else if (is_async || is_generator || accessor != FunctionKind::Method) {
      unexpected("Expected '('");
    } else if (eat(Tok::Colon)) {
      // Only the form `__proto__: value` sets the prototype, so shorthand, methods and computed
      // keys of that name are not counted and may repeat.
      if (!p->has(kComputed) && ((key_token.type == Tok::Name && p->a->str == "__proto__") ||
                                 (key_token.type == Tok::String && p->a->str == "__proto__"))) {
        if (seen_proto && cover->double_proto == kNone) cover->double_proto = key_token.start + 1;
        seen_proto = true;
      }
      p->b = parse_assign(cover);
    } else {
      // Shorthand: `{a}` or, in a pattern, `{a = 1}`.
      if (key_token.type != Tok::Name) {
        if (key_token.type == Tok::EscapedKeyword) fail(key_token.start, key_token.end, "Keyword must not contain escaped characters");
        // a reserved word cannot stand for a binding: the word is the fault
        if (is_keyword_token(key_token.type) && (is(Tok::Comma) || is(Tok::RBrace) || is(Tok::Assign)))
          fail(key_token.start, key_token.end, "Unexpected keyword '" + std::string(key_token.value) + "'");
        unexpected("Expected ':'");
      }
      check_identifier(key_token.value, key_token.start, key_token.end, false);
      p->flags |= kShorthand;
      Node* id = make(NodeKind::Identifier, key_token.start);
      id->str = key_token.value;
      id->span.end = key_token.end + 1;
      if (is(Tok::Assign)) {
        // The position of the first '=' only. Whether it is an error depends on what follows the
        // outermost literal.
        if (cover->shorthand_assign == kNone) cover->shorthand_assign = tok().start + 1;
        next();
        // Built as a default value right away, since this form has no meaning as an expression.
        // `to_pattern` later needs to convert only its target.
        Node* ap = make(NodeKind::AssignmentPattern, key_token.start);
        ap->a = id;
        ap->b = parse_assign();
        p->b = finish(ap);
      } else {
        p->b = id;
      }
    }
    scratch_.push_back(finish(p));
    if (!is(Tok::RBrace)) expect(Tok::Comma, "',' or '}'");
  }
  next();
  n->list = take(from);
  if (own) check_cover(local);
  return finish(n);
}

// ---- JSX ------------------------------------------------------------------------------

std::string Parser::jsx_name_text(const Node* n) const {
  // A member name nests to the left, one level per dot (a.b.c is (a.b).c),
  // as deep as the chain is long: read it in a loop.
  std::vector<std::string_view> properties;
  for (; n->kind == NodeKind::JSXMemberExpression; n = n->a) properties.push_back(n->b->str);
  std::string text;
  if (n->kind == NodeKind::JSXIdentifier) {
    text = n->str;
  } else if (n->kind == NodeKind::JSXNamespacedName) {
    text.append(n->a->str).append(":").append(n->b->str);
  }
  // The properties were gathered from the outside in, so they are read backwards: for `a.b.c` the
  // list is c, b and the text grows from `a` to `a.b` to `a.b.c`.
  for (auto property = properties.rbegin(); property != properties.rend(); ++property) text.append(".").append(*property);
  return text;
}

bool Parser::same_jsx_name(const Node* a, const Node* b) const { return jsx_name_text(a) == jsx_name_text(b); }

// Within a tag, tokens are read with `next_jsx_tag`, because JSX names may hold a '-'. On return
// the token after the name is current, read in the same way.
Node* Parser::parse_jsx_element_name() {
  std::uint32_t start = tok().start;
  if (!is(Tok::Name)) unexpected("Expected a JSX element name");
  Node* id = make(NodeKind::JSXIdentifier, start);
  id->str = tok().value;
  lex_.next_jsx_tag();
  finish(id);
  if (is(Tok::Colon)) {
    lex_.next_jsx_tag();
    Node* ns = make(NodeKind::JSXNamespacedName, start);
    ns->a = id;
    if (!is(Tok::Name)) unexpected("Expected a JSX name");
    Node* name = make(NodeKind::JSXIdentifier, tok().start);
    name->str = tok().value;
    lex_.next_jsx_tag();
    ns->b = finish(name);
    return finish(ns);
  }
  Node* result = id;
  ChainDepth chain(*this);
  while (is(Tok::Dot)) {
    // A dotted name is built in a loop but nests one level per dot, so each dot counts towards the
    // depth.
    chain.step();
    lex_.next_jsx_tag();
    if (!is(Tok::Name)) unexpected("Expected a JSX name");
    Node* m = make(NodeKind::JSXMemberExpression, start);
    m->a = result;
    Node* prop = make(NodeKind::JSXIdentifier, tok().start);
    prop->str = tok().value;
    if (prop->str.find('-') != std::string_view::npos) fail(tok().start, tok().end, "Invalid JSX member name");
    lex_.next_jsx_tag();
    m->b = finish(prop);
    result = finish(m);
  }
  if (result->kind == NodeKind::JSXMemberExpression && result->a->kind == NodeKind::JSXIdentifier &&
      result->a->str.find('-') != std::string_view::npos)
    fail(start, lex_.previous_end(), "Invalid JSX member name");
  return result;
}

// Returns with the token after the value read by the tag rules, whichever form the value has, so
// that the attribute loop can go on.
Node* Parser::parse_jsx_attribute_value() {
  std::uint32_t start = tok().start;
  if (is(Tok::String)) {
    Node* lit = make(NodeKind::Literal, start);
    lit->op = static_cast<std::uint8_t>(LiteralType::String);
    lit->str = tok().value;
    lit->str2 = tok().raw;
    lex_.next_jsx_tag();
    return finish(lit);
  }
  if (is(Tok::LBrace)) {
    Node* c = make(NodeKind::JSXExpressionContainer, start);
    // Inside the braces ordinary tokens apply, and the tag rules return only after the '}'. So the
    // brace is tested here and then left with `next_jsx_tag`, never with `next`.
    next();
    if (is(Tok::RBrace)) fail(start, tok().end, "JSX attributes must only be assigned a non-empty expression");
    auto in = allow_in();
    c->a = parse_assign();
    if (!is(Tok::RBrace)) unexpected("Expected '}'");
    lex_.next_jsx_tag();
    return finish(c);
  }
  if (is(Tok::Less)) {
    // Asks for the element as a child, which leaves its closing '>' current; the next token must
    // be read by the tag rules and not as an ordinary one.
    Node* e = parse_jsx_element(start, true);
    lex_.next_jsx_tag();
    return e;
  }
  unexpected("Expected a JSX attribute value");
}

// Parses an element or fragment whose '<' is the current token. When
// `in_children` is false the token after the element is scanned normally.
Node* Parser::parse_jsx_element(std::uint32_t start, bool in_children) {
  DepthGuard guard(*this);
  auto in = allow_in();
  lex_.next_jsx_tag();
  bool fragment = is(Tok::Greater);
  Node* n = make(fragment ? NodeKind::JSXFragment : NodeKind::JSXElement, start);
  Node* opening = make(fragment ? NodeKind::JSXOpeningFragment : NodeKind::JSXOpeningElement, start);
  bool self_closing = false;
  if (!fragment) {
    opening->a = parse_jsx_element_name();
    std::uint32_t from = mark();
    while (!is(Tok::Greater) && !is(Tok::Slash)) {
      if (is(Tok::LBrace)) {
        Node* s = make(NodeKind::JSXSpreadAttribute, tok().start);
        next();
        expect(Tok::Ellipsis, "'...'");
        s->a = parse_assign();
        if (!is(Tok::RBrace)) unexpected("Expected '}'");
        lex_.next_jsx_tag();
        scratch_.push_back(finish(s));
        continue;
      }
      if (!is(Tok::Name)) unexpected("Expected a JSX attribute name");
      Node* attr = make(NodeKind::JSXAttribute, tok().start);
      Node* name = make(NodeKind::JSXIdentifier, tok().start);
      name->str = tok().value;
      lex_.next_jsx_tag();
      finish(name);
      if (is(Tok::Colon)) {
        lex_.next_jsx_tag();
        Node* ns = make(NodeKind::JSXNamespacedName, start_of(name));
        ns->a = name;
        if (!is(Tok::Name)) unexpected("Expected a JSX name");
        Node* local = make(NodeKind::JSXIdentifier, tok().start);
        local->str = tok().value;
        lex_.next_jsx_tag();
        ns->b = finish(local);
        name = finish(ns);
      }
      attr->a = name;
      if (is(Tok::Assign)) {
        lex_.next_jsx_tag();
        attr->b = parse_jsx_attribute_value();
      }
      scratch_.push_back(finish(attr));
    }
    opening->list = take(from);
    if (is(Tok::Slash)) {
      self_closing = true;
      opening->flags |= kSelfClosing;
      lex_.next_jsx_tag();
      if (!is(Tok::Greater)) unexpected("Expected '>'");
    }
  }
  std::uint32_t after_open = tok().end;
  // The '>' is still the current token, so `finish` would end the node before it; the end is taken
  // from the token itself.
  opening->span.end = after_open + 1;
  n->a = opening;
  if (!self_closing) {
    std::uint32_t from = mark();
    // Where the next child starts. Text between tags follows no token rules, so the lexer is told
    // the offset to scan from, and the loop moves it past each child.
    std::uint32_t offset = after_open;
    while (true) {
      lex_.scan_jsx_child(offset);
      if (is(Tok::Eof)) fail(start, tok().start, "Unterminated JSX contents");
      if (is(Tok::JsxText)) {
        Node* text = make(NodeKind::JSXText, tok().start);
        text->str = tok().value;
        text->str2 = tok().raw;
        text->span.end = tok().end + 1;
        scratch_.push_back(text);
        offset = tok().end;
        continue;
      }
      if (is(Tok::LBrace)) {
        std::uint32_t brace = tok().start;
        next();
        Node* child;
        if (is(Tok::RBrace)) {
          child = make(NodeKind::JSXExpressionContainer, brace);
          Node* empty = make(NodeKind::JSXEmptyExpression, brace + 1);
          empty->span.end = tok().start + 1;
          child->a = empty;
        } else if (is(Tok::Ellipsis)) {
          child = make(NodeKind::JSXSpreadChild, brace);
          next();
          child->a = parse_expression();
        } else {
          child = make(NodeKind::JSXExpressionContainer, brace);
          child->a = parse_expression();
        }
        if (!is(Tok::RBrace)) unexpected("Expected '}'");
        child->span.end = tok().end + 1;
        scratch_.push_back(child);
        offset = tok().end;
        continue;
      }
      // '<': a child element or the closing tag.
      std::uint32_t lt = tok().start;
      // Only the token after '<' tells a closing tag from a child. For a child the lexer is put
      // back, because `parse_jsx_element` expects the '<' to be current.
      auto s = save();
      lex_.next_jsx_tag();
      if (is(Tok::Slash)) {
        Node* closing = make(fragment ? NodeKind::JSXClosingFragment : NodeKind::JSXClosingElement, lt);
        lex_.next_jsx_tag();
        if (fragment) {
          if (!is(Tok::Greater)) fail(lt, tok().end, "Expected corresponding closing tag for JSX fragment");
        } else {
          if (is(Tok::Greater)) fail(lt, tok().end, "Expected corresponding JSX closing tag for <" + jsx_name_text(opening->a) + ">");
          closing->a = parse_jsx_element_name();
          if (!is(Tok::Greater)) unexpected("Expected '>'");
          // Names are compared as text, so blanks inside a tag do not matter and `</a.b>` closes
          // `<a.b>`.
          if (!same_jsx_name(closing->a, opening->a))
            fail(lt, tok().end, "Expected corresponding JSX closing tag for <" + jsx_name_text(opening->a) + ">");
        }
        closing->span.end = tok().end + 1;
        n->b = closing;
        break;
      }
      restore(s);
      Node* child = parse_jsx_element(lt, true);
      scratch_.push_back(child);
      // The child left its '>' current, so the text after it begins where that token ends.
      offset = tok().end;
    }
    n->list = take(from);
  }
  n->span.end = tok().end + 1;
  if (!in_children) {
    // The token after the element is ordinary code again. A nested element skips this, because
    // what follows it is JSX text that must not be split into tokens.
    next();
    // The element's end, not the token after it, is the previous end.
  }
  return n;
}

}  // namespace

// Creates the parser, runs the entry point for the goal and turns ParseAbort into a null root. A
// root that is not null can still come with errors, so callers must look at both. The nodes live
// in `arena`, and names in them are views, so the tree must not outlive the arena or the source.
ParseResult parse(std::string_view source, Goal goal, memory::Arena& arena) {
  ParseResult result;
  // Offsets, and offsets plus one, are kept in 32 bits; the limit keeps both from wrapping around.
  if (source.size() >= 0x7FFFFFF0u) {
    result.errors.push_back({1, 1, "Input too large"});
    return result;
  }
  Parser parser(source, goal, arena, result.errors);
  try {
    result.root = goal == Goal::Expression ? parser.parse_single_expression() : parser.parse_program();
    // Reached only if nothing was thrown, so after an abort `end` keeps its initial value. For a
    // single expression it tells the caller where the text after the expression begins.
    result.end = parser.end();
  } catch (const ParseAbort&) {
    result.root = nullptr;
  }
  return result;
}

}  // namespace tavelle::ecmascript
