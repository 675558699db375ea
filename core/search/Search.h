#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/search/AppEntry.h"
#include "core/search/CatalogTexts.h"
#include "core/search/LaunchHistory.h"
#include "core/search/SearchResult.h"
#include "core/settings/IdleListOrder.h"
#include "platform/foundation/PropertyList.h"

namespace kivo::Search {

// The idle list's well-known apps, in the order they fill it.
inline constexpr std::string_view defaultApps[] = {
    "/Applications/Safari.app",
    "/System/Applications/Mail.app",
    "/System/Applications/Messages.app",
    "/System/Applications/Calendar.app",
    "/System/Applications/Notes.app",
    "/System/Library/CoreServices/Finder.app",
    "/System/Applications/Photos.app",
    "/System/Applications/Music.app",
    "/System/Applications/System Settings.app",
};
// The position of a path in the default apps, or none.
std::optional<std::size_t> defaultAppPosition(std::string_view path);

// The most rows an idle list shows.
inline constexpr int idleListLimit = 9;

// min(8, round(8·w)) for a launch weight w, halves away from zero.
std::int64_t habitBonus(double weight);
inline constexpr std::int64_t largestHabitBonus = 8;

// The ordered rows for a query: entries scored by name and aliases plus the habit bonus,
// further entries without it, cut to the limit. An empty query gives the idle list, headed by
// the leading entry when there is one.
std::vector<SearchResult> rank(std::string_view query, std::span<const AppEntry> entries,
                               const LaunchHistory& history, platform::PlistDate now, int limit,
                               std::span<const AppEntry> furtherEntries = {},
                               IdleListOrder order = IdleListOrder::mostUsed,
                               const std::optional<AppEntry>& leadingEntry = std::nullopt);

// rank() with the further entries given by address, for callers that pick them from lists of
// their own without copying them on every keystroke. `texts`, when made from `entries`, is what
// the entries are scored on (the same rows, found sooner); otherwise the entries are read.
std::vector<SearchResult> rankWithFurther(std::string_view query, std::span<const AppEntry> entries,
                                          const LaunchHistory& history, platform::PlistDate now, int limit,
                                          std::span<const AppEntry* const> furtherEntries,
                                          IdleListOrder order = IdleListOrder::mostUsed,
                                          const std::optional<AppEntry>& leadingEntry = std::nullopt,
                                          const CatalogTexts* texts = nullptr);

// The most used (or latest used) entries, filled up with the default apps the entries hold.
std::vector<SearchResult> idleList(std::span<const AppEntry> entries, const LaunchHistory& history,
                                   platform::PlistDate now, IdleListOrder order, int count);

// The best rows of a long folder listing: a byte-level first pass and a bounded list of the
// best, ordered by score, shorter name, yielding flag and listing order.
std::vector<SearchResult> rankListing(std::string_view query, std::span<const AppEntry> entries, int limit);

// One row kept so far by rankListing.
struct Kept {
  std::size_t index = 0;
  std::int64_t score = 0;
  std::size_t length = 0;
  bool yields = false;
  std::optional<std::vector<int>> matched;
};

}  // namespace kivo::Search
