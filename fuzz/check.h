#pragma once

// What the fuzz targets share: a check that stops the run with a message
// (libFuzzer saves the input that made it fail).
//
// The runs close the targets' standard output and error (-close_fd_mask=3),
// which the compiler writes its messages to; the message of a failed check
// goes where libFuzzer and the sanitizers report.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ecmascript/lexer.h"

extern "C" void __sanitizer_report_error_summary(const char* summary);

namespace tavelle::fuzz {

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
  constexpr std::size_t kShown = 2000;
  std::string text = "fuzz check failed: ";
  text += what;
  if (!detail.empty()) {
    text += "\n";
    text += detail.substr(0, kShown);
    if (detail.size() > kShown) text += "…";
  }
  __sanitizer_report_error_summary(text.c_str());
  std::abort();
}

inline void check(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) fail(what, detail);
}

}  // namespace tavelle::fuzz

namespace tavelle::fuzz {

// Whether a parse was refused for its depth alone: code nested deeper than the
// ECMAScript parser's bound is valid, but cannot be checked by parsing it.
inline bool too_deep(const std::vector<ecmascript::SyntaxError>& errors) {
  return !errors.empty() && errors.front().kind == ecmascript::ErrorKind::TooDeep;
}

}  // namespace tavelle::fuzz
