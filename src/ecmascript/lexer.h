#pragma once

// The ECMAScript lexer. It is driven by the parser: the parser knows whether
// a '/' starts a regular expression, when a '}' continues a template, and
// when JSX text or JSX names are expected, and asks for those explicitly.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ecmascript/ast.h"
#include "memory/arena.h"

namespace tavelle::ecmascript {

// What a syntax error is about, for the callers that treat some errors
// apart from the rest (the ESM blocks of a page are pieces of one module, so
// they judge the module-wide ones across blocks).
enum class ErrorKind : std::uint8_t {
  Syntax,                  // any error not listed below
  UndefinedExport,         // `export {x}` without a declaration of x in the module
  DuplicateDefaultExport,  // a second `export default` (or `as default`)
  TooDeep,                 // nesting beyond what the parser accepts
};

struct SyntaxError {
  std::uint32_t start = 0;  // byte offset plus one
  std::uint32_t end = 0;    // byte offset plus one
  std::string message;
  ErrorKind kind = ErrorKind::Syntax;
};

enum class Tok : std::uint8_t {
  Eof,
  Invalid,         // a token that could not be scanned; see Lexer::pending_error
  Name,            // identifiers and contextual keywords (value = decoded name)
  EscapedKeyword,  // a reserved word written with escapes
  PrivateName,     // #name (value without '#')
  Number,
  BigInt,
  String,
  Template,        // a template chunk; see template_tail
  Regex,
  JsxText,
  // Reserved words.
  KwBreak, KwCase, KwCatch, KwClass, KwConst, KwContinue, KwDebugger, KwDefault, KwDelete, KwDo,
  KwElse, KwEnum, KwExport, KwExtends, KwFalse, KwFinally, KwFor, KwFunction, KwIf, KwImport, KwIn,
  KwInstanceof, KwNew, KwNull, KwReturn, KwSuper, KwSwitch, KwThis, KwThrow, KwTrue, KwTry,
  KwTypeof, KwVar, KwVoid, KwWhile, KwWith,
  // Punctuators.
  LBrace, RBrace, LParen, RParen, LBracket, RBracket, Dot, Ellipsis, Semicolon, Comma,
  Less, Greater, LessEqual, GreaterEqual, Equal, NotEqual, StrictEqual, StrictNotEqual,
  Plus, Minus, Star, Percent, StarStar, PlusPlus, MinusMinus, ShiftLeft, ShiftRight,
  ShiftRightUnsigned, Amp, Pipe, Caret, Bang, Tilde, AmpAmp, PipePipe, QuestionQuestion,
  Question, QuestionDot, Colon, Assign, PlusAssign, MinusAssign, StarAssign, PercentAssign,
  StarStarAssign, ShiftLeftAssign, ShiftRightAssign, ShiftRightUnsignedAssign, AmpAssign,
  PipeAssign, CaretAssign, AmpAmpAssign, PipePipeAssign, QuestionQuestionAssign, Arrow, Slash,
  SlashAssign, At,
};

struct Token {
  Tok type = Tok::Eof;
  bool newline_before = false;  // a line terminator precedes the token
  bool escaped = false;         // a name written with \u escapes
  bool legacy_octal = false;    // 017, 08, "\01", "\8": forbidden in strict code
  bool template_tail = false;   // Template: ends with '`' rather than '${'
  bool invalid_escape = false;  // Template: cooked value undefined
  std::uint32_t start = 0;      // byte offsets (zero-based)
  std::uint32_t end = 0;
  std::string_view value;       // decoded name / string value / cooked template / regex body / JSX text
  std::string_view raw;         // template raw text, regex flags, JSX raw text, number raw text
  double number = 0;
};

class Lexer {
 public:
  Lexer(std::string_view source, memory::Arena& arena, std::vector<SyntaxError>& errors,
        bool module_goal);

  // Scans the next ordinary token into `token`.
  void next();
  // The current token is '/' or '/=': rescan it as a regular expression.
  void rescan_regex();
  // The current token is '}': rescan it as the continuation of a template.
  void rescan_template_continuation();
  // JSX: rescan the current name token to include '-' characters.
  void rescan_jsx_identifier();
  // JSX: scan a child (text up to '{' or '<', or one of those tokens) from `offset`.
  void scan_jsx_child(std::uint32_t offset);
  // JSX: scan an attribute value string starting at the current quote token.
  void scan_jsx_string();
  // Scans a token in JSX tag context (names with '-', strings without escapes).
  void next_jsx_tag();

  struct State {
    std::uint32_t pos;
    std::uint32_t previous_end;
    Token token;
    std::size_t error_count;
    SyntaxError pending;
  };
  State save() const { return {pos_, previous_end_, token, errors_.size(), pending_error_}; }
  // Why the current token is Invalid. The error is only reported when the
  // parser tries to use the token, so that an expression parse can stop
  // cleanly before garbage that follows it.
  const SyntaxError& pending_error() const { return pending_error_; }
  void restore(const State& state);

  Token token;
  std::uint32_t previous_end() const { return previous_end_; }
  std::string_view source() const { return source_; }

  [[noreturn]] void fail(std::uint32_t start, std::uint32_t end, std::string message,
                         ErrorKind kind = ErrorKind::Syntax);
  void report(std::uint32_t start, std::uint32_t end, std::string message, ErrorKind kind = ErrorKind::Syntax);

 private:
  void skip_trivia();
  void scan_name(bool private_name);
  void scan_number();
  void scan_string(char quote);
  void scan_template(std::uint32_t from);
  void scan_punctuator();
  bool read_escape_code_point(std::uint32_t& p, char32_t& out, bool in_template);
  std::string_view decode_jsx_entities(std::string_view raw);

  std::string_view source_;
  memory::Arena& arena_;
  std::vector<SyntaxError>& errors_;
  bool module_goal_;
  std::uint32_t pos_ = 0;
  std::uint32_t previous_end_ = 0;
  std::string scratch_;
  SyntaxError pending_error_;
};

// Thrown inside the parser to abandon a parse at an unrecoverable error; it
// never leaves the parser's entry points.
struct ParseAbort {};

bool is_identifier_start_char(char32_t c);
bool is_identifier_part_char(char32_t c);
bool is_line_terminator(char32_t c);
// The reserved words that are keyword tokens (if, class, enum, null, ...).
bool is_reserved_word(std::string_view name);
// The words that are reserved only in strict code (let, static, yield, ...).
bool is_strict_reserved(std::string_view name);

// Checks the body and flags of a regular expression literal; returns an
// error message or an empty string.
std::string check_regexp(std::string_view pattern, std::string_view flags);

}  // namespace tavelle::ecmascript
