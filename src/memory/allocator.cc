/*
 * One build flag switches both functions together, so each block returns to the heap it came from.
 */
#include "memory/allocator.h"

#include <cstdlib>
#include <new>

#include <mimalloc.h>

namespace tavelle::memory {

void* allocate(std::size_t size) {
#ifdef TAVELLE_SANITIZE
  // `malloc(0)` may return null, which the check below would report as exhaustion.
  void* pointer = std::malloc(size == 0 ? 1 : size);
#else
  void* pointer = mi_malloc(size);
#endif
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

void deallocate(void* pointer) noexcept {
#ifdef TAVELLE_SANITIZE
  std::free(pointer);
#else
  mi_free(pointer);
#endif
}

bool owned_by_mimalloc(const void* pointer) noexcept {
  return mi_is_in_heap_region(pointer);
}

}  // namespace tavelle::memory
