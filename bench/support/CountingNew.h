#pragma once

// Counts every heap allocation of a benchmark program, so that a benchmark can show what its
// steady state allocates. Included by the one source of the program: it replaces the global
// operator new and delete.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kivo::bench {
inline std::atomic<std::size_t> allocations{0};
}  // namespace kivo::bench

// The counting operator new hands out malloc'd memory, which the matching delete frees; GCC
// cannot see that they pair up once both are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  kivo::bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
