#pragma once

// An output string written through a cursor: the string is sized ahead
// (to a caller's estimate, then doubled as needed) and appends copy into it
// with one bounds check, inline, instead of a library call per piece. The
// printers append many small pieces (a bracket, a name, a run of text), so
// the per-append cost is what counts.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tavelle {

class TextWriter {
 public:
  explicit TextWriter(std::size_t expected = 0) {
    text_.resize(expected < kMinimum ? kMinimum : expected);
    at_ = text_.data();
    end_ = at_ + text_.size();
  }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  std::size_t size() const { return static_cast<std::size_t>(at_ - text_.data()); }

  TextWriter& operator+=(char c) {
    if (__builtin_expect(at_ == end_, 0)) grow(1);
    *at_++ = c;
    return *this;
  }
  TextWriter& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  // A string literal: its length is known here, so the copy is inlined.
  template <std::size_t N>
  TextWriter& operator+=(const char (&literal)[N]) {
    append(literal, N - 1);
    return *this;
  }
  void append(const char* data, std::size_t size) {
    if (__builtin_expect(static_cast<std::size_t>(end_ - at_) < size, 0)) grow(size);
    // An empty view may have no data at all, which memcpy must not see.
    if (size != 0) std::memcpy(at_, data, size);
    at_ += size;
  }
  // `count` bytes of `text` from `from` (both within it).
  void append(std::string_view text, std::size_t from, std::size_t count) { append(text.data() + from, count); }
  void append(std::size_t count, char c) {
    if (__builtin_expect(static_cast<std::size_t>(end_ - at_) < count, 0)) grow(count);
    std::memset(at_, c, count);
    at_ += count;
  }

  // The text written; the writer is empty afterwards.
  std::string take() {
    text_.resize(size());
    std::string out = std::move(text_);
    text_.clear();
    at_ = end_ = text_.data();
    return out;
  }

 private:
  static constexpr std::size_t kMinimum = 64;

  __attribute__((noinline)) void grow(std::size_t more) {
    const std::size_t used = size();
    std::size_t capacity = text_.size() * 2;
    if (capacity < used + more) capacity = used + more;
    if (capacity < kMinimum) capacity = kMinimum;
    text_.resize(capacity);
    at_ = text_.data() + used;
    end_ = text_.data() + text_.size();
  }

  std::string text_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace tavelle
