#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/search/SearchResult.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// The keyword mode of the bookmark source: the keyword in force and the bookmark rows of the
// last catalog load, in their built order.
struct BookmarkKeyword {
  static constexpr std::size_t resultLimit = 50;

  std::string word;
  std::vector<AppEntry> entries;

  // ln(count + 1) / ln 13 × 2^(−max(0, days since last use) / 14); 0 without a use.
  static double launchWeight(std::int64_t count, std::optional<platform::PlistDate> lastUsed, platform::PlistDate now);

  // The rows for the keyword with nothing after it: bookmarks opened before first, by launch
  // weight (then name, then path), then the others in their order; at most 50. `launches` maps
  // an entry's path to its launch record (with `count` and optional `lastUsed`).
  template <typename Launches>
  static std::vector<SearchResult> results(const Launches& launches, platform::PlistDate now,
                                           const std::vector<AppEntry>& entries) {
    std::vector<double> weights;
    weights.reserve(entries.size());
    for (const auto& entry : entries) {
      auto found = launches.find(entry.path);
      weights.push_back(found == launches.end()
                            ? 0.0
                            : launchWeight(static_cast<std::int64_t>(found->second.count), found->second.lastUsed, now));
    }
    return ordered(entries, weights);
  }

  friend bool operator==(const BookmarkKeyword&, const BookmarkKeyword&) = default;

 private:
  static std::vector<SearchResult> ordered(const std::vector<AppEntry>& entries, const std::vector<double>& weights);
};

}  // namespace kivo
