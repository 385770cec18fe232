#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace tavelle {

// Why a YAML text could not become JSON: the reader's problem with its line
// and column, or the value that JSON cannot hold.
struct YamlError {
  std::string description;
  // Where in the YAML text, counted from 1; 0 when no place is known.
  std::size_t line = 0;
  std::size_t column = 0;
};

// Collections may nest this deep; deeper input is refused with an error.
inline constexpr std::size_t kYamlMaxDepth = 1000;
// Alias expansion may write at most this many bytes of JSON, so that a small
// block of nested aliases cannot make an enormous text.
inline constexpr std::size_t kYamlAliasExpansionLimit = std::size_t{16} << 20;

// Converts one YAML document into compact JSON. The text is read as YAML 1.2
// (by libfyaml); it must be UTF-8 made of the characters YAML allows.
//
// - Mapping members keep their document order.
// - Plain scalars are resolved by the YAML 1.2 core schema: null, booleans,
//   integers (decimal, 0o octal, 0x hexadecimal) and floats (with .inf and
//   .nan); every other scalar, and every quoted or block scalar, is a string.
// - Numbers are written in their shortest exact form: integers as their
//   decimal digits (any size), floats as the shortest text that reads back
//   as the same double. JSON has no infinities or NaN, so .inf, -.inf, .nan
//   and floats too large for a double are written as null.
// - The core tags !!str, !!null, !!bool, !!int and !!float decide the type
//   of the scalar they mark (a text that the tag cannot hold is an error);
//   the non-specific tag "!" makes a string. Any other tag is ignored and the
//   node is converted as if untagged.
// - Aliases are replaced by a copy of their anchored node. An alias to an
//   unknown anchor, or to a collection that contains the alias, is an error.
// - A mapping key becomes the member name: a scalar key gives its text as
//   written ("1", "true", "~"; an empty key gives ""); a key that is a
//   sequence or a mapping, and two keys that give the same name, are errors.
//   "<<" is an ordinary key.
// - A text without any document (empty, or only comments and blank lines)
//   gives "{}"; a text with more than one document is an error.
// - Inside an explicit key ("? "), a tab between a ':' and an indicator
//   ('? a:\t-') is an error: the reader cannot read that text safely, and
//   such a key would be a mapping, which no member name can hold.
std::variant<std::string, YamlError> yaml_to_json(std::string_view yaml);

}  // namespace tavelle
