#include "core/search/NameKey.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

constexpr std::size_t header = 8;  // the holders and the length, before the bytes

}  // namespace

NameKey::NameKey(std::string_view name) {
  std::string key = platform::TextServices::localizedStandardSortKey(name);
  static_assert(sizeof(Block) == header);
  void* memory = ::operator new(header + key.size());
  block_ = new (memory) Block{1, static_cast<std::uint32_t>(key.size())};
  std::memcpy(static_cast<char*>(memory) + header, key.data(), key.size());
}

NameKey::NameKey(const NameKey& other) noexcept : block_(other.block_) {
  if (block_ != nullptr) {
    block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
}

NameKey::NameKey(NameKey&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}

NameKey& NameKey::operator=(NameKey other) noexcept {
  std::swap(block_, other.block_);
  return *this;
}

NameKey::~NameKey() {
  if (block_ != nullptr && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block_->~Block();
    ::operator delete(static_cast<void*>(block_));
  }
}

std::span<const std::uint8_t> NameKey::bytes() const {
  if (block_ == nullptr) {
    return {};
  }
  return {reinterpret_cast<const std::uint8_t*>(block_) + header, block_->length};
}

std::weak_ordering NameKey::compare(std::string_view nameA, const NameKey& keyA, std::string_view nameB,
                                    const NameKey& keyB) {
  if (keyA.empty() || keyB.empty()) {
    return platform::TextServices::localizedStandardCompare(nameA, nameB);
  }
  if (keyA.block_ == keyB.block_) {
    return std::weak_ordering::equivalent;
  }
  auto a = keyA.bytes();
  auto b = keyB.bytes();
  if (int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size())); order != 0) {
    return order < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  return a.size() <=> b.size();
}

}  // namespace kivo
