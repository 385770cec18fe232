/*
 * Holds the stream's stdio lock across both the write and the flush, so another thread's stdio
 * output cannot land inside a message.
 */
#include "utils/output.h"

#include <cstdio>

namespace tavelle {

namespace {
void write_whole(std::FILE* stream, std::string_view message) {
  flockfile(stream);
  std::fwrite(message.data(), 1, message.size(), stream);
  std::fflush(stream);
  funlockfile(stream);
}
}  // namespace

void write_stderr(std::string_view message) { write_whole(stderr, message); }
void write_stdout(std::string_view message) { write_whole(stdout, message); }

}  // namespace tavelle
