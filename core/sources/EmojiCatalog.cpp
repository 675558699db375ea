/*
 * Builds a searchable catalog of emoji and answers browsing and search from it. make() merges
 * spellings of the same emoji, sorts positions into groups and packs both names of each record
 * into flat byte arrays. A position in records_ is the key shared by groups, index and packed
 * slots: record p owns slots 2p and 2p + 1. search() filters slots by mask, scores the rest on
 * bytes and adds a bonus from the launch history. Characters outside ASCII get byte codes during
 * packing, and a query is translated with those same codes.
 */
#include "core/sources/EmojiCatalog.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/search/Fuzzy.h"
#include "core/search/Search.h"
#include "platform/foundation/Dates.h"

namespace kivo {
namespace {

// Gives the key under which two spellings count as one emoji, with and without U+FE0F. Comparing
// at every byte is sound in UTF-8, because 0xEF can only begin a character.
std::string withoutVariationSelectors(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "\xEF\xB8\x8F") {  // U+FE0F
      // Together with the loop's own step this passes the selector's three bytes.
      i += 2;
      continue;
    }
    key.push_back(text[i]);
  }
  return key;
}

std::vector<std::string> splitMembers(std::string_view members) {
  std::vector<std::string> list;
  std::size_t start = 0;
  // Runs one step past the end so that the last member is added without a separator after it. The
  // `i > start` test drops the empty pieces between neighbouring separators.
  for (std::size_t i = 0; i <= members.size(); ++i) {
    if (i == members.size() || members[i] == ' ' || members[i] == '\n') {
      if (i > start) list.emplace_back(members.substr(start, i - start));
      start = i + 1;
    }
  }
  return list;
}

}  // namespace

// Serves as a quick filter: a slot lacking one of the query's bits can't match, while one that has
// them all still may not, as order and repeats are lost. "cat 1" sets bits 2, 0, 19, 27 and 26.
// The codes 0x80 to 0xFE share bit 27 with spaces and punctuation.
std::uint32_t EmojiCatalog::byteMask(std::span<const std::uint8_t> bytes) {
  std::uint32_t mask = 0;
  for (std::uint8_t byte : bytes) {
    if (byte >= 0x61 && byte <= 0x7A) {
      mask |= 1u << (byte - 0x61);
    } else if (byte >= 0x30 && byte <= 0x39) {
      mask |= 1u << 26;
    } else if (byte == 0xFF) {
      mask |= 1u << 28;
    } else {
      mask |= 1u << 27;
    }
  }
  return mask;
}

EmojiCatalog EmojiCatalog::make(std::vector<EmojiRecord> records, Keywords keywords) {
  return make(std::move(records), std::move(keywords), groupTable());
}

EmojiCatalog EmojiCatalog::make(std::vector<EmojiRecord> input, Keywords keywords, const std::vector<GroupRow>& table) {
  EmojiCatalog catalog;
  catalog.keywords_ = std::move(keywords);

  std::vector<std::vector<std::string>> members;
  std::set<std::string> memberSet;
  // Without records the table is skipped, so an empty catalog has no groups at all; otherwise each
  // row yields a group, even one that ends up empty.
  if (!input.empty()) {
    for (const auto& row : table) {
      members.push_back(splitMembers(row.members));
      memberSet.insert(members.back().begin(), members.back().end());
    }
  }

  // Merging: one record per emoji once its variation selectors are gone, in the table's form.
  std::unordered_map<std::string, int> keyIndex;
  std::vector<std::pair<std::string, int>> aliases;
  for (auto& record : input) {
    std::string key = withoutVariationSelectors(record.emoji);
    auto found = keyIndex.find(key);
    if (found == keyIndex.end()) {
      keyIndex.emplace(key, static_cast<int>(catalog.records_.size()));
      catalog.records_.push_back(std::move(record));
      continue;
    }
    int position = found->second;
    auto& present = catalog.records_[static_cast<std::size_t>(position)];
    // The spelling already present stays unless the table lists the new one and not the old.
    // Either way the losing spelling becomes an alias, so it can still be looked up.
    if (memberSet.empty() || !memberSet.contains(record.emoji) || memberSet.contains(present.emoji)) {
      aliases.emplace_back(record.emoji, position);
    } else {
      // The old spelling has to be copied before the next line overwrites it. The position stays
      // the same, so keyIndex and earlier aliases remain right.
      aliases.emplace_back(present.emoji, position);
      present = std::move(record);
    }
  }

  // Groups: each position shows in the first row that lists it.
  std::vector<bool> placed(catalog.records_.size(), false);
  for (std::size_t row = 0; row < members.size(); ++row) {
    EmojiSection section{table[row].title, {}};
    for (const auto& member : members[row]) {
      auto found = keyIndex.find(withoutVariationSelectors(member));
      // Table members without a record are skipped, and `placed` keeps a position from showing in
      // two groups or twice in one.
      if (found == keyIndex.end() || placed[static_cast<std::size_t>(found->second)]) continue;
      placed[static_cast<std::size_t>(found->second)] = true;
      section.positions.push_back(found->second);
    }
    catalog.groups_.push_back(std::move(section));
  }
  for (std::size_t position = 0; position < placed.size(); ++position) {
    // These belong to no group and so are left out of browseSections(), but search() still finds
    // them.
    if (!placed[position]) catalog.ungrouped_.push_back(static_cast<int>(position));
  }

  catalog.index_.reserve(aliases.size() + catalog.records_.size());
  // Both spellings of a merged emoji lead to the same position, so history entries and keyword
  // results work with either.
  for (auto& [text, position] : aliases) catalog.index_[text] = position;
  for (std::size_t position = 0; position < catalog.records_.size(); ++position) {
    catalog.index_[catalog.records_[position].emoji] = static_cast<int>(position);
  }

  // Packing: two slots per record, each character one byte.
  catalog.offsets_.reserve(2 * catalog.records_.size() + 1);
  catalog.masks_.reserve(2 * catalog.records_.size());
  // Slot s spans offsets_[s] up to offsets_[s + 1], hence one more offset than slots. Names of
  // three and four bytes give 0, 3, 7.
  catalog.offsets_.push_back(0);
  auto pack = [&](const std::string& text) {
    std::size_t start = catalog.bytes_.size();
    Haystack haystack(text);
    auto folded = haystack.folded();
    auto starts = haystack.wordStart();
    for (std::size_t i = 0; i < folded.size(); ++i) {
      std::uint8_t byte = Haystack::asciiByte(folded[i]);
      if (byte == 0xFF) {
        if (auto code = catalog.codes_.find(folded[i]); code != catalog.codes_.end()) {
          byte = code->second;
        } else if (catalog.coded_.size() < 127) {
          byte = static_cast<std::uint8_t>(0x80 + catalog.coded_.size());
          catalog.codes_.emplace(folded[i], byte);
          catalog.coded_.push_back(folded[i]);
        }
      }
      catalog.bytes_.push_back(byte);
      catalog.wordStarts_.push_back(starts[i] ? 1 : 0);
    }
    catalog.offsets_.push_back(static_cast<std::int32_t>(catalog.bytes_.size()));
    catalog.masks_.push_back(byteMask(std::span(catalog.bytes_).subspan(start)));
  };
  for (const auto& record : catalog.records_) {
    pack(record.name);
    // An English name equal to the first is packed as an empty slot: it isn't scored twice, yet
    // each record keeps its two slots. The name must be packed first, as slot numbers follow from
    // the order of these calls.
    pack(record.englishName == record.name ? std::string() : record.englishName);
  }
  return catalog;
}

SearchResult EmojiCatalog::resultAt(int position) const {
  const auto& record = records_[static_cast<std::size_t>(position)];
  AppEntry entry(record.name, Emoji::path(record.emoji), Opening(Opening::Emoji{record.emoji}));
  // The row carries no text to match, since matching is done on the packed names; its score is 0
  // for the same reason.
  entry.haystack = Haystack(std::string_view{});
  SearchResult row(std::move(entry), 0, {}, std::nullopt, 0);
  row.yieldsOnATie = false;
  row.leadsOnATie = false;
  return row;
}

std::vector<int> EmojiCatalog::recentPositions(const LaunchHistory& launches, int limit) const {
  std::map<int, platform::PlistDate> latest;
  for (const auto& [path, record] : launches.records) {
    if (!path.starts_with(Emoji::pathPrefix)) continue;
    auto found = index_.find(path.substr(Emoji::pathPrefix.size()));
    if (found == index_.end()) continue;
    auto [slot, inserted] = latest.emplace(found->second, record.lastUsed);
    // Two spellings of one emoji can have their own history entries; the position keeps the later
    // use.
    if (!inserted && record.lastUsed.secondsSinceReferenceDate > slot->second.secondsSinceReferenceDate) {
      slot->second = record.lastUsed;
    }
  }
  std::vector<std::pair<int, platform::PlistDate>> pairs(latest.begin(), latest.end());
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    if (a.second.secondsSinceReferenceDate != b.second.secondsSinceReferenceDate) {
      return a.second.secondsSinceReferenceDate > b.second.secondsSinceReferenceDate;
    }
    // Equal times fall back to catalog order, which keeps the list stable from call to call.
    return a.first < b.first;
  });
  std::vector<int> positions;
  // A negative limit counts as zero.
  for (std::size_t i = 0; i < pairs.size() && static_cast<int>(i) < std::max(0, limit); ++i) {
    positions.push_back(pairs[i].first);
  }
  return positions;
}

std::vector<EmojiSection> EmojiCatalog::browseSections(const LaunchHistory& launches, int limit) const {
  std::vector<EmojiSection> sections;
  // The heading appears only if there is something under it.
  if (auto recent = recentPositions(launches, limit); !recent.empty()) {
    sections.push_back({std::string("Recently Used"), std::move(recent)});
  }
  sections.insert(sections.end(), groups_.begin(), groups_.end());
  return sections;
}

std::map<int, double> EmojiCatalog::recencyWeight(const LaunchHistory& launches, platform::PlistDate now) const {
  std::map<int, double> weights;
  for (const auto& [path, record] : launches.records) {
    if (!path.starts_with(Emoji::pathPrefix) || record.count < 1) continue;
    auto found = index_.find(path.substr(Emoji::pathPrefix.size()));
    if (found == index_.end()) continue;
    // A last use in the future counts as now, so it can't raise the weight above that of a fresh
    // one.
    double days = std::max(0.0, (now.secondsSinceReferenceDate - record.lastUsed.secondsSinceReferenceDate) / 86400.0);
    // Grows with the logarithm of the count and halves every 14 days: 12 uses ending just now
    // weigh ln 13 / 2.5649 = 1, and the same 12 uses two weeks ago weigh 0.5.
    double weight = std::log(static_cast<double>(record.count) + 1) / 2.5649493574615367 * std::exp2(-days / 14.0);
    // Entries for different spellings of one emoji add up.
    if (weight > 0) weights[found->second] += weight;
  }
  return weights;
}

Haystack EmojiCatalog::haystack(int position, int slot) const {
  std::size_t packed = 2 * static_cast<std::size_t>(position) + static_cast<std::size_t>(slot);
  auto begin = static_cast<std::size_t>(offsets_[packed]);
  auto end = static_cast<std::size_t>(offsets_[packed + 1]);
  // 0xFF doesn't say which character it stood for, so a slot containing it can't be unpacked and
  // is folded again from the record's text.
  if (std::any_of(bytes_.begin() + static_cast<std::ptrdiff_t>(begin), bytes_.begin() + static_cast<std::ptrdiff_t>(end),
                  [](std::uint8_t byte) { return byte == 0xFF; })) {
    const auto& record = records_[static_cast<std::size_t>(position)];
    return Haystack(slot == 0 ? record.name : record.englishName);
  }
  std::vector<Character> characters;
  std::vector<bool> starts;
  for (std::size_t i = begin; i < end; ++i) {
    std::uint8_t byte = bytes_[i];
    characters.push_back(byte < 0x80 ? Character(1, static_cast<char>(byte)) : coded_[byte - 0x80u]);
    starts.push_back(wordStarts_[i] != 0);
  }
  return Haystack(std::move(characters), std::move(starts));
}

// Returns at most `limit` hits, best first. Each record is scored on both names and, if the
// keyword lookup named it, starts from a fixed keyword score.
std::vector<EmojiCatalog::Kept> EmojiCatalog::search(std::string_view query, const LaunchHistory& launches,
                                                     platform::PlistDate now, std::size_t limit) const {
  std::vector<Character> folded = Fuzzy::foldQuery(query);
  std::size_t n = folded.size();
  if (n == 0 || limit < 1) return {};
  std::vector<std::uint8_t> queryBytes;
  for (const auto& character : folded) {
    std::uint8_t byte = Haystack::asciiByte(character);
    if (byte == 0xFF) {
      // A query character without a code stays 0xFF. While codes last, no name contains 0xFF, so
      // the mask then rules out every slot; after that, 0xFF in a name may be a different
      // character, which is why such matches are checked again below.
      if (auto code = codes_.find(character); code != codes_.end()) byte = code->second;
    }
    queryBytes.push_back(byte);
  }
  std::uint32_t queryMask = byteMask(queryBytes);
  bool allCoded = std::find(queryBytes.begin(), queryBytes.end(), 0xFF) == queryBytes.end();
  auto weights = recencyWeight(launches, now);
  // A keyword hit is worth 22 per query character, so 66 for three. A name match replaces it only
  // when it scores at least as much.
  const std::int64_t keywordScore = 22 * static_cast<std::int64_t>(n);
  std::set<int> keywordHits;
  if (keywords_) {
    for (const auto& text : keywords_(std::string(query))) {
      // Keyword results that aren't in the catalog are ignored, and several spellings of one emoji
      // collapse into one position.
      if (auto found = index_.find(text); found != index_.end()) keywordHits.insert(found->second);
    }
  }
  Fuzzy::Workspace workspace;
  std::vector<Kept> kept;
  kept.reserve(limit + 1);
  std::vector<std::int64_t> longScratch;
  std::vector<std::uint8_t> longStarts;

  for (std::size_t p = 0; p < records_.size(); ++p) {
    bool decided = keywordHits.contains(static_cast<int>(p));
    std::int64_t best = decided ? keywordScore : 0;
    bool byName = false;
    for (std::size_t s = 2 * p; s <= 2 * p + 1; ++s) {
      if ((masks_[s] & queryMask) != queryMask) continue;
      auto begin = static_cast<std::size_t>(offsets_[s]);
      std::size_t length = static_cast<std::size_t>(offsets_[s + 1]) - begin;
      if (length < n) continue;
      std::span<const std::uint8_t> slotBytes(bytes_.data() + begin, length);
      std::optional<std::int64_t> score;
      // Names of up to 64 characters use the stack, avoiding an allocation per slot; the matcher
      // is given scratch space of twice the length.
      if (length <= 64) {
        std::int64_t scratch[128];
        bool starts[64];
        for (std::size_t i = 0; i < length; ++i) starts[i] = wordStarts_[begin + i] != 0;
        score = Fuzzy::matchBytes(std::span(scratch, 2 * length), length, queryBytes, slotBytes,
                                  std::span<const bool>(starts, length));
      } else {
        longScratch.assign(2 * length, 0);
        // A std::vector<bool> packs its bits and can't be viewed as a span of bool, so a plain
        // array is used.
        std::unique_ptr<bool[]> starts(new bool[length]);
        for (std::size_t i = 0; i < length; ++i) starts[i] = wordStarts_[begin + i] != 0;
        score = Fuzzy::matchBytes(longScratch, length, queryBytes, slotBytes, std::span<const bool>(starts.get(), length));
        longScratch.clear();
        longScratch.shrink_to_fit();
      }
      if (!score) continue;
      if (!allCoded) {
        // The real characters decide here, and their score replaces the one from bytes.
        auto match = Fuzzy::match(folded, haystack(static_cast<int>(p), static_cast<int>(s - 2 * p)), workspace);
        if (!match.matched()) continue;
        score = match.score;
      }
      // On equal scores the name wins over the keyword, which sets byName and helps in the
      // ordering below.
      if (!decided || *score >= best) {
        best = *score;
        byName = true;
      }
      decided = true;
    }
    if (!decided) continue;
    double weight = 0;
    if (auto found = weights.find(static_cast<int>(p)); found != weights.end()) weight = found->second;
    // Recent use adds at most 8 points: a weight of 0.5 gives 4, while 1 and anything above give
    // 8. The full weight still settles ties.
    std::int64_t bonus = std::min<std::int64_t>(8, static_cast<std::int64_t>(std::round(weight * 8)));
    // The length is that of the first name, even when the English name matched.
    Kept hit{static_cast<int>(p), best + bonus, byName, weight,
             static_cast<std::int64_t>(offsets_[2 * p + 1] - offsets_[2 * p])};
    // Insertion from the back keeps the list sorted by score, then name matches before keyword
    // ones, then weight, then the shorter name. A complete tie doesn't move ahead, so catalog
    // order holds.
    std::size_t place = kept.size();
    while (place > 0) {
      const Kept& e = kept[place - 1];
      bool before = hit.score > e.score || (hit.score == e.score && hit.byName && !e.byName) ||
                    (hit.score == e.score && hit.byName == e.byName && hit.weight > e.weight) ||
                    (hit.score == e.score && hit.byName == e.byName && hit.weight == e.weight && hit.length < e.length);
      if (!before) break;
      --place;
    }
    // The list is full and everything in it ranks at least as high. Otherwise it may grow by one
    // until pop_back drops the last, hence the reserve of limit + 1.
    if (place >= limit) continue;
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(place), hit);
    if (kept.size() > limit) kept.pop_back();
  }
  return kept;
}

std::vector<EmojiSection> EmojiCatalog::searchSections(std::string_view query, const LaunchHistory& launches,
                                                       platform::PlistDate now) const {
  auto hits = search(query, launches, now, searchLimit);
  if (hits.empty()) return {};
  // Hits form one section without a title, so EmojiGrid gives it no heading line.
  EmojiSection section{std::nullopt, {}};
  for (const auto& hit : hits) section.positions.push_back(hit.position);
  return {section};
}

}  // namespace kivo
