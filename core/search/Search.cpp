#include "core/search/Search.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "core/search/Fuzzy.h"

namespace kivo::Search {
namespace {

struct BestMatch {
  std::int64_t score = 0;
  bool nameMatched = false;  // the positions, which always refer to the name, are placed later
};

// Whether a text can hold the query at all, from its length and the kinds of bytes in it, which
// are kept beside the text. Most texts of a catalog fail here, before the scorer is called or the
// text is read.
bool mayHold(const Fuzzy::PreparedQuery& query, std::size_t size, std::uint64_t byteMask) {
  return query.characters().size() <= size && (query.mask() & ~byteMask) == 0;
}

// The best of the name's and the aliases' scores; an alias wins only with a strictly higher
// score, and never changes the positions. `texts` gives a text's size, byte mask and score.
// Scores under `atLeast` may stand for any lower score: the caller turns them away unread.
template <typename Text, typename Texts>
[[gnu::always_inline]] inline std::optional<BestMatch> bestOf(const Fuzzy::PreparedQuery& query, const Text& name,
                                                              std::span<const Text> aliases, const Texts& texts,
                                                              std::int64_t atLeast) {
  std::optional<BestMatch> best;
  if (mayHold(query, texts.size(name), texts.byteMask(name))) {
    if (std::int64_t found = texts.score(name, atLeast); found > Fuzzy::impossible) {
      best = BestMatch{found, true};
    }
  }
  if (aliases.empty()) {
    return best;
  }
  // No text scores above a word start followed by adjacent word starts: a name that reaches
  // that leaves nothing for an alias to beat.
  const auto m = static_cast<std::int64_t>(query.characters().size());
  const std::int64_t highest = Fuzzy::wordStartBonus + (m - 1) * (Fuzzy::wordStartBonus + Fuzzy::adjacencyBonus);
  if (best && best->score >= highest) {
    return best;
  }
  for (const Text& alias : aliases) {
    if (!mayHold(query, texts.size(alias), texts.byteMask(alias))) {
      continue;
    }
    // An alias only counts with a higher score than the best so far, so the scorer may give up
    // on it as soon as it cannot beat that.
    const std::int64_t needed = best ? std::max(atLeast, best->score + 1) : atLeast;
    std::int64_t found = texts.score(alias, needed);
    if (found > Fuzzy::impossible && (!best || found > best->score)) {
      if (best) {
        best->score = found;
      } else {
        best = BestMatch{found, false};
      }
    }
  }
  return best;
}

// An entry's own haystacks.
struct Haystacks {
  const Fuzzy::PreparedQuery& query;
  Fuzzy::Workspace& workspace;
  static std::size_t size(const Haystack& text) { return text.size(); }
  static std::uint64_t byteMask(const Haystack& text) { return text.byteMask(); }
  std::int64_t score(const Haystack& text, std::int64_t atLeast) const {
    return Fuzzy::bestScore(query, text, workspace, atLeast);
  }
};

// The same texts as CatalogTexts lays them out, for an ASCII query: the same bytes, so the
// same scores.
struct LaidTexts {
  const Fuzzy::PreparedQuery& query;
  const CatalogTexts& catalog;
  Fuzzy::Workspace& workspace;
  static std::size_t size(const CatalogTexts::Text& text) { return text.size; }
  static std::uint64_t byteMask(const CatalogTexts::Text& text) { return text.byteMask; }
  std::int64_t score(const CatalogTexts::Text& text, std::int64_t atLeast) const {
    return Fuzzy::bestScore(query, catalog.bytes(text), catalog.wordStart(text), workspace, atLeast);
  }
};

[[gnu::always_inline]] inline std::optional<BestMatch> bestMatch(const Fuzzy::PreparedQuery& query, const AppEntry& entry,
                                                                 Fuzzy::Workspace& workspace,
                                                                 std::int64_t atLeast = Fuzzy::impossible) {
  return bestOf<Haystack>(query, entry.haystack, entry.aliases, Haystacks{query, workspace}, atLeast);
}

// Entry i of the catalog the texts were made from.
[[gnu::always_inline]] inline std::optional<BestMatch> bestMatchLaid(const Fuzzy::PreparedQuery& query,
                                                                     const CatalogTexts& catalog, std::size_t i,
                                                                     Fuzzy::Workspace& workspace,
                                                                     std::int64_t atLeast) {
  auto texts = catalog.texts(i);
  return bestOf<CatalogTexts::Text>(query, texts.front(), texts.subspan(1), LaidTexts{query, catalog, workspace},
                                    atLeast);
}

// Most entries have never been launched. A set of bits keyed by each launched path's length and
// last bytes answers "certainly not" for nearly all of them without hashing the whole path; a
// set bit only means the history is asked.
class LaunchedPaths final {
 public:
  explicit LaunchedPaths(const LaunchHistory& history) {
    for (const auto& [key, record] : history.records) bits_.set(slot(key));
  }
  bool mayHold(std::string_view path) const { return bits_.test(slot(path)); }

 private:
  static std::size_t slot(std::string_view path) {
    std::uint64_t tail = 0;
    const std::size_t taken = std::min<std::size_t>(8, path.size());
    std::memcpy(&tail, path.data() + path.size() - taken, taken);
    const std::uint64_t mixed = (tail ^ (path.size() * 0x9E3779B97F4A7C15ULL)) * 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(mixed >> (64 - 12));
  }
  std::bitset<4096> bits_;
};

void applySubtitles(std::vector<SearchResult>& rows) {
  for (auto& row : rows) {
    if (auto label = row.entry.opens.subtitleLabel()) {
      row.subtitle = Subtitle::label(std::move(*label));
    } else {
      row.subtitle.reset();
    }
  }
}

bool goesBefore(const Kept& a, const Kept& b) {
  if (a.score != b.score) {
    return a.score > b.score;
  }
  if (a.length != b.length) {
    return a.length < b.length;
  }
  if (a.yields != b.yields) {
    return !a.yields;
  }
  return a.index < b.index;
}

// Whether a candidate could still go before the last kept record of a full list.
bool beatsLast(std::int64_t score, std::size_t length, bool yields, const Kept& last) {
  if (score != last.score) {
    return score > last.score;
  }
  if (length != last.length) {
    return length < last.length;
  }
  return last.yields && !yields;
}

void keep(std::vector<Kept>& kept, Kept record, std::size_t limit) {
  std::size_t at = kept.size();
  while (at > 0 && goesBefore(record, kept[at - 1])) {
    --at;
  }
  if (at >= limit) {
    return;
  }
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
  if (kept.size() > limit) {
    kept.pop_back();
  }
}

// Rows are only made for the entries that survive the cut: the sort runs on light records
// that the row order compares exactly as it would compare the rows themselves.
// Kept to 32 bytes: with short queries nearly every entry of a catalog becomes one, and the
// selection below moves them about.
struct Candidate {
  const AppEntry* entry;
  std::int64_t score;
  double weight = 0;
  std::uint32_t arrival = 0;
  bool nameMatched = false;
  bool habitual = false;  // one of `entries`, whose launches add the habit bonus
  bool yields = false;
  bool leads = false;
};
static_assert(sizeof(Candidate) <= 32);

// The `limit` best scores seen so far, least on top.
class LeastOnTop final {
 public:
  explicit LeastOnTop(std::vector<std::int64_t>& heap) : heap_(heap) { heap_.clear(); }
  std::size_t size() const { return heap_.size(); }
  std::int64_t top() const { return heap_.front(); }
  void push(std::int64_t score) {
    heap_.push_back(score);
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  }
  void pop() {
    std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
    heap_.pop_back();
  }

 private:
  std::vector<std::int64_t>& heap_;
};

// What a ranking works in, kept between keystrokes by the thread that ranks, so that a keystroke
// allocates little beyond its rows. A ranking ends before the next one starts on its thread.
struct RankScratch {
  std::vector<Candidate> contenders;
  std::vector<std::int64_t> best;
  std::vector<std::uint32_t> open;  // entries that may hold the query
  Fuzzy::Workspace workspace;
};

RankScratch& rankScratch() {
  thread_local RankScratch scratch;
  return scratch;
}

}  // namespace

std::optional<std::size_t> defaultAppPosition(std::string_view path) {
  for (std::size_t i = 0; i < std::size(defaultApps); ++i) {
    if (defaultApps[i] == path) {
      return i;
    }
  }
  return std::nullopt;
}

std::int64_t habitBonus(double weight) {
  if (!(weight > 0)) {
    return 0;
  }
  return std::min<std::int64_t>(largestHabitBonus, static_cast<std::int64_t>(std::round(std::min(8.0 * weight, 16.0))));
}

std::vector<SearchResult> rank(std::string_view query, std::span<const AppEntry> entries,
                               const LaunchHistory& history, platform::PlistDate now, int limit,
                               std::span<const AppEntry> furtherEntries, IdleListOrder order,
                               const std::optional<AppEntry>& leadingEntry) {
  std::vector<const AppEntry*> further;
  further.reserve(furtherEntries.size());
  for (const AppEntry& entry : furtherEntries) further.push_back(&entry);
  return rankWithFurther(query, entries, history, now, limit, further, order, leadingEntry);
}

std::vector<SearchResult> rankWithFurther(std::string_view query, std::span<const AppEntry> entries,
                                          const LaunchHistory& history, platform::PlistDate now, int limit,
                                          std::span<const AppEntry* const> furtherEntries, IdleListOrder order,
                                          const std::optional<AppEntry>& leadingEntry, const CatalogTexts* texts) {
  if (limit <= 0) {
    return {};
  }
  auto folded = Fuzzy::foldQuery(query);
  if (folded.empty()) {
    int count = std::min(limit, idleListLimit);
    if (!leadingEntry) {
      return idleList(entries, history, now, order, count);
    }
    std::vector<SearchResult> rows{SearchResult::fromEntry(*leadingEntry)};
    auto idle = idleList(entries, history, now, order, count - 1);
    rows.insert(rows.end(), std::make_move_iterator(idle.begin()), std::make_move_iterator(idle.end()));
    return rows;
  }

  RankScratch& scratch = rankScratch();
  Fuzzy::Workspace& workspace = scratch.workspace;
  const Fuzzy::PreparedQuery prepared(folded);
  const auto wanted = static_cast<std::size_t>(limit);
  // The launch weight (a history lookup that reads the path) and the tie flags are only needed
  // for candidates that can still be shown. The `wanted` best scores so far are kept, least on
  // top: once there are that many, the least of them can only rise, `wanted` candidates score
  // at least that much before any bonus, and a bonus never takes a score down. A candidate that
  // cannot reach it even with the largest bonus ranks below all of those, whatever the later
  // keys say, and is turned away on the spot.
  LeastOnTop best(scratch.best);
  std::vector<Candidate>& contenders = scratch.contenders;
  contenders.clear();
  // Short queries keep most of a catalog; the room is made once.
  contenders.reserve(std::min<std::size_t>(entries.size() + furtherEntries.size(), 1536));
  std::uint32_t arrivals = 0;
  bool allKept = true;
  // The least of the kept scores once there are `wanted` of them. A score that even the largest
  // bonus leaves under it is turned away below, so the scorer need not place it exactly.
  std::int64_t least = Fuzzy::impossible;
  // Called only for entries that match, with what they matched by reference: a match handed
  // over by value goes through memory a byte at a time, and reading it back whole then waits.
  auto consider = [&](const AppEntry& entry, bool habitual, const BestMatch& found) {
    const std::int64_t bonusRoom = habitual ? largestHabitBonus : 0;
    const std::uint32_t arrival = arrivals++;
    if (best.size() < wanted) {
      best.push(found.score);
      if (best.size() == wanted) least = best.top();
    } else if (found.score > least) {
      best.pop();
      best.push(found.score);
      least = best.top();
    }
    if (best.size() == wanted && found.score + bonusRoom < least) {
      allKept = false;
      return;
    }
    contenders.push_back(Candidate{&entry, found.score, 0, arrival, found.nameMatched, habitual, false, false});
  };
  // A keystroke comes after the catalog has left the caches, and every entry is read at two
  // places apart from each other: its fields and its name's bytes. Asking for both some entries
  // ahead lets those reads overlap instead of waiting for each in turn. The fields are asked for
  // first, so that the bytes' address is at hand when the bytes are.
  constexpr std::size_t fieldsAhead = 16, bytesAhead = 8;
  auto floorFor = [&](bool habitual) { return least - (habitual ? largestHabitBonus : 0); };
  if (texts != nullptr && texts->describes(entries) && prepared.ascii()) {
    // Laid out for this: the entries themselves are only read for the ones that rank. The
    // entries none of whose texts can hold the query are passed over first, without a branch
    // per entry: a longer query turns away most of a catalog, in no order a guess could follow.
    std::vector<std::uint32_t>& open = scratch.open;
    open.resize(entries.size());
    const std::size_t m = prepared.characters().size();
    std::size_t openCount = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      open[openCount] = static_cast<std::uint32_t>(i);
      openCount += static_cast<std::size_t>(m <= texts->longest(i) && (prepared.mask() & ~texts->unitedMask(i)) == 0);
    }
    for (std::size_t j = 0; j < openCount; ++j) {
      const std::size_t i = open[j];
      if (auto found = bestMatchLaid(prepared, *texts, i, workspace, floorFor(true))) {
        consider(entries[i], true, *found);
      }
    }
  } else {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i + fieldsAhead < entries.size()) {
        const AppEntry& later = entries[i + fieldsAhead];
        __builtin_prefetch(&later.haystack);
        __builtin_prefetch(&later.aliases);
      }
      if (i + bytesAhead < entries.size()) {
        const Haystack& later = entries[i + bytesAhead].haystack;
        if (!later.empty()) {
          __builtin_prefetch(later.bytes().data());
          __builtin_prefetch(later.bytes().data() + 2 * later.size() - 1);
        }
      }
      if (auto found = bestMatch(prepared, entries[i], workspace, floorFor(true))) {
        consider(entries[i], true, *found);
      }
    }
  }
  for (const AppEntry* entry : furtherEntries) {
    if (auto found = bestMatch(prepared, *entry, workspace, floorFor(false))) {
      consider(*entry, false, *found);
    }
  }
  // The floor rose while the candidates came: the early ones are held to its last height.
  if (best.size() == wanted) {
    const auto dropped = std::erase_if(contenders, [&](const Candidate& c) {
      return c.score + (c.habitual ? largestHabitBonus : 0) < best.top();
    });
    allKept = allKept && dropped == 0;
  }
  // Without launches no weight needs the path, whose bytes lie apart from the entry.
  const bool anyLaunched = !history.records.empty();
  const LaunchedPaths launched(history);
  auto complete = [&](Candidate& candidate) {
    if (candidate.habitual && anyLaunched) {
      candidate.weight = launched.mayHold(candidate.entry->path) ? history.weight(candidate.entry->path, now) : 0;
      candidate.score += habitBonus(candidate.weight);
    }
    candidate.yields = candidate.entry->opens.yieldsOnATie();
    candidate.leads = candidate.entry->opens.leadsOnATie();
  };
  for (Candidate& candidate : contenders) complete(candidate);
  bool anyNaN = std::any_of(contenders.begin(), contenders.end(),
                            [](const Candidate& candidate) { return std::isnan(candidate.weight); });
  if (anyNaN && !allKept) {
    // An unknown weight makes the order's ties intransitive, and then what a sort makes of them
    // depends on every record it sees: all of them are made, completed and sorted together.
    contenders.clear();
    arrivals = 0;
    auto all = [&](const AppEntry& entry, bool habitual) {
      if (auto found = bestMatch(prepared, entry, workspace)) {
        contenders.push_back(Candidate{&entry, found->score, 0, arrivals++, found->nameMatched, habitual, false, false});
        complete(contenders.back());
      }
    };
    for (const AppEntry& entry : entries) all(entry, true);
    for (const AppEntry* entry : furtherEntries) all(*entry, false);
  }
  // SearchResult::ranksBefore, read off the candidates: negative when a comes first, zero when
  // neither does. A NaN weight ends the comparison as a tie, as it does for the rows. The keys
  // before the names are cheaper still than comparing the names' keys.
  auto compareCheaply = [](const Candidate& a, const Candidate& b) -> int {
    if (a.score != b.score) {
      return a.score > b.score ? -1 : 1;
    }
    if (std::isnan(a.weight) || std::isnan(b.weight)) {
      return 0;
    }
    if (a.weight != b.weight) {
      return a.weight > b.weight ? -1 : 1;
    }
    if (a.leads != b.leads) {
      return a.leads ? -1 : 1;
    }
    std::size_t lengthA = a.entry->haystack.size();
    std::size_t lengthB = b.entry->haystack.size();
    if (lengthA != lengthB) {
      return lengthA < lengthB ? -1 : 1;
    }
    if (a.yields != b.yields) {
      return a.yields ? 1 : -1;
    }
    return 0;
  };
  auto compare = [&](const Candidate& a, const Candidate& b) -> int {
    if (int order = compareCheaply(a, b); order != 0 || std::isnan(a.weight) || std::isnan(b.weight)) {
      return order;
    }
    auto order = NameKey::compare(a.entry->name, a.entry->nameKey, b.entry->name, b.entry->nameKey);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  };
  auto ranksBefore = [&](const Candidate& a, const Candidate& b) { return compare(a, b) < 0; };
  std::vector<Candidate>& sorted = contenders;
  std::size_t kept = std::min(sorted.size(), wanted);
  if (anyNaN) {
    std::stable_sort(sorted.begin(), sorted.end(), ranksBefore);
  } else {
    // Without unknown weights the order with arrival as the last key is total, so any sort gives
    // the stable sort's first rows. Those are found on the cheap keys first: whatever ranks
    // cheaply below the `kept`-th record ranks below at least `kept` records, so only the ones
    // at or above it are compared by name.
    auto end = sorted.end();
    if (sorted.size() > kept) {
      auto nth = sorted.begin() + static_cast<std::ptrdiff_t>(kept - 1);
      std::nth_element(sorted.begin(), nth, sorted.end(),
                       [&](const Candidate& a, const Candidate& b) { return compareCheaply(a, b) < 0; });
      const Candidate boundary = *nth;
      end = std::partition(nth + 1, sorted.end(),
                           [&](const Candidate& c) { return compareCheaply(c, boundary) <= 0; });
    }
    std::partial_sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(kept), end,
                      [&](const Candidate& a, const Candidate& b) {
                        int order = compare(a, b);
                        return order != 0 ? order < 0 : a.arrival < b.arrival;
                      });
  }
  std::vector<SearchResult> rows;
  rows.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    auto& candidate = sorted[i];
    std::vector<int> positions;
    if (candidate.nameMatched) {
      if (auto found = Fuzzy::match(folded, candidate.entry->haystack, workspace); found.matched()) {
        positions = std::move(*found.positions);
      }
    }
    rows.emplace_back(*candidate.entry, candidate.score, std::move(positions), std::nullopt, candidate.weight);
  }
  applySubtitles(rows);
  return rows;
}

std::vector<SearchResult> idleList(std::span<const AppEntry> entries, const LaunchHistory& history,
                                   platform::PlistDate now, IdleListOrder order, int count) {
  std::vector<SearchResult> rows;
  if (count <= 0) {
    return rows;
  }
  struct Collected {
    const AppEntry* entry;
    double key;
  };
  std::vector<Collected> collected;
  for (const auto& entry : entries) {
    auto record = history.records.find(entry.path);
    if (record == history.records.end()) {
      continue;
    }
    if (order == IdleListOrder::mostUsed) {
      double weight = record->second.weight(now);
      if (weight > 0) {
        collected.push_back({&entry, weight});
      }
    } else {
      collected.push_back({&entry, record->second.lastUsed.secondsSinceReferenceDate});
    }
  }
  std::stable_sort(collected.begin(), collected.end(), [](const Collected& a, const Collected& b) {
    if (a.key != b.key) {
      return a.key > b.key;
    }
    return NameKey::compare(a.entry->name, a.entry->nameKey, b.entry->name, b.entry->nameKey) < 0;
  });
  auto wanted = static_cast<std::size_t>(count);
  for (std::size_t i = 0; i < collected.size() && rows.size() < wanted; ++i) {
    rows.push_back(SearchResult::fromEntry(*collected[i].entry));
  }
  if (rows.size() >= wanted) {
    return rows;
  }
  struct Default {
    const AppEntry* entry;
    std::size_t position;
  };
  std::vector<Default> defaults;
  for (const auto& entry : entries) {
    auto position = defaultAppPosition(entry.path);
    if (!position) {
      continue;
    }
    bool already = std::any_of(collected.begin(), collected.end(),
                               [&](const Collected& c) { return c.entry->path == entry.path; });
    if (!already) {
      defaults.push_back({&entry, *position});
    }
  }
  std::stable_sort(defaults.begin(), defaults.end(),
                   [](const Default& a, const Default& b) { return a.position < b.position; });
  for (std::size_t i = 0; i < defaults.size() && rows.size() < wanted; ++i) {
    rows.push_back(SearchResult::fromEntry(*defaults[i].entry));
  }
  return rows;
}

std::vector<SearchResult> rankListing(std::string_view query, std::span<const AppEntry> entries, int limit) {
  auto folded = Fuzzy::foldQuery(query);
  if (folded.empty() || limit <= 0) {
    return {};
  }
  // Each query character folded once more, as the file index folds its queries.
  std::vector<std::uint8_t> queryBytes;
  queryBytes.reserve(folded.size());
  for (const auto& character : folded) {
    queryBytes.push_back(Haystack::asciiByte(Haystack::fold(character)));
  }
  bool ascii = std::none_of(queryBytes.begin(), queryBytes.end(), [](std::uint8_t b) { return b == 255; });
  auto wanted = static_cast<std::size_t>(limit);

  Fuzzy::Workspace workspace;
  std::vector<Kept> kept;
  kept.reserve(wanted + 1);
  std::array<std::int64_t, 128> stackRows;
  std::vector<std::int64_t> heapRows;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const AppEntry& entry = entries[index];
    std::size_t n = entry.haystack.size();
    if (n < folded.size()) {
      continue;
    }
    std::span<std::int64_t> scratch;
    if (2 * n <= stackRows.size()) {
      scratch = std::span<std::int64_t>(stackRows.data(), 2 * n);
    } else {
      heapRows.resize(2 * n);
      scratch = heapRows;
    }
    auto byteScore =
        Fuzzy::matchBytes(scratch, n, queryBytes, entry.haystack.bytes(), entry.haystack.wordStart());
    if (!byteScore) {
      continue;
    }
    bool yields = entry.opens.yieldsOnATie();
    if (kept.size() >= wanted && !beatsLast(*byteScore, n, yields, kept.back())) {
      continue;
    }
    if (ascii) {
      keep(kept, Kept{index, *byteScore, n, yields, std::nullopt}, wanted);
      continue;
    }
    auto found = Fuzzy::match(folded, entry.haystack, workspace);
    if (!found.matched()) {
      continue;
    }
    if (kept.size() >= wanted && !beatsLast(found.score, n, yields, kept.back())) {
      continue;
    }
    keep(kept, Kept{index, found.score, n, yields, std::move(found.positions)}, wanted);
  }

  std::vector<SearchResult> rows;
  rows.reserve(kept.size());
  for (auto& record : kept) {
    const AppEntry& entry = entries[record.index];
    std::vector<int> positions;
    if (record.matched) {
      positions = std::move(*record.matched);
    } else if (auto found = Fuzzy::match(folded, entry.haystack, workspace); found.matched()) {
      positions = std::move(*found.positions);
    }
    std::optional<Subtitle> subtitle;
    if (auto label = entry.opens.subtitleLabel()) {
      subtitle = Subtitle::label(std::move(*label));
    }
    rows.emplace_back(entry, record.score, std::move(positions), std::move(subtitle), 0);
  }
  return rows;
}

}  // namespace kivo::Search
