#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/ClipPreview.h"
#include "core/search/AppEntry.h"
#include "core/search/SearchResult.h"

namespace kivo {

// The clipboard history's matching rule and its result rows.
namespace ClipboardSearch {

// The most characters of a row title.
inline constexpr std::size_t titleLimit = 110;

// One listed clip in searchable form: its search text folded once, as UTF-8 bytes.
struct Item {
  std::int64_t id = 0;
  std::vector<std::uint8_t> folded;
  friend bool operator==(const Item&, const Item&) = default;
};

// Case- and diacritic-insensitive folding without a locale, as UTF-8 bytes.
std::vector<std::uint8_t> fold(std::string_view text);
Item item(std::int64_t id, std::string_view text);
// The query cut at white space, empty pieces dropped, each piece folded.
std::vector<std::vector<std::uint8_t>> terms(std::string_view query);
// The ids, in item order, of the items holding every term in query order without overlap;
// at most `limit`. Without terms every item matches.
std::vector<std::int64_t> matches(std::string_view query, std::span<const Item> items, std::int64_t limit);
// One unscored row per id that `previews` holds, in the order of the ids.
std::vector<SearchResult> rows(std::span<const std::int64_t> ids, const std::map<std::int64_t, ClipPreview>& previews,
                               platform::PlistDate now, const std::string& fallbackPath);

AppEntry entry(const ClipPreview& preview, platform::PlistDate now, const std::string& fallbackPath);
std::string title(const ClipSummary& summary);
// The source app's name, " · ", and how long ago.
std::string subtitle(const ClipPreview& preview, platform::PlistDate now);
// "Just now", "5 min ago", "3 hr ago", "Yesterday", "4 days ago".
std::string relativeTime(platform::PlistDate capturedAt, platform::PlistDate now);
// White space collapsed to single spaces, none at the ends, at most 110 characters;
// "Blank text" when nothing else is left.
std::string singleLine(std::string_view text);

}  // namespace ClipboardSearch
}  // namespace kivo
