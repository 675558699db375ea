#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/search/AppEntry.h"

namespace kivo::Search {

// What the ranking reads of a catalog's entries on every keystroke, laid out once when the
// catalog is built: each entry's name and aliases as folded bytes and word-start flags in one
// block, in entry order, with their byte masks and lengths in a table beside it. Scoring a
// keystroke then walks two arrays front to back instead of each entry's fields, its aliases'
// vector and their separate blocks, which lie all over the heap.
//
// Made from one list of entries and only good for that list as long as it is unchanged: whoever
// keeps the list keeps these beside it and makes them afresh when it changes.
class CatalogTexts final {
 public:
  struct Text {
    std::uint64_t byteMask = 0;  // Haystack::byteMask of the text
    std::uint32_t offset = 0;    // of the bytes in the block; the flags follow them
    std::uint32_t size = 0;
  };

  CatalogTexts() = default;
  explicit CatalogTexts(std::span<const AppEntry> entries);

  // Whether these were made from this list (the same place and length).
  bool describes(std::span<const AppEntry> entries) const {
    return entries.data() == source_ && entries.size() == count_;
  }
  std::size_t entryCount() const { return count_; }
  // Entry i's texts: its name first, then its aliases in order.
  std::span<const Text> texts(std::size_t entry) const {
    return std::span<const Text>(texts_).subspan(firstText_[entry], firstText_[entry + 1] - firstText_[entry]);
  }
  // Of all of entry i's texts: the bytes any of them holds and the longest one's length. An entry
  // whose every text lacks a query byte or is too short is turned away on these alone.
  std::uint64_t unitedMask(std::size_t entry) const { return united_[entry].byteMask; }
  std::uint32_t longest(std::size_t entry) const { return united_[entry].size; }
  std::span<const std::uint8_t> bytes(const Text& text) const { return {block_.data() + text.offset, text.size}; }
  std::span<const bool> wordStart(const Text& text) const {
    return {reinterpret_cast<const bool*>(block_.data() + text.offset + text.size), text.size};
  }

 private:
  const AppEntry* source_ = nullptr;
  std::size_t count_ = 0;
  std::vector<std::uint32_t> firstText_;  // count_ + 1 starts into texts_
  std::vector<Text> united_;              // per entry: the union of its texts' masks, the longest size
  std::vector<Text> texts_;
  std::vector<std::uint8_t> block_;
};

}  // namespace kivo::Search
