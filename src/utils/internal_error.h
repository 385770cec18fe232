#pragma once

#include <stdexcept>
#include <string>

namespace tavelle {

// A broken invariant between stages: a tree that an earlier stage never
// builds. The compilation cannot go on; the driver turns it into a failure
// of the call, never into a crash.
class InternalError : public std::runtime_error {
 public:
  explicit InternalError(const std::string& message) : std::runtime_error(message) {}
};

// Throws an InternalError whose message says that unreachable code ran.
[[noreturn]] void unreachable(const std::string& what);

}  // namespace tavelle
