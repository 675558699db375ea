/*
 * Turns the text of the search field and a snapshot of the launcher's state into the rows to show.
 * A query is first sorted into one kind; a special kind is answered by its own source, and a plain
 * one goes through the merge of calculator, address, alias, focus, app and file rows. The gates
 * that tell a caller whether a query is a typed path, an emoji search or a habit key follow the
 * same precedence, so they agree with the rows. Nothing is remembered between calls: whatever can
 * vary arrives as an argument. The row helpers return an empty list when their source is absent,
 * so callers append their results without checking.
 */
#include "core/search/PanelResults.h"

#include <algorithm>

#include "core/search/Fuzzy.h"
#include "core/search/Search.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/TextServices.h"

namespace kivo::PanelResults {
namespace {

namespace Text = platform::TextServices;

constexpr const char* loadingTitle = "Loading\u2026";
constexpr std::string_view currencyRatesMissingTitle = "Currency rates couldn\u2019t be fetched";
constexpr std::string_view currencyRatesMissingNote = "Check the connection; Kivo tries again within the hour.";

// The enumerators stand in the order in which classify tries them; plain means that nothing
// claimed the query.
enum class Kind { filePrefix, emoji, webKeyword, bookmarkKeyword, typedPath, fileEnding, plain };

// Which fields are filled depends on the kind: rest for the first four, typedPath and ending only
// for the kinds of the same name. build dereferences typedPath on the strength of this.
struct Classified {
  Kind kind = Kind::plain;
  // May be empty for a prefix or bookmark keyword typed alone, but never for a web keyword.
  std::string rest;
  std::optional<TypedPath> typedPath;
  std::optional<FileEnding> ending;
};

// The first kind that claims the query; build and the three gates share this order.
Classified classify(std::string_view query, const WebSearchSettings* webSearch,
                    const std::optional<std::string>& fileSearchPrefix, bool filtersByExtension,
                    const EmojiPanel* emojiPanel, const BookmarkKeyword* bookmarkKeyword,
                    const TypedPaths* typedPaths) {
  std::string text(query);
  if (fileSearchPrefix) {
    // A rest that is present but empty still claims the query, which is how the bare prefix brings
    // up the resting files.
    if (auto rest = textAfterPrefix(*fileSearchPrefix, text)) {
      return {Kind::filePrefix, *rest, {}, {}};
    }
  }
  if (emojiPanel != nullptr) {
    if (auto rest = textAfterPrefix(emojiPanel->prefix, text)) {
      return {Kind::emoji, *rest, {}, {}};
    }
  }
  if (webSearch != nullptr) {
    // The alias with nothing after it has nothing to search for, so it falls through to the later
    // kinds and may end up a plain query.
    if (auto rest = WebQuery::textAfterKeyword(webSearch->alias, text); rest && !rest->empty()) {
      return {Kind::webKeyword, *rest, {}, {}};
    }
  }
  if (bookmarkKeyword != nullptr) {
    // Unlike the web alias, the bare word claims the query: build then lists the bookmarks by
    // their history.
    if (auto rest = WebQuery::textAfterKeyword(bookmarkKeyword->word, text)) {
      return {Kind::bookmarkKeyword, *rest, {}, {}};
    }
  }
  if (typedPaths != nullptr) {
    if (auto path = TypedPath::parse(text, typedPaths->home)) {
      return {Kind::typedPath, {}, std::move(path), {}};
    }
  }
  if (filtersByExtension) {
    if (auto ending = FileEnding::parse(text)) {
      return {Kind::fileEnding, {}, {}, std::move(ending)};
    }
  }
  return {};
}

std::string joined(const std::vector<Character>& characters) {
  std::string text;
  for (const auto& character : characters) {
    text += character;
  }
  return text;
}

// A row of the assembler's own: a fresh entry that is not searched.
AppEntry ownEntry(std::string name, std::string path, Opening opens) {
  AppEntry entry(std::move(name), std::move(path), std::move(opens));
  entry.haystack = Haystack();
  return entry;
}

// The last argument is the launch weight. It is 0 because file rows keep the order their caller
// gives them and are not compared by weight.
SearchResult fileRow(std::string name, const std::string& path, std::int64_t score, std::vector<int> matched) {
  AppEntry entry = ownEntry(std::move(name), path, Opening::path(path));
  return SearchResult(std::move(entry), score, std::move(matched), Subtitle::path(parentFolderSubtitle(path)), 0);
}

const LaunchHistory& historyOrEmpty(const LaunchHistory* history) {
  // A static, so that the returned reference stays valid after the call.
  static const LaunchHistory empty;
  return history != nullptr ? *history : empty;
}

bool equalsIgnoringCase(const std::string& a, std::string_view b) {
  return Text::lowercased(a) == Text::lowercased(b);
}

// Builds the list in blocks: lead rows, strong matches, files, then weaker matches. Each block is
// limited by the room the earlier ones left, and only rows below the lead are reordered
// afterwards. `folded` must be the folded form of input.query, since the strong threshold and the
// habit key are derived from it.
std::vector<SearchResult> merge(const Input& input, const std::vector<Character>& folded) {
  const LaunchHistory& history = historyOrEmpty(input.history);
  // Made early, though appended only after the alias rows, because the alias limit below must
  // leave room for them.
  auto commandRows = focusCommandRows(input.query, input.focus);

  // Pointers into `input`, so the entries are ranked without being copied; the one extra place is
  // for the clipboard door.
  std::vector<const AppEntry*> further;
  further.reserve(input.featureEntries.size() + 1);
  bool playsIntro = equalsIgnoringCase(Text::trimmingWhitespace(input.query), "Play Intro");
  for (const auto& entry : input.featureEntries) {
    // The intro entry stays hidden until its whole name is typed, in either case and with blanks
    // around it allowed.
    if (entry.opens.is<Opening::Intro>() && !playsIntro) {
      continue;
    }
    further.push_back(&entry);
  }

  std::vector<SearchResult> lead;
  if (input.calculatorSettings) {
    auto calculation = Calculator::evaluate(input.query, *input.calculatorSettings);
    // Currency is tried only after plain arithmetic found nothing, and only with rates at hand.
    // The notice further down needs the rates to be absent, so an answer and the notice cannot
    // appear together.
    if (!calculation && input.calculatorSettings->currency && input.currencyRates) {
      calculation = Calculator::convertCurrency(input.query, *input.calculatorSettings, *input.currencyRates,
                                                input.currencyCode);
    }
    if (calculation) {
      lead.push_back(SearchResult::fromEntry(
          ownEntry(calculation->name, input.calculatorPath,
                   Opening::Calculation{calculation->result, calculation->expression})));
    } else if (input.calculatorSettings->currency && !input.currencyRates && input.currencyRatesFailed &&
               Calculator::readsAsConversion(input.query, *input.calculatorSettings, input.currencyCode)) {
      SearchResult notice = SearchResult::notice(std::string(currencyRatesMissingTitle), input.calculatorPath);
      notice.subtitle = Subtitle::label(std::string(currencyRatesMissingNote));
      lead.push_back(std::move(notice));
    }
  }
  for (auto& row : webRow(input.selectionAddress, input.browser)) {
    lead.push_back(std::move(row));
  }
  if (input.clipboardDoor) {
    // An exact alias puts the door among the lead rows; otherwise it competes with the other
    // entries by score. It goes to one place only, so it is not listed twice.
    if (input.clipboardDoor->matchesAlias(input.query)) {
      lead.push_back(SearchResult::fromEntry(input.clipboardDoor->entry));
    } else {
      further.push_back(&input.clipboardDoor->entry);
    }
  }

  std::span<const AppEntry> apps = input.apps;
  // Declared outside the block below because `apps` may come to view it, and the ranking reads
  // that view later.
  std::vector<AppEntry> restOfApps;
  std::optional<std::vector<std::string>> aliasPaths;
  if (input.userAliases != nullptr) {
    aliasPaths = input.userAliases->lookup(input.query);
  }
  if (aliasPaths) {
    // Apps the user's alias names are ranked by themselves and join the lead; the rest go on to
    // the main ranking, so no app is shown twice.
    std::vector<AppEntry> aliasApps;
    for (const auto& app : input.apps) {
      bool named = std::find(aliasPaths->begin(), aliasPaths->end(), app.path) != aliasPaths->end();
      (named ? aliasApps : restOfApps).push_back(app);
    }
    int limit = rowLimit - static_cast<int>(lead.size()) - static_cast<int>(commandRows.size());
    for (auto& row : Search::rank(input.query, aliasApps, history, input.now, limit, {}, IdleListOrder::mostUsed)) {
      lead.push_back(std::move(row));
    }
    // The list is now a different one from input.apps; input.appTexts is still passed on, and the
    // ranking uses it only if it describes the list it is given.
    apps = restOfApps;
  }
  for (auto& row : commandRows) {
    lead.push_back(std::move(row));
  }

  auto ranked = Search::rankWithFurther(input.query, apps, history, input.now,
                                        rowLimit - static_cast<int>(lead.size()), further, input.idleListOrder,
                                        input.leadingEntry, input.appTexts);
  // Strong rows score at least half of a perfect match (a word start and then adjacent matches).
  auto strongThreshold = static_cast<std::int64_t>(22 * folded.size() / 2);
  std::size_t strongCount = 0;
  // Counting from the front is enough because the rows come sorted by falling score. With an empty
  // query the whole idle list counts as strong and stays ahead of the files.
  while (strongCount < ranked.size() && (folded.empty() || ranked[strongCount].score >= strongThreshold)) {
    ++strongCount;
  }

  std::vector<SearchResult> files;
  if (input.showsFilesInList) {
    files = fileRows(input.query, std::nullopt, static_cast<int>(lead.size() + strongCount), input.history,
                     input.now, input.fileSearch);
  }
  // With 2 lead rows, 5 strong rows and 10 files, 50 - 17 = 33 places remain for weaker matches.
  int room = rowLimit - static_cast<int>(lead.size() + strongCount + files.size());

  // Taken before the move below empties `lead`; both reordering steps need it to leave the lead
  // rows alone.
  std::size_t leadCount = lead.size();
  std::vector<SearchResult> result = std::move(lead);
  result.reserve(rowLimit);
  for (std::size_t i = 0; i < strongCount; ++i) {
    result.push_back(std::move(ranked[i]));
  }
  for (auto& row : files) {
    result.push_back(std::move(row));
  }
  for (std::size_t i = strongCount; i < ranked.size() && static_cast<int>(i - strongCount) < room; ++i) {
    result.push_back(std::move(ranked[i]));
  }

  if (!folded.empty()) {
    result = applyManualRanking(std::move(result), leadCount, input.marks);
  }
  // Runs after the manual marks, so the habitual row lands above even those marked higher. The
  // keys are tried in the order given, and the first with a rankable row below the lead raises
  // that single row: with one lead row, L A B C becomes L C A B when the key is C's path.
  if (input.habits != nullptr && !input.habits->texts.empty() && !folded.empty()) {
    for (const auto& key : input.habits->keys(joined(folded), input.now)) {
      std::size_t from = std::min(leadCount, result.size());
      auto found = std::find_if(result.begin() + static_cast<std::ptrdiff_t>(from), result.end(),
                                [&](const SearchResult& row) {
                                  return row.entry.opens.isRankable() && row.entry.path == key;
                                });
      if (found != result.end()) {
        // Moved out first, since erasing invalidates `found`; the insertion point is then worked
        // out afresh.
        SearchResult raised = std::move(*found);
        result.erase(found);
        result.insert(result.begin() + static_cast<std::ptrdiff_t>(leadCount), std::move(raised));
        break;
      }
    }
  }
  // The web search is the last resort, offered only when no other source gave a row.
  if (result.empty() && input.webSearch) {
    return webRow(WebQuery::target(input.query, *input.webSearch), input.browser);
  }
  return result;
}

}  // namespace

// Each case may dereference its source without a check, because classify reports a kind only when
// that source was passed in.
std::vector<SearchResult> build(const Input& input) {
  const WebSearchSettings* webSearch = input.webSearch ? &*input.webSearch : nullptr;
  Classified query = classify(input.query, webSearch, input.fileSearchPrefix, input.filtersByExtension,
                              input.emojiPanel, input.bookmarkKeyword, input.typedPaths);
  const LaunchHistory& history = historyOrEmpty(input.history);
  switch (query.kind) {
    case Kind::filePrefix:
      if (query.rest.empty()) {
        return {input.restingFiles.begin(), input.restingFiles.end()};
      }
      return fileRows(query.rest, std::nullopt, 0, input.history, input.now, input.fileSearch);
    case Kind::emoji:
      // Once the catalog is loaded this list stays empty; the text to look up is available from
      // emojiText.
      if (input.emojiPanel->catalog) {
        return {};
      }
      return {SearchResult::notice(loadingTitle, input.emojiPanel->iconPath)};
    case Kind::webKeyword:
      return webRow(WebSearch::searchTarget(query.rest, *input.webSearch), input.browser);
    case Kind::bookmarkKeyword:
      if (query.rest.empty()) {
        return BookmarkKeyword::results(history.records, input.now, input.bookmarkKeyword->entries);
      }
      return Search::rank(query.rest, input.bookmarkKeyword->entries, history, input.now, rowLimit, {},
                          IdleListOrder::mostUsed);
    case Kind::typedPath: {
      const auto& listing = input.typedPaths->listing;
      // The listing belongs to the last folder loaded, which may not be the one typed now. Until
      // the two agree, a loading notice stands in for the rows of the wrong folder.
      if (listing && listing->path == query.typedPath->folder) {
        return listing->results(query.typedPath->filter, input.typedPaths->iconPath);
      }
      return {SearchResult::notice(loadingTitle, input.typedPaths->iconPath)};
    }
    case Kind::fileEnding:
      return fileRows(input.query, query.ending, 0, input.history, input.now, input.fileSearch);
    case Kind::plain:
      break;
  }
  return merge(input, Fuzzy::foldQuery(input.query));
}

// Runs the full classification, so a text that an earlier kind claims is not reported as a path
// even if it would parse as one.
std::optional<TypedPath> typedPath(std::string_view query, const WebSearchSettings* webSearch,
                                   const std::optional<std::string>& fileSearchPrefix, bool filtersByExtension,
                                   const EmojiPanel* emojiPanel, const BookmarkKeyword* bookmarkKeyword,
                                   const TypedPaths* typedPaths) {
  auto classified =
      classify(query, webSearch, fileSearchPrefix, filtersByExtension, emojiPanel, bookmarkKeyword, typedPaths);
  if (classified.kind != Kind::typedPath) {
    return std::nullopt;
  }
  return classified.typedPath;
}

// Repeats only the file prefix test, the one kind ahead of emoji in classify; a change to that
// order must be made here too. The bare emoji prefix gives an empty text, which differs from no
// value.
std::optional<std::string> emojiText(std::string_view query, const std::optional<std::string>& fileSearchPrefix,
                                     bool filtersByExtension, const EmojiPanel* emojiPanel) {
  (void)filtersByExtension;  // file endings come after the emoji prefix: they cannot claim first
  std::string text(query);
  if (fileSearchPrefix && textAfterPrefix(*fileSearchPrefix, text)) {
    return std::nullopt;
  }
  if (emojiPanel != nullptr) {
    return textAfterPrefix(emojiPanel->prefix, text);
  }
  return std::nullopt;
}

// Folds and joins exactly as merge does when it looks a habit up, so a key recorded from this text
// can be found again.
std::optional<std::string> habitText(std::string_view query, const WebSearchSettings* webSearch,
                                     const std::optional<std::string>& fileSearchPrefix, bool filtersByExtension,
                                     const EmojiPanel* emojiPanel, const BookmarkKeyword* bookmarkKeyword,
                                     const TypedPaths* typedPaths) {
  auto classified =
      classify(query, webSearch, fileSearchPrefix, filtersByExtension, emojiPanel, bookmarkKeyword, typedPaths);
  if (classified.kind != Kind::plain) {
    return std::nullopt;
  }
  auto folded = Fuzzy::foldQuery(query);
  if (folded.empty()) {
    return std::nullopt;
  }
  return joined(folded);
}

int habitBonus(const LaunchHistory* history, platform::PlistDate now, const std::string& path) {
  if (history == nullptr) {
    return 0;
  }
  // A weight of 0.3 gives round(2.4) = 2; a weight of 2 gives 16, which is capped at 8.
  return static_cast<int>(Search::habitBonus(history->weight(path, now)));
}

std::vector<SearchResult> fileRows(const std::string& query, const std::optional<FileEnding>& ending,
                                   int rowsSoFar, const LaunchHistory* history, platform::PlistDate now,
                                   const FileSearch& fileSearch) {
  // An ending alone is enough to search by; without one, an empty query would ask for everything.
  if (!fileSearch || (query.empty() && !ending)) {
    return {};
  }
  int limit = rowLimit - rowsSoFar;
  if (limit <= 0) {
    return {};
  }
  // Holds the raw history pointer, so it may be called only while that history lives.
  HabitBonus bonus = [history, now](const std::string& path) { return habitBonus(history, now, path); };
  std::vector<SearchResult> rows;
  for (auto& hit : fileSearch(query, ending, limit, bonus)) {
    rows.push_back(fileRow(hit.name, hit.path, hit.score, std::vector<int>(hit.matched.begin(), hit.matched.end())));
  }
  return rows;
}

std::vector<SearchResult> webRow(const std::optional<WebTarget>& target, const std::optional<AppEntry>& browser) {
  if (!target || !browser) {
    return {};
  }
  // The row borrows the browser's path and modification value but carries the target's title and
  // opens its address.
  return {SearchResult::fromEntry(AppEntry(target->title, browser->path, Opening::web(target->url), browser->modified))};
}

std::vector<SearchResult> focusCommandRows(std::string_view query, const std::optional<FocusContext>& focus) {
  if (!focus) {
    return {};
  }
  auto found = FocusTimer::presetAndNote(query, focus->presets);
  if (!found) {
    return {};
  }
  auto& [preset, note] = *found;
  // Compared by name alone: a running period counts as this preset even if its other settings
  // differ.
  bool isActive = focus->running && focus->running->preset.name == preset.name;
  // A separate copy, because the preset itself also goes into the opening and must keep its name.
  std::string name = preset.name;
  return {SearchResult::fromEntry(
      AppEntry(std::move(name), focus->iconPath, Opening::Focus{preset, note, isActive}))};
}

// Splits the rows below the lead into three lists and joins them again, keeping the order within
// each. With one lead row, A B C D becomes A C D B when C is marked higher and B lower.
std::vector<SearchResult> applyManualRanking(std::vector<SearchResult> rows, std::size_t leadCount,
                                             const ManualRanking* marks) {
  if (marks == nullptr || marks->marks.empty()) {
    return rows;
  }
  std::size_t lead = std::min(leadCount, rows.size());
  std::vector<SearchResult> higher, others, lower;
  for (std::size_t i = lead; i < rows.size(); ++i) {
    // Stays empty for rows that cannot be ranked, and an empty value equals neither direction, so
    // they join the unmarked ones.
    std::optional<ManualRanking::Direction> direction;
    if (rows[i].entry.opens.isRankable()) {
      direction = marks->direction(rows[i].entry.path);
    }
    if (direction == ManualRanking::Direction::higher) {
      higher.push_back(std::move(rows[i]));
    } else if (direction == ManualRanking::Direction::lower) {
      lower.push_back(std::move(rows[i]));
    } else {
      others.push_back(std::move(rows[i]));
    }
  }
  // The rows past the lead have been moved from, so they are cut off before the three lists are
  // appended.
  rows.resize(lead);
  for (auto* list : {&higher, &others, &lower}) {
    for (auto& row : *list) {
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<SearchResult> recentRows(const LaunchHistory& history, platform::PlistDate now,
                                     const std::function<bool(const std::string& path)>& accept) {
  struct Recent {
    std::string key;
    std::string name;
    double weight;
  };
  std::vector<Recent> recent;
  for (const auto& [key, record] : history.records) {
    std::string name = AppEntry::lastPathComponent(key);
    // Apps are launched too (bundles and, on this desktop, desktop entries); they are no files.
    if (name.ends_with(".app") || name.ends_with(".desktop") || record.count < 1) {
      continue;
    }
    double weight = record.weight(now);
    // Also turns away a NaN weight, which would break the strict ordering the sort below relies
    // on.
    if (weight > 0) {
      recent.push_back({key, std::move(name), weight});
    }
  }
  // Equal weights fall back to the name and then to the key, so rows with the same file name still
  // come in a fixed order.
  std::sort(recent.begin(), recent.end(), [](const Recent& a, const Recent& b) {
    if (a.weight != b.weight) {
      return a.weight > b.weight;
    }
    if (auto order = Text::localizedStandardCompare(a.name, b.name); order != 0) {
      return order < 0;
    }
    return a.key < b.key;
  });
  std::vector<SearchResult> rows;
  for (const auto& item : recent) {
    if (rows.size() >= 9) {
      break;
    }
    // Asked in sorted order and only until nine rows are found, so lighter files are often not
    // checked. An empty function accepts every path.
    if (accept && !accept(item.key)) {
      continue;
    }
    rows.push_back(fileRow(item.name, item.key, 0, {}));
  }
  return rows;
}

std::vector<SearchResult> rankList(std::string_view query, std::span<const AppEntry> entries) {
  if (!query.empty()) {
    static const LaunchHistory empty;
    // The entries go in as further entries, which get no habit bonus. The ranking ignores those
    // for an empty query, hence the separate path below.
    return Search::rank(query, {}, empty, platform::Dates::distantPast, rowLimit, entries, IdleListOrder::mostUsed);
  }
  std::vector<SearchResult> rows;
  std::size_t count = std::min<std::size_t>(rowLimit, entries.size());
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back(SearchResult::fromEntry(entries[i]));
  }
  return rows;
}

std::string parentFolderSubtitle(const std::string& path) {
  std::string parent = path;
  // Trailing slashes go first, so "/srv/docs/" gives "/srv" rather than "/srv/docs". The size test
  // keeps the root "/" from becoming empty.
  while (parent.size() > 1 && parent.back() == '/') {
    parent.pop_back();
  }
  auto slash = parent.rfind('/');
  // A bare name has no parent and gives an empty text; something directly under the root, such as
  // "/tmp", gives "/".
  if (slash == std::string::npos) {
    parent.clear();
  } else if (slash == 0) {
    parent = "/";
  } else {
    parent.resize(slash);
  }
  return platform::Folders::abbreviatingWithTilde(parent);
}

}  // namespace kivo::PanelResults
