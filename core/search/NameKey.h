#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <span>
#include <string_view>

namespace kivo {

// A name's key in the order the file viewer shows names in (TextServices'
// localizedStandardSortKey), so that ordering names that tie on everything else compares bytes
// instead of collating the names again for each comparison. The key is made the first time its
// name is compared, not when the item is made: most items are never compared by name, and a
// catalog that only loads leaves the collator unopened. Making it is safe from any thread.
// The bytes sit in one block with a count of the keys that share it: copies of an item made
// after its key share the key, and copying makes nothing.
class NameKey final {
 public:
  NameKey() = default;
  NameKey(const NameKey& other) noexcept;
  NameKey(NameKey&& other) noexcept;
  NameKey& operator=(const NameKey& other) noexcept;
  NameKey& operator=(NameKey&& other) noexcept;
  ~NameKey();

  // Whether the key has been made.
  bool made() const { return block_.load(std::memory_order_acquire) != nullptr; }
  // The key of `name`, made now if it has not been. The name must be the one every earlier call
  // gave, as an item's key is of its name.
  std::span<const std::uint8_t> bytes(std::string_view name) const;

  // The file viewer's order of two names, read off their keys.
  static std::weak_ordering compare(std::string_view nameA, const NameKey& keyA, std::string_view nameB,
                                    const NameKey& keyB);

 private:
  struct Block {
    std::atomic<std::uint32_t> holders;
    std::uint32_t length;
    // The key's bytes follow.
  };
  static Block* share(Block* block);
  static void release(Block* block);
  const Block* ensure(std::string_view name) const;

  mutable std::atomic<Block*> block_{nullptr};
};

}  // namespace kivo
