#pragma once

// How far the calling thread's stack may still grow. The recursive parts of
// the module (the ECMAScript parser and printer) check it once per level and
// stop with a "too deep" error while enough stack is left to report it, on
// whatever stack the thread has: the main thread's (as its rlimit and the
// mapping allow), a thread-pool thread's, or a small one of a host thread.

#include <cstddef>
#include <cstdint>

namespace tavelle {

// Stack kept free below the point where a recursive part stops: room for the
// frames between two checks, for building the error and for unwinding.
// Sanitizer builds use several times more stack per frame.
#ifdef TAVELLE_SANITIZE
inline constexpr std::size_t kStackReserve = 40 * 1024;
#else
inline constexpr std::size_t kStackReserve = 16 * 1024;
#endif

class StackLimit {
 public:
  // The limit of the calling thread: `reserve` bytes above the lowest
  // address its stack may reach. The thread's stack bounds are looked up
  // once per thread and cached.
  explicit StackLimit(std::size_t reserve = kStackReserve);

  // Whether the caller's frame has come down into the reserve.
  [[gnu::always_inline]] bool reached() const {
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < floor_;
  }

 private:
  std::uintptr_t floor_;
};

// The bounds of the calling thread's stack, [low, high); both 0 when the
// system does not tell them. For tests and diagnostics.
struct StackBounds {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};
StackBounds current_stack_bounds();

}  // namespace tavelle
