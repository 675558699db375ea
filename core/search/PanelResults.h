#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/ClipboardDoor.h"
#include "core/files/FileEnding.h"
#include "core/files/FileIndexHit.h"
#include "core/files/FileSearchSettings.h"
#include "core/files/FolderListing.h"
#include "core/files/TypedPath.h"
#include "core/models/FocusRun.h"
#include "core/models/FocusTimer.h"
#include "core/search/AbbreviationHabits.h"
#include "core/search/AppEntry.h"
#include "core/search/CatalogTexts.h"
#include "core/search/LaunchHistory.h"
#include "core/search/ManualRanking.h"
#include "core/search/SearchResult.h"
#include "core/settings/IdleListOrder.h"
#include "core/settings/UserAliases.h"
#include "core/sources/BookmarkKeyword.h"
#include "core/sources/Calculator.h"
#include "core/sources/CalculatorSettings.h"
#include "core/sources/CurrencyRates.h"
#include "core/sources/Emoji.h"
#include "core/sources/WebQuery.h"
#include "core/sources/WebSearch.h"

namespace kivo::PanelResults {

// The most rows the list shows.
inline constexpr int rowLimit = 50;

// The context for typed paths; the launcher passes none while typed paths are switched off.
struct TypedPaths {
  std::string home;                     // against which "~" is read
  std::optional<FolderListing> listing;  // of the last typed folder, once loaded
  std::string iconPath;                 // whose icon the notice rows show (Kivo's bundle)
};

// The focus presets, the running period and the path the focus rows take their icon from.
struct FocusContext {
  std::vector<FocusPreset> presets;
  std::optional<FocusRun> running;
  std::string iconPath;
};

// A path's habit bonus, 0 to 8.
using HabitBonus = std::function<int(const std::string& path)>;
// The file index's search: query, ending, row limit and habit bonus to hits, best first.
using FileSearch = std::function<std::vector<FileIndexHit>(const std::string& query,
                                                           const std::optional<FileEnding>& ending, int limit,
                                                           const HabitBonus& bonus)>;

// Everything the launcher knows when the query changes. Pointers that are null stand for an
// empty history, no aliases, no habits and no marks; the other optional sources are absent
// when their feature is off.
struct Input {
  std::string query;  // the search field's text, untrimmed
  std::span<const AppEntry> apps;
  // The apps' texts laid out for ranking, made when the apps were; the apps are read instead
  // when these are absent or were made from another list.
  const Search::CatalogTexts* appTexts = nullptr;
  const LaunchHistory* history = nullptr;
  platform::PlistDate now;
  std::span<const AppEntry> featureEntries;
  std::optional<AppEntry> browser;
  std::optional<WebSearchSettings> webSearch;
  std::optional<FocusContext> focus;
  FileSearch fileSearch;  // empty while file search is off
  bool showsFilesInList = false;
  std::optional<std::string> fileSearchPrefix;  // one character
  bool filtersByExtension = false;
  std::span<const SearchResult> restingFiles;
  std::optional<ClipboardDoor> clipboardDoor;
  std::optional<WebTarget> selectionAddress;
  const TypedPaths* typedPaths = nullptr;
  const UserAliases* userAliases = nullptr;
  std::optional<CalculatorSettings> calculatorSettings;
  // The calculator app whose icon the answer row shows: the desktop's own on Linux.
  std::string calculatorPath = "/System/Applications/Calculator.app";
  std::optional<CurrencyRates> currencyRates;
  std::optional<std::string> currencyCode;
  // The last refresh of the rates failed and none are at hand: a conversion typed now is told
  // so, rather than finding nothing.
  bool currencyRatesFailed = false;
  const EmojiPanel* emojiPanel = nullptr;
  const BookmarkKeyword* bookmarkKeyword = nullptr;
  const AbbreviationHabits* habits = nullptr;
  const ManualRanking* marks = nullptr;
  IdleListOrder idleListOrder = IdleListOrder::mostUsed;
  std::optional<AppEntry> leadingEntry;
};

// The rows of the apps mode for the query, at most 50.
std::vector<SearchResult> build(const Input& input);

// The query gates, in the same order of precedence as build.
std::optional<TypedPath> typedPath(std::string_view query, const WebSearchSettings* webSearch,
                                   const std::optional<std::string>& fileSearchPrefix, bool filtersByExtension,
                                   const EmojiPanel* emojiPanel, const BookmarkKeyword* bookmarkKeyword,
                                   const TypedPaths* typedPaths);
std::optional<std::string> emojiText(std::string_view query, const std::optional<std::string>& fileSearchPrefix,
                                     bool filtersByExtension, const EmojiPanel* emojiPanel);
// The folded characters of a plain query joined into a text; the key of the abbreviation habits.
std::optional<std::string> habitText(std::string_view query, const WebSearchSettings* webSearch,
                                     const std::optional<std::string>& fileSearchPrefix, bool filtersByExtension,
                                     const EmojiPanel* emojiPanel, const BookmarkKeyword* bookmarkKeyword,
                                     const TypedPaths* typedPaths);

// Up to nine recently used files (never apps) that `accept` passes, heaviest first.
std::vector<SearchResult> recentRows(const LaunchHistory& history, platform::PlistDate now,
                                     const std::function<bool(const std::string& path)>& accept);
// A fixed list ranked against the query without launch history; the first 50 unscored for an
// empty query.
std::vector<SearchResult> rankList(std::string_view query, std::span<const AppEntry> entries);
std::vector<SearchResult> fileRows(const std::string& query, const std::optional<FileEnding>& ending,
                                   int rowsSoFar, const LaunchHistory* history, platform::PlistDate now,
                                   const FileSearch& fileSearch);
std::vector<SearchResult> webRow(const std::optional<WebTarget>& target, const std::optional<AppEntry>& browser);
std::vector<SearchResult> focusCommandRows(std::string_view query, const std::optional<FocusContext>& focus);
// Rows marked higher just below the lead rows, rows marked lower at the end.
std::vector<SearchResult> applyManualRanking(std::vector<SearchResult> rows, std::size_t leadCount,
                                             const ManualRanking* marks);

// min(8, round(8·w)) of the path's launch weight.
int habitBonus(const LaunchHistory* history, platform::PlistDate now, const std::string& path);

// The parent folder of a path, with the home folder written "~": a file row's second line.
std::string parentFolderSubtitle(const std::string& path);

}  // namespace kivo::PanelResults
