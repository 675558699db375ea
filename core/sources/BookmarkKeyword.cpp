/*
 * Scores bookmarks by how often and how recently they were opened, then turns the scores into a
 * capped list of rows.
 */
#include "core/sources/BookmarkKeyword.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/TextServices.h"

namespace kivo {

double BookmarkKeyword::launchWeight(std::int64_t count, std::optional<platform::PlistDate> lastUsed,
                                     platform::PlistDate now) {
  if (count < 1 || !lastUsed) return 0;
  double days = (now.secondsSinceReferenceDate - lastUsed->secondsSinceReferenceDate) / 86400.0;
  // Twelve launches, the last one just now, give ln 13 / ln 13 = 1, and 14 days later 0.5; a last
  // use in the future counts as now.
  return std::log(static_cast<double>(count) + 1) / std::log(13.0) * std::exp2(-std::max(0.0, days) / 14.0);
}

std::vector<SearchResult> BookmarkKeyword::ordered(const std::vector<AppEntry>& entries,
                                                   const std::vector<double>& weights) {
  // Both lists hold indices into `entries`, so `weights` must have one element per entry, in the
  // same order.
  std::vector<std::size_t> weighted, plain;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    (weights[i] > 0 ? weighted : plain).push_back(i);
  }
  std::stable_sort(weighted.begin(), weighted.end(), [&](std::size_t a, std::size_t b) {
    if (weights[a] != weights[b]) return weights[a] > weights[b];
    auto byName = platform::TextServices::localizedStandardCompare(entries[a].name, entries[b].name);
    if (byName != 0) return byName < 0;
    return entries[a].path < entries[b].path;
  });
  std::vector<SearchResult> rows;
  for (const auto* list : {&weighted, &plain}) {
    for (std::size_t index : *list) {
      // The cap spans both lists: 50 weighted rows leave no room for plain ones.
      if (rows.size() == resultLimit) return rows;
      rows.push_back(SearchResult::fromEntry(entries[index]));
    }
  }
  return rows;
}

}  // namespace kivo
