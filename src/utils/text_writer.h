#pragma once

// An output string written through a cursor: the string is sized ahead
// (to a caller's estimate, then doubled as needed) and appends copy into it
// with one bounds check, inline, instead of a library call per piece. The
// printers append many small pieces (a bracket, a name, a run of text), so
// the per-append cost is what counts.
//
// A writer made with `reuse` writes into its thread's spare buffer, which
// the writer before it left sized and written over (so it is neither
// allocated nor cleared again), and `take` copies out exactly the text
// written: an estimate that is too large costs no capacity in the result
// (a large text that fills nearly all of the buffer takes the buffer
// instead).
//
// A writer made `in_pieces` writes a text expected to be too large for the
// spare in pieces of kPiece bytes instead of one buffer sized ahead: an
// estimate for a large page is either too large (its unused room alive
// beside the trees the text is written from) or too small (growing holds
// the text twice). `take` or `move_into` then puts the pieces together.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tavelle {

class TextWriter {
 public:
  explicit TextWriter(std::size_t expected = 0, bool reuse = false, bool in_pieces = false)
      : reused_(reuse && expected <= kSpareLimit), pieces_(in_pieces && expected > kSpareLimit) {
    if (expected < kMinimum) expected = kMinimum;
    if (pieces_) expected = kPiece;
    // A text expected to be larger than a spare may be is written in a
    // string of its own, which the result then is.
    if (reused_) text_.swap(spare());
    if (text_.size() < expected) {
      // A fresh buffer, the spare freed first: growing it would copy its
      // stale bytes, and the two would be alive together.
      std::string().swap(text_);
      text_.resize(expected);
    }
    at_ = text_.data();
    end_ = at_ + text_.size();
  }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter() {
    if (reused_) give_back();
  }

  // A thread keeps a spare buffer of at most this many bytes.
  static constexpr std::size_t kSpareLimit = 1024 * 1024;
  static std::size_t spare_size() { return spare().size(); }
  // Frees this thread's spare buffer.
  static void release_spare() { std::string().swap(spare()); }

  std::size_t size() const { return sealed_ + static_cast<std::size_t>(at_ - text_.data()); }
  // Whether the text is written in the thread's spare buffer (take() then
  // copies it out).
  bool reuses_spare() const { return reused_; }
  // The text written so far, valid until the next append; not for a text
  // written in more than one piece.
  std::string_view view() const { return {text_.data(), size()}; }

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
  // Writing in place: `room(count)` makes room for `count` more bytes and
  // returns where they go; `end_at(at)` then ends the text at `at`, at most
  // `count` bytes on. For a caller that copies and scans in one pass.
  char* room(std::size_t count) {
    if (__builtin_expect(static_cast<std::size_t>(end_ - at_) < count, 0)) grow(count);
    return at_;
  }
  void end_at(char* at) { at_ = at; }
  // `count` bytes of `text` from `from` (both within it).
  void append(std::string_view text, std::size_t from, std::size_t count) { append(text.data() + from, count); }
  void append(std::size_t count, char c) {
    if (__builtin_expect(static_cast<std::size_t>(end_ - at_) < count, 0)) grow(count);
    std::memset(at_, c, count);
    at_ += count;
  }

  // Whether take() hands over the buffer itself, not a copy: a text written
  // in a buffer of its own, or a large one that fills the spare buffer it is
  // written in but for an eighth of its size. A copy of a large text would
  // be alive beside the spare, and the trees a large page's outputs are
  // written from are still alive then. A text in more than one piece is
  // copied into one string.
  bool takes_buffer() const {
    if (pieces_) return done_.empty();
    return !reused_ || (size() >= kLargeText && text_.size() - size() <= size() / 8);
  }

  // Appends the text written to `out`, each piece freed once it is copied;
  // the writer is empty afterwards (a spare it wrote in stays the spare).
  void move_into(std::string& out) {
    for (std::string& piece : done_) {
      out += piece;
      std::string().swap(piece);
    }
    done_.clear();
    out.append(text_.data(), static_cast<std::size_t>(at_ - text_.data()));
    sealed_ = 0;
    if (reused_) {
      give_back();
      reused_ = false;
    } else {
      std::string().swap(text_);
    }
    at_ = end_ = text_.data();
  }

  // The text written; the writer is empty afterwards.
  std::string take() {
    if (!done_.empty()) {
      std::string out;
      out.reserve(size());
      move_into(out);
      return out;
    }
    if (!takes_buffer()) {
      std::string out(text_.data(), size());
      give_back();
      reused_ = false;
      at_ = end_ = text_.data();
      return out;
    }
    text_.resize(size());
    std::string out = std::move(text_);
    // A spare handed over with the text leaves the thread none.
    reused_ = false;
    text_.clear();
    at_ = end_ = text_.data();
    return out;
  }

 private:
  static constexpr std::size_t kMinimum = 64;
  static constexpr std::size_t kLargeText = 256 * 1024;
  // The bytes of a piece, one allocation of 256 KB with the string's end.
  static constexpr std::size_t kPiece = 256 * 1024 - 1;

  __attribute__((noinline)) void grow(std::size_t more) {
    if (pieces_) {
      // The piece ends where it is written to, and the text goes on in a
      // new one.
      const auto used = static_cast<std::size_t>(at_ - text_.data());
      text_.resize(used);
      sealed_ += used;
      done_.push_back(std::move(text_));
      std::string next;
      next.resize(more > kPiece ? more : kPiece);
      text_.swap(next);
      at_ = text_.data();
      end_ = at_ + text_.size();
      return;
    }
    const std::size_t used = size();
    std::size_t capacity = text_.size() * 2;
    if (capacity < used + more) capacity = used + more;
    if (capacity < kMinimum) capacity = kMinimum;
    text_.resize(capacity);
    at_ = text_.data() + used;
    end_ = text_.data() + text_.size();
  }

  static std::string& spare() {
    thread_local std::string buffer;
    return buffer;
  }
  // The larger of this writer's buffer and the spare stays the spare, when
  // it is not too large to keep.
  void give_back() {
    std::string& kept = spare();
    if (text_.size() > kept.size() && text_.size() <= kSpareLimit) kept.swap(text_);
    std::string().swap(text_);
  }

  bool reused_;
  bool pieces_;
  std::size_t sealed_ = 0;  // the bytes of the pieces in `done_`
  std::vector<std::string> done_;  // the pieces written before `text_`
  std::string text_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace tavelle
