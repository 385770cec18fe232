#include "utils/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelle {
namespace {

// Every length around the 8- and 16-byte blocks, every place of the byte
// looked for and every start: the scan finds what a byte-by-byte look
// finds, and never a byte before the start.
TEST(FindFirstOfBytes, FindsTheFirstMatchAtOrAfterTheStartForEveryLengthAndPlace) {
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t place = 0; place <= size; ++place) {
      std::string text(size, 'x');
      if (place < size) text[place] = '&';
      if (size > 0) text[0] = place == 0 ? '&' : '<';  // a match before most starts
      for (std::size_t from = 0; from <= size; ++from) {
        std::size_t expected = size;
        for (std::size_t i = from; i < size; ++i) {
          if (text[i] == '&' || text[i] == '<') {
            expected = i;
            break;
          }
        }
        EXPECT_EQ((find_first_of_bytes<'&', '<'>(text, from)), expected)
            << "size " << size << ", place " << place << ", from " << from;
      }
    }
  }
}

// The same sweep for the scan that also stops at every byte that is not
// ASCII (and passes long runs 32 bytes at a time): bytes on both sides of
// 0x80, and the byte looked for among them.
TEST(FindNonAsciiOr, FindsTheFirstNonAsciiOrListedByteForEveryLengthAndPlace) {
  for (const char stop : {'\n', '\x80', '\xFF'}) {
    for (std::size_t size = 0; size <= 72; ++size) {
      for (std::size_t place = 0; place <= size; ++place) {
        std::string text(size, '\x7F');
        if (place < size) text[place] = stop;
        if (size > 0 && place != 0) text[0] = '\xC3';  // a stop before most starts
        for (std::size_t from = 0; from <= size; ++from) {
          std::size_t expected = size;
          for (std::size_t i = from; i < size; ++i) {
            if (text[i] == '\n' || static_cast<unsigned char>(text[i]) >= 0x80) {
              expected = i;
              break;
            }
          }
          EXPECT_EQ((find_non_ascii_or<'\n'>(text, from)), expected)
              << "stop " << int(stop) << ", size " << size << ", place " << place << ", from " << from;
        }
      }
    }
  }
  // Without listed bytes it stops only where a byte is not ASCII.
  EXPECT_EQ(find_non_ascii_or<>("line\nand\rmore than sixteen \xE2\x80\xA8", 0), 27u);
}

// Short texts are judged from two overlapping words: a byte looked for
// anywhere in texts of every length, and texts without one.
TEST(HoldsAnyOf, FindsAByteWhereverItStands) {
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string plain(size, 'x');
    EXPECT_FALSE((holds_any_of<'\r', '\n'>(plain))) << "size " << size;
    for (std::size_t place = 0; place < size; ++place) {
      for (char byte : {'\r', '\n'}) {
        std::string text = plain;
        text[place] = byte;
        EXPECT_TRUE((holds_any_of<'\r', '\n'>(text))) << "size " << size << ", place " << place;
      }
      // a byte next to the ones looked for is none of them
      std::string near = plain;
      near[place] = '\x0B';
      EXPECT_FALSE((holds_any_of<'\r', '\n'>(near))) << "size " << size << ", place " << place;
    }
  }
}

}  // namespace
}  // namespace tavelle
