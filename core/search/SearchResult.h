#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/search/AppEntry.h"

namespace kivo {

// The second line of a result row.
struct Subtitle {
  enum class Kind { path, label };
  Kind kind = Kind::label;
  std::string text;

  static Subtitle path(std::string text) { return {Kind::path, std::move(text)}; }
  static Subtitle label(std::string text) { return {Kind::label, std::move(text)}; }

  friend bool operator==(const Subtitle&, const Subtitle&) = default;
  std::size_t hash() const {
    std::size_t seed = kind == Kind::path ? 0 : 1;
    hashAppend(seed, text);
    return seed;
  }
};

// One row of the result list.
struct SearchResult {
  AppEntry entry;
  std::int64_t score = 0;        // fuzzy score plus habit bonus; 0 when not scored
  std::vector<int> matched;      // positions in the entry's name to highlight
  std::optional<Subtitle> subtitle;
  bool yieldsOnATie = false;
  bool leadsOnATie = false;
  double weight = 0;             // the launch weight the order uses

  SearchResult() = default;
  // The tie flags come from the entry's opening.
  SearchResult(AppEntry entry, std::int64_t score, std::vector<int> matched, std::optional<Subtitle> subtitle,
               double weight);

  // An unscored row, with its opening's label as its subtitle.
  static SearchResult fromEntry(AppEntry entry);
  // A row that only shows the title with the icon of the path and does nothing when chosen.
  static SearchResult notice(std::string title, std::string path);

  // The order of result rows: score, weight, leading flag, shorter name, yielding flag, name.
  static bool ranksBefore(const SearchResult& a, const SearchResult& b);

  // Weight and the tie flags take no part.
  friend bool operator==(const SearchResult& a, const SearchResult& b) {
    return a.entry == b.entry && a.score == b.score && a.matched == b.matched && a.subtitle == b.subtitle;
  }
};

}  // namespace kivo
