#include "utils/text_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tavelle {
namespace {

std::string written(std::size_t expected, bool reuse, const std::string& text) {
  TextWriter out(expected, reuse);
  for (char c : text) out += c;
  out += std::string_view("|end");
  return out.take();
}

// Writers that reuse the thread's spare buffer: each result is exactly its
// own text, whatever an earlier, longer or shorter, text left in the
// buffer, and whether the estimate was too small or too large.
TEST(TextWriter, ReusedBufferGivesExactTextsOneAfterAnother) {
  TextWriter::release_spare();
  const std::string long_text(100000, 'x');
  struct Case {
    std::size_t expected;
    std::string text;
  } cases[] = {{10, long_text}, {50000, "short"}, {0, ""}, {200000, long_text.substr(0, 70000)}, {1, "ab"}};
  for (const Case& c : cases) {
    const std::string text = written(c.expected, true, c.text);
    EXPECT_EQ(text, c.text + "|end");
    // The result holds no estimate's slack.
    EXPECT_LT(text.capacity(), text.size() + 32);
  }
  EXPECT_GE(TextWriter::spare_size(), long_text.size());
  // A writer without reuse leaves the spare alone.
  EXPECT_EQ(written(10, false, "plain"), "plain|end");
  EXPECT_GE(TextWriter::spare_size(), long_text.size());
}

TEST(TextWriter, NestedWritersAndUntakenTextKeepTheSpareBounded) {
  TextWriter::release_spare();
  {
    TextWriter outer(100, true);
    outer += std::string_view("outer");
    EXPECT_EQ(written(100, true, "inner"), "inner|end");
    EXPECT_EQ(outer.take(), "outer");
  }
  {
    // A writer dropped without taking its text gives its buffer back.
    TextWriter dropped(4096, true);
    dropped += std::string_view("gone");
  }
  EXPECT_GE(TextWriter::spare_size(), 4096u);
  // A text longer than the spare may be is returned whole and not kept.
  const std::string huge(TextWriter::kSpareLimit + 1000, 'h');
  EXPECT_EQ(written(0, true, huge).size(), huge.size() + 4);
  EXPECT_LE(TextWriter::spare_size(), TextWriter::kSpareLimit);
  // So is a text expected to be that long, and the spare stays as it was.
  const std::size_t spare = TextWriter::spare_size();
  EXPECT_EQ(written(TextWriter::kSpareLimit + 1, true, "x"), "x|end");
  EXPECT_EQ(TextWriter::spare_size(), spare);
  TextWriter::release_spare();
  EXPECT_EQ(TextWriter::spare_size(), 0u);
}

// A large text that fills the spare buffer takes the buffer with it, so
// that it is never held twice; one that leaves much of it unused is copied
// out and the spare kept.
TEST(TextWriter, LargeTextFillingTheSpareTakesItInsteadOfACopy) {
  constexpr std::size_t kBuffer = 600 * 1024;
  struct Case {
    std::size_t length;
    bool takes_buffer;
  } cases[] = {{kBuffer, true}, {kBuffer - kBuffer / 10, true}, {kBuffer / 2, false}, {1000, false}};
  for (const Case& c : cases) {
    TextWriter::release_spare();
    { TextWriter make_spare(kBuffer, true); }
    ASSERT_EQ(TextWriter::spare_size(), kBuffer);
    TextWriter out(kBuffer, true);
    out.append(c.length, 'q');
    const char* buffer = out.view().data();
    EXPECT_EQ(out.takes_buffer(), c.takes_buffer) << c.length;
    const std::string text = out.take();
    EXPECT_EQ(text, std::string(c.length, 'q'));
    EXPECT_EQ(text.data() == buffer, c.takes_buffer) << c.length;
    EXPECT_EQ(TextWriter::spare_size(), c.takes_buffer ? 0 : kBuffer) << c.length;
    if (!c.takes_buffer) {
      EXPECT_LT(text.capacity(), text.size() + 32);
    }
  }
  TextWriter::release_spare();
}

// A text expected to be larger than the spare, written in pieces: every
// way of writing crosses from piece to piece (a piece too small for an
// append or a room ends early, an append larger than a piece gets one of
// its own), and the text comes out whole at its exact size.
TEST(TextWriter, TextWrittenInPiecesComesOutWholeAtItsSize) {
  TextWriter::release_spare();
  const std::size_t expected = TextWriter::kSpareLimit + 1;
  for (const bool moved_into : {false, true}) {
    TextWriter out(expected, true, true);
    EXPECT_FALSE(out.reuses_spare());
    std::string want;
    const std::string big(700 * 1024, 'B');
    for (int round = 0; round < 40000; ++round) {
      const std::string piece = "<p>" + std::to_string(round) + "</p>";
      out += piece;
      out += '\n';
      want += piece + '\n';
      if (round % 1000 == 0) {
        char* at = out.room(3000);
        std::memset(at, 'r', 17);
        out.end_at(at + 17);
        want.append(17, 'r');
      }
      if (round == 20000) {
        out += big;
        want += big;
      }
      ASSERT_EQ(out.size(), want.size());
    }
    EXPECT_FALSE(out.takes_buffer());
    if (moved_into) {
      std::string text = "head:";
      text.reserve(5 + out.size());
      out.move_into(text);
      EXPECT_EQ(text, "head:" + want);
    } else {
      const std::string text = out.take();
      EXPECT_EQ(text, want);
      EXPECT_LT(text.capacity(), text.size() + 32);
    }
    EXPECT_EQ(out.size(), 0u);
  }
  // A short text in its one piece is handed over with it.
  TextWriter small(expected, true, true);
  small += std::string_view("short");
  EXPECT_TRUE(small.takes_buffer());
  EXPECT_EQ(small.take(), "short");
  EXPECT_EQ(TextWriter::spare_size(), 0u);
}

}  // namespace
}  // namespace tavelle
