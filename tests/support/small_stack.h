#pragma once

// Runs a function on a thread with a small stack, to show that a walk over a
// deep tree does not recurse per level.

#include <pthread.h>

#include <exception>
#include <functional>
#include <stdexcept>

namespace tavelle::testing {

inline void run_on_small_stack(const std::function<void()>& body, std::size_t stack_size = 256 * 1024) {
  struct Call {
    const std::function<void()>* body;
    std::exception_ptr error;
  } call{&body, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  auto entry = [](void* argument) -> void* {
    auto* c = static_cast<Call*>(argument);
    try {
      (*c->body)();
    } catch (...) {
      c->error = std::current_exception();
    }
    return nullptr;
  };
  if (pthread_create(&thread, &attributes, entry, &call) != 0) throw std::runtime_error("pthread_create failed");
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  if (call.error) std::rethrow_exception(call.error);
}

}  // namespace tavelle::testing
