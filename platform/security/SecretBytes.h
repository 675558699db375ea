#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform {

// Overwrites memory in a way the optimiser may not drop.
void wipeMemory(void* data, std::size_t size);

// An allocator whose blocks are wiped before they go back to the heap, so that key material
// does not linger in freed memory, also across a vector's reallocations.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) {}
  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* block, std::size_t count) {
    wipeMemory(block, count * sizeof(T));
    std::allocator<T>().deallocate(block, count);
  }
  friend bool operator==(const WipingAllocator&, const WipingAllocator&) { return true; }
};

// Bytes of a secret: a password or a key as the Keychain hands it over.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

inline SecretBytes secretBytes(std::span<const std::uint8_t> bytes) {
  return SecretBytes(bytes.begin(), bytes.end());
}

}  // namespace platform
