#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <span>
#include <string_view>

namespace kivo {

// A name's key in the order the file viewer shows names in (TextServices'
// localizedStandardSortKey), made once when an item is made, so that ordering names that tie
// on everything else compares bytes instead of collating the names again for each comparison.
// The bytes sit in one block with a count of the keys that share it: copies of an item share
// its key and copying makes nothing.
class NameKey final {
 public:
  // No key: the names themselves are collated.
  NameKey() = default;
  explicit NameKey(std::string_view name);
  NameKey(const NameKey& other) noexcept;
  NameKey(NameKey&& other) noexcept;
  NameKey& operator=(NameKey other) noexcept;
  ~NameKey();

  bool empty() const { return block_ == nullptr; }
  std::span<const std::uint8_t> bytes() const;

  // The file viewer's order of two names, read off their keys where both have one, else the
  // names collated: the same order either way.
  static std::weak_ordering compare(std::string_view nameA, const NameKey& keyA, std::string_view nameB,
                                    const NameKey& keyB);

 private:
  struct Block {
    std::atomic<std::uint32_t> holders;
    std::uint32_t length;
    // The key's bytes follow.
  };
  Block* block_ = nullptr;
};

}  // namespace kivo
