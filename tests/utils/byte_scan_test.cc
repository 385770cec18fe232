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

}  // namespace
}  // namespace tavelle
