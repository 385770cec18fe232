#include "memory/arena.h"

#include <cstdint>

#include "memory/allocator.h"

namespace tavelle::memory {

namespace {
constexpr std::size_t kFirstBlock = 16 * 1024;
constexpr std::size_t kLargestBlock = 1024 * 1024;
}  // namespace

Arena::Arena(Arena&& other) noexcept
    : head_(other.head_), cursor_(other.cursor_), limit_(other.limit_), reserved_(other.reserved_) {
  other.head_ = nullptr;
  other.cursor_ = other.limit_ = nullptr;
  other.reserved_ = 0;
}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    this->~Arena();
    new (this) Arena(std::move(other));
  }
  return *this;
}

Arena::~Arena() {
  while (head_ != nullptr) {
    Block* previous = head_->previous;
    deallocate(head_);
    head_ = previous;
  }
}

void* Arena::allocate_in_new_block(std::size_t size, std::size_t alignment) {
  grow(size + alignment);
  const auto cursor = reinterpret_cast<std::uintptr_t>(cursor_);
  const std::uintptr_t start = (cursor + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  cursor_ = reinterpret_cast<char*>(start + size);
  return reinterpret_cast<void*>(start);
}

void Arena::grow(std::size_t minimum) {
  std::size_t size = head_ == nullptr ? kFirstBlock : head_->size * 2;
  if (size > kLargestBlock) size = kLargestBlock;
  if (size < minimum + sizeof(Block)) size = minimum + sizeof(Block);
  auto* block = static_cast<Block*>(memory::allocate(size));
  block->previous = head_;
  block->size = size;
  head_ = block;
  cursor_ = reinterpret_cast<char*>(block + 1);
  limit_ = reinterpret_cast<char*>(block) + size;
  reserved_ += size;
}

std::string_view Arena::copy(std::string_view text) {
  if (text.empty()) return {};
  char* data = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(data, text.data(), text.size());
  return {data, text.size()};
}

}  // namespace tavelle::memory
