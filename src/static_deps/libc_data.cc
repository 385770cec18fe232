// Module-local mirrors of C library variables, for the static archives of
// ICU and libfyaml (the prebuilt module).
//
// Debian builds those archives as position-dependent code, which reads the
// C library's stdin, stdout, stderr, __timezone and tzname directly, and a
// shared object cannot address another object's variables that way. The
// build renames those references in its copies of the archives (see
// cmake/dependencies.cmake) to these mirrors, which are set from the C
// library's own variables when the module loads. libfyaml reads the streams
// for its default diagnostics and standard input; ICU reads the time-zone
// variables only for its host time-zone detection, which the module never
// reaches.

#include <cstdio>
#include <ctime>

extern "C" {
std::FILE* tavelle_libc_stdin = stdin;
std::FILE* tavelle_libc_stdout = stdout;
std::FILE* tavelle_libc_stderr = stderr;
long tavelle_libc___timezone = timezone;
char* tavelle_libc_tzname[2] = {tzname[0], tzname[1]};
}
