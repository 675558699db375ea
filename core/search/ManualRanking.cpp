/*
 * Keeps dated higher and lower marks by key and converts them to and from JSON. Setting or
 * clearing a mark ends in a prune to the 500 latest, and the store prunes again on load and save,
 * so an oversized file is cut down as well. One invalid mark makes the whole ranking fail to
 * decode.
 */
#include "core/search/ManualRanking.h"

#include <algorithm>
#include <vector>

#include "core/search/AbbreviationHabits.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/TextServices.h"

namespace kivo {

// These words are the file format: with other words, stored rankings would no longer decode and
// the store would move them aside.
std::string_view rawValue(ManualRanking::Direction direction) {
  return direction == ManualRanking::Direction::higher ? "higher" : "lower";
}

std::optional<ManualRanking::Direction> directionFromRawValue(std::string_view text) {
  if (text == "higher") return ManualRanking::Direction::higher;
  if (text == "lower") return ManualRanking::Direction::lower;
  return std::nullopt;
}

std::optional<ManualRanking::Direction> ManualRanking::direction(std::string_view key) const {
  auto found = marks.find(key);
  if (found == marks.end()) return std::nullopt;
  return found->second.direction;
}

void ManualRanking::set(std::optional<Direction> direction, const std::string& key, platform::PlistDate date) {
  if (direction) {
    // Marking a key again also renews its date, which makes it outlast older marks when pruning.
    marks.insert_or_assign(key, Mark{*direction, date});
  } else {
    marks.erase(key);
  }
  // A 501st mark pushes out the earliest one, which is the new mark itself if `date` lies before
  // all the others.
  prune(date);
}

bool ManualRanking::set(std::optional<Direction> direction, const std::string& key, platform::PlistDate date,
                        AbbreviationHabits& habits) {
  set(direction, key, date);
  // False for a cleared mark too, as an empty optional equals no direction.
  if (direction == Direction::lower) {
    return habits.forget(key);
  }
  return false;
}

void ManualRanking::prune(platform::PlistDate) {
  if (marks.size() <= maximumMarks) {
    return;
  }
  // Holds the composed key so that it is computed once per mark and not in each comparison.
  struct Entry {
    std::string key;
    std::string composed;
    double set;
  };
  std::vector<Entry> entries;
  entries.reserve(marks.size());
  for (const auto& [key, mark] : marks) {
    entries.push_back({key, platform::TextServices::nfc(key), mark.set.secondsSinceReferenceDate});
  }
  // Latest first, so the tail is what goes. Among marks of equal date, the keys that sort last are
  // dropped first.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.set != b.set) return a.set > b.set;
    return a.composed < b.composed;
  });
  for (std::size_t index = maximumMarks; index < entries.size(); ++index) {
    marks.erase(entries[index].key);
  }
}

nlohmann::json ManualRanking::toJson() const {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, mark] : marks) {
    object[key] = {{"direction", std::string(rawValue(mark.direction))}, {"set", platform::Json::date(mark.set)}};
  }
  return {{"marks", object}};
}

std::optional<ManualRanking> ManualRanking::fromJson(const nlohmann::json& json) {
  const auto* member = platform::Json::member(json, "marks");
  if (member == nullptr || !member->is_object()) return std::nullopt;
  ManualRanking ranking;
  for (const auto& [key, value] : member->items()) {
    const auto* direction = platform::Json::member(value, "direction");
    const auto* set = platform::Json::member(value, "set");
    if (direction == nullptr || set == nullptr) return std::nullopt;
    auto text = platform::Json::string(*direction);
    // A value that is not a string and an unknown word both end up as none here.
    auto parsed = text ? directionFromRawValue(*text) : std::nullopt;
    auto date = platform::Json::date(*set);
    if (!parsed || !date) return std::nullopt;
    ranking.marks.emplace(key, Mark{*parsed, *date});
  }
  return ranking;
}

ManualRanking ManualRankingStore::load() {
  auto now = clock_.now();
  return store_.load(ManualRanking::empty(), [now](ManualRanking& ranking) { ranking.prune(now); });
}

platform::FileResult<void> ManualRankingStore::save(ManualRanking ranking) {
  auto now = clock_.now();
  return store_.save(std::move(ranking), [now](ManualRanking& ranking) { ranking.prune(now); });
}

}  // namespace kivo
