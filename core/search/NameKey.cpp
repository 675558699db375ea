/*
 * Makes a name's sort key on first use and lets copies share it through one counted heap block.
 * Comparing two names asks each key for its bytes; a null atomic pointer means the block must
 * first be built and stored, after which the bytes alone decide the order. The block's count says
 * how many keys hold it, and the last one to let go frees it.
 */
#include "core/search/NameKey.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

constexpr std::size_t header = 8;  // the holders and the length, before the bytes

}  // namespace

NameKey::Block* NameKey::share(Block* block) {
  if (block != nullptr) {
    // Relaxed order is enough here: the key being copied already holds the block, and one more
    // hold publishes no data.
    block->holders.fetch_add(1, std::memory_order_relaxed);
  }
  return block;
}

void NameKey::release(Block* block) {
  // fetch_sub returns the count from before, so 1 means this was the last hold. The
  // acquire-release order puts the other holders' reads ahead of the deletion.
  if (block != nullptr && block->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~Block();
    ::operator delete(static_cast<void*>(block));
  }
}

NameKey::NameKey(const NameKey& other) noexcept : block_(share(other.block_.load(std::memory_order_acquire))) {}

NameKey::NameKey(NameKey&& other) noexcept
    : block_(other.block_.exchange(nullptr, std::memory_order_acq_rel)) {}

NameKey& NameKey::operator=(const NameKey& other) noexcept {
  if (this != &other) {
    // The new block gains its hold before the old one is dropped, so two keys that already share a
    // block take its count from 2 to 3 and back, never to zero.
    release(block_.exchange(share(other.block_.load(std::memory_order_acquire)), std::memory_order_acq_rel));
  }
  return *this;
}

NameKey& NameKey::operator=(NameKey&& other) noexcept {
  if (this != &other) {
    release(block_.exchange(other.block_.exchange(nullptr, std::memory_order_acq_rel), std::memory_order_acq_rel));
  }
  return *this;
}

NameKey::~NameKey() { release(block_.load(std::memory_order_acquire)); }

const NameKey::Block* NameKey::ensure(std::string_view name) const {
  if (Block* made = block_.load(std::memory_order_acquire)) {
    return made;
  }
  std::string key = platform::TextServices::localizedStandardSortKey(name);
  static_assert(sizeof(Block) == header);
  void* memory = ::operator new(header + key.size());
  Block* block = new (memory) Block{1, static_cast<std::uint32_t>(key.size())};
  std::memcpy(static_cast<char*>(memory) + header, key.data(), key.size());
  // Two threads may make the key at once: the first to store it wins, the other's goes.
  Block* expected = nullptr;
  if (!block_.compare_exchange_strong(expected, block, std::memory_order_acq_rel, std::memory_order_acquire)) {
    release(block);
    return expected;
  }
  return block;
}

std::span<const std::uint8_t> NameKey::bytes(std::string_view name) const {
  const Block* block = ensure(name);
  // The span points into the block and owns nothing, so it is good only while some key holds that
  // block.
  return {reinterpret_cast<const std::uint8_t*>(block) + header, block->length};
}

std::weak_ordering NameKey::compare(std::string_view nameA, const NameKey& keyA, std::string_view nameB,
                                    const NameKey& keyB) {
  auto a = keyA.bytes(nameA);
  auto b = keyB.bytes(nameB);
  // Copies made after the key share its block, so equal addresses settle the order without reading
  // a byte.
  if (a.data() == b.data()) {
    return std::weak_ordering::equivalent;
  }
  if (int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size())); order != 0) {
    return order < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  // With an equal common part the shorter key comes first: bytes 1 2 sort before 1 2 0.
  return a.size() <=> b.size();
}

}  // namespace kivo
