#include "utils/stack_limit.h"

#include <pthread.h>

namespace tavelle {

namespace {

// Assumed to be left below the current frame when the thread's stack cannot
// be told (or the code runs on a stack of its own, as a coroutine's): the
// smallest stack the module is meant to work on.
constexpr std::uintptr_t kUnknownStackRoom = 64 * 1024;

StackBounds query_bounds() {
  // For the main thread glibc derives the bounds from the stack mapping and
  // RLIMIT_STACK, which is where the kernel stops growing it; for other
  // threads they are the stack the thread was created with (without its
  // guard page).
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return {};
  void* address = nullptr;
  std::size_t size = 0;
  const int status = pthread_attr_getstack(&attributes, &address, &size);
  pthread_attr_destroy(&attributes);
  if (status != 0 || address == nullptr || size == 0) return {};
  const auto low = reinterpret_cast<std::uintptr_t>(address);
  return {low, low + size};
}

bool contains(const StackBounds& bounds, std::uintptr_t address) {
  return bounds.low < address && address <= bounds.high;
}

// Looked up on a thread's first check; the system call behind it (for the
// main thread a read of /proc/self/maps) is too slow for every parse.
thread_local StackBounds cached_bounds;

}  // namespace

StackBounds current_stack_bounds() {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (!contains(cached_bounds, here)) cached_bounds = query_bounds();
  return contains(cached_bounds, here) ? cached_bounds : StackBounds{};
}

StackLimit::StackLimit(std::size_t reserve) {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  StackBounds bounds = current_stack_bounds();
  const std::uintptr_t low = bounds.high != 0 ? bounds.low : (here > kUnknownStackRoom ? here - kUnknownStackRoom : 0);
  // A stack smaller than the reserve leaves no room at all: every check fails.
  floor_ = low + reserve < here ? low + reserve : here;
}

}  // namespace tavelle
