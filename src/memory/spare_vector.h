#pragma once

#include <cstddef>
#include <vector>

namespace tavelle::memory {

// Scratch vectors that a stage fills for every page (the parser's line
// segments, a line index) get their storage from the last one of their
// type on the same thread: `take_spare` hands out an empty vector with the
// capacity a `keep_spare` left, so a long run allocates them once instead of
// once per page. A thread keeps one spare per type, of at most
// `kSpareVectorLimit` bytes (one per type and tag: users of a type whose
// vectors are alive at the same time each name a tag of their own, so that
// each finds its own storage); a larger one is freed. Those of a big page,
// kept, would be alive through every stage of the next compiles, beside
// their trees: a page large enough to need more allocates its own.
inline constexpr std::size_t kSpareVectorLimit = 256 * 1024;

namespace detail {
// The spares a thread has, so that they can all be freed at once.
struct SpareRegistry {
  static constexpr int kMost = 32;
  void (*release[kMost])();
  int count = 0;
};
inline thread_local SpareRegistry spare_registry;

template <typename T, typename Tag>
std::vector<T>& spare_vector();

template <typename T, typename Tag>
void free_spare() {
  std::vector<T>().swap(spare_vector<T, Tag>());
}

template <typename T, typename Tag>
std::vector<T>& spare_vector() {
  thread_local std::vector<T> spare;
  thread_local bool registered = false;
  if (!registered) {
    registered = true;
    if (spare_registry.count < SpareRegistry::kMost)
      spare_registry.release[spare_registry.count++] = &free_spare<T, Tag>;
  }
  return spare;
}
}  // namespace detail

template <typename T, typename Tag = void>
std::vector<T> take_spare() {
  std::vector<T> items;
  items.swap(detail::spare_vector<T, Tag>());
  return items;
}

// Keeps `items`' storage (emptied) when it is larger than the spare's and
// not too large; `items` is left empty.
template <typename Tag = void, typename T>
void keep_spare(std::vector<T>& items) {
  std::vector<T>& spare = detail::spare_vector<T, Tag>();
  if (items.capacity() > spare.capacity() && items.capacity() * sizeof(T) <= kSpareVectorLimit) {
    items.clear();
    spare.swap(items);
  }
  std::vector<T>().swap(items);
}

// Keeps a vector's storage (see keep_spare) when the scope ends, however
// it ends.
template <typename T>
class KeepSpare {
 public:
  explicit KeepSpare(std::vector<T>& items) : items_(items) {}
  KeepSpare(const KeepSpare&) = delete;
  KeepSpare& operator=(const KeepSpare&) = delete;
  ~KeepSpare() { keep_spare(items_); }

 private:
  std::vector<T>& items_;
};

template <typename T, typename Tag = void>
std::size_t spare_capacity() {
  return detail::spare_vector<T, Tag>().capacity();
}

// Has `release` run by release_spare_vectors on this thread: for a spare a
// stage keeps in a store of its own. Called once per thread.
inline void free_with_spare_vectors(void (*release)()) {
  detail::SpareRegistry& registry = detail::spare_registry;
  if (registry.count < detail::SpareRegistry::kMost) registry.release[registry.count++] = release;
}

// Frees every spare vector of this thread.
inline void release_spare_vectors() {
  for (int i = 0; i < detail::spare_registry.count; ++i) detail::spare_registry.release[i]();
}

}  // namespace tavelle::memory
