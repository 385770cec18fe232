#pragma once

#include <cstddef>

namespace tavelle::memory {

// Every C-style allocation of the system goes through these two functions.
// They reach mimalloc, except in sanitizer builds, where the system allocator
// is used so that AddressSanitizer sees every block.
void* allocate(std::size_t size);
void deallocate(void* pointer) noexcept;

// True when `pointer` lies in memory that mimalloc manages. Used to prove
// that the module's allocations really reach mimalloc.
bool owned_by_mimalloc(const void* pointer) noexcept;

}  // namespace tavelle::memory
