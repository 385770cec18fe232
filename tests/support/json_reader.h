#pragma once

// A small JSON reader for the tools, tests and benchmarks (fixture files,
// expected values). Numbers keep their text so that comparisons can decide
// how exact they need to be. The string writer it pairs with is in the core.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/json_string.h"

namespace tavelle::json {

struct Value {
  // Defined where Value is complete: the member list holds pairs of it.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // the string value, or the number as written
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;  // in document order

  double number() const;
  // First member named `key`, or null.
  const Value* find(std::string_view key) const;
  bool is_null() const { return kind == Kind::Null; }
};

// Parses one JSON value (surrounding white space allowed). Fails with a
// message and the byte offset where reading stopped. Nesting deeper than
// `max_depth` is refused rather than recursed into.
struct ParseFailure {
  std::string message;
  std::size_t offset = 0;
};
std::optional<Value> parse(std::string_view text, ParseFailure* failure = nullptr, std::size_t max_depth = 10000);

// Parses the one JSON value at the start of `text` (after white space) and
// sets `end` to the offset just past it; whatever follows is not read.
std::optional<Value> parse_prefix(std::string_view text, std::size_t& end, ParseFailure* failure = nullptr,
                                  std::size_t max_depth = 10000);

// Structural equality: numbers by their double value (so 1.0 equals 1),
// objects by their members whatever their order, everything else exactly.
bool same_value(const Value& a, const Value& b);

// Structural equality of syntax trees written as JSON: as `same_value`,
// except that an object member that is absent on one side equals a null
// member on the other (trees leave unset optional fields out or write null).
bool same_tree(const Value& a, const Value& b);

}  // namespace tavelle::json
