#include "utils/text_writer.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tavelle
