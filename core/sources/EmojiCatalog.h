#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/search/Haystack.h"
#include "core/search/LaunchHistory.h"
#include "core/search/SearchResult.h"
#include "core/sources/Emoji.h"

namespace kivo {

// Every emoji of the system's data with its two names, packed for byte-level matching, and
// sorted into the nine browse groups. Built once per load; immutable afterwards.
class EmojiCatalog {
 public:
  using Keywords = std::function<std::vector<std::string>(const std::string& word)>;

  struct GroupRow {
    std::string title;
    std::string members;  // emoji separated by spaces and line feeds
  };

  struct Kept {
    int position = 0;
    std::int64_t score = 0;
    bool byName = false;
    double weight = 0;
    std::int64_t length = 0;
    friend bool operator==(const Kept&, const Kept&) = default;
  };

  static constexpr std::size_t searchLimit = 50;

  EmojiCatalog() = default;

  // The built-in groups, in browse order.
  static const std::vector<GroupRow>& groupTable();
  static EmojiCatalog make(std::vector<EmojiRecord> records, Keywords keywords);
  static EmojiCatalog make(std::vector<EmojiRecord> records, Keywords keywords, const std::vector<GroupRow>& table);

  std::size_t count() const { return records_.size(); }
  const std::string& emojiAt(int position) const { return records_[static_cast<std::size_t>(position)].emoji; }
  const std::string& nameAt(int position) const { return records_[static_cast<std::size_t>(position)].name; }
  SearchResult resultAt(int position) const;

  const std::vector<EmojiRecord>& records() const { return records_; }
  const std::unordered_map<std::string, int>& index() const { return index_; }
  const std::vector<EmojiSection>& groups() const { return groups_; }
  const std::vector<int>& ungrouped() const { return ungrouped_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const std::vector<std::uint8_t>& wordStarts() const { return wordStarts_; }
  const std::vector<std::int32_t>& offsets() const { return offsets_; }
  const std::vector<std::uint32_t>& masks() const { return masks_; }
  const std::vector<Character>& coded() const { return coded_; }

  std::vector<int> recentPositions(const LaunchHistory& launches, int limit) const;
  std::vector<EmojiSection> browseSections(const LaunchHistory& launches, int limit) const;

  std::map<int, double> recencyWeight(const LaunchHistory& launches, platform::PlistDate now) const;
  std::vector<Kept> search(std::string_view query, const LaunchHistory& launches, platform::PlistDate now,
                           std::size_t limit) const;
  std::vector<EmojiSection> searchSections(std::string_view query, const LaunchHistory& launches,
                                           platform::PlistDate now) const;
  // The haystack of a name slot: 0 for the name, 1 for the English name.
  Haystack haystack(int position, int slot) const;

  // The class mask of bytes: a–z one bit each, digits bit 26, 0xFF bit 28, anything else bit 27.
  static std::uint32_t byteMask(std::span<const std::uint8_t> bytes);

 private:
  std::vector<EmojiRecord> records_;
  std::unordered_map<std::string, int> index_;
  std::vector<EmojiSection> groups_;
  std::vector<int> ungrouped_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> wordStarts_;
  std::vector<std::int32_t> offsets_;
  std::vector<std::uint32_t> masks_;
  Keywords keywords_;
  std::map<Character, std::uint8_t> codes_;
  std::vector<Character> coded_;
};

}  // namespace kivo
