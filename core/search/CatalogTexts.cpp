/*
 * Packs the searchable texts of a list of entries into one block in two passes, one to measure and
 * one to copy.
 */
#include "core/search/CatalogTexts.h"

#include <algorithm>
#include <cstring>

namespace kivo::Search {

CatalogTexts::CatalogTexts(std::span<const AppEntry> entries) : source_(entries.data()), count_(entries.size()) {
  std::size_t textCount = 0, blockSize = 0;
  auto measure = [&](const Haystack& text) {
    ++textCount;
    // Counted twice because a text takes one byte per character and one flag per character.
    blockSize += 2 * text.size();
  };
  for (const AppEntry& entry : entries) {
    measure(entry.haystack);
    for (const Haystack& alias : entry.aliases) measure(alias);
  }
  firstText_.reserve(count_ + 1);
  texts_.reserve(textCount);
  block_.reserve(blockSize);
  auto add = [&](const Haystack& text) {
    // The offset is read before anything is appended. With a first text of 6 characters, bytes
    // fill 0 to 5, flags 6 to 11, and the next text starts at 12.
    Text laid{text.byteMask(), static_cast<std::uint32_t>(block_.size()), static_cast<std::uint32_t>(text.size())};
    auto bytes = text.bytes();
    auto starts = text.wordStart();
    block_.insert(block_.end(), bytes.begin(), bytes.end());
    const std::size_t at = block_.size();
    block_.resize(at + starts.size());
    if (!starts.empty()) std::memcpy(block_.data() + at, starts.data(), starts.size());
    texts_.push_back(laid);
  };
  united_.reserve(count_);
  for (const AppEntry& entry : entries) {
    const std::size_t first = texts_.size();
    firstText_.push_back(static_cast<std::uint32_t>(first));
    add(entry.haystack);
    for (const Haystack& alias : entry.aliases) add(alias);
    Text united;
    for (std::size_t i = first; i < texts_.size(); ++i) {
      united.byteMask |= texts_[i].byteMask;
      united.size = std::max(united.size, texts_[i].size);
    }
    united_.push_back(united);
  }
  // The closing start gives the last entry an end, as texts() subtracts neighbouring starts.
  firstText_.push_back(static_cast<std::uint32_t>(texts_.size()));
}

}  // namespace kivo::Search
