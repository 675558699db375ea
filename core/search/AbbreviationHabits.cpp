/*
 * Remembers which keys were opened after each typed text and ranks them by weight. Recording
 * limits the keys of one text at once, but the number of texts is limited only by prune, which the
 * store passes along with each load and save. Between those calls the map can therefore hold stale
 * records and more texts than the maximum.
 */
#include "core/search/AbbreviationHabits.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/Json.h"

namespace kivo {

void AbbreviationHabits::record(const std::string& key, const std::string& text, platform::PlistDate date) {
  KeyMap& keyMap = texts[text];
  LaunchRecord& entry = keyMap[key];
  // The count stops at the largest value, as overflowing a signed integer is undefined behaviour.
  if (entry.count < std::numeric_limits<std::int64_t>::max()) {
    ++entry.count;
  }
  entry.lastUsed = date;
  if (keyMap.size() <= keysPerText) {
    return;
  }
  // Exactly one other key goes, the lightest, so the key just used always stays.
  std::vector<WeighedKey> others;
  // The others are weighed as of this use's date, and the new key is left out; otherwise a key
  // with a count of 1 could be evicted at once and never gain weight.
  for (const auto& [other, record] : keyMap) {
    if (other != key) {
      others.push_back({other, record.weight(date), record.lastUsed});
    }
  }
  sortHeaviestFirst(others);
  keyMap.erase(others.back().key);
}

// Stale records are skipped here but stay stored until the next prune, so reading changes nothing.
std::vector<std::string> AbbreviationHabits::keys(const std::string& text, platform::PlistDate now) const {
  auto found = texts.find(text);
  if (found == texts.end()) {
    return {};
  }
  std::vector<WeighedKey> weighed;
  for (const auto& [key, record] : found->second) {
    if (record.isRecent(now)) {
      weighed.push_back({key, record.weight(now), record.lastUsed});
    }
  }
  sortHeaviestFirst(weighed);
  std::vector<std::string> result;
  result.reserve(weighed.size());
  for (auto& entry : weighed) {
    result.push_back(std::move(entry.key));
  }
  return result;
}

bool AbbreviationHabits::forget(const std::string& key) {
  // Checking first leaves the map untouched when the key is unknown, so a false result means that
  // nothing needs saving.
  bool held = std::ranges::any_of(texts, [&](const auto& entry) { return entry.second.contains(key); });
  if (!held) {
    return false;
  }
  for (auto& [text, keyMap] : texts) {
    keyMap.erase(key);
  }
  std::erase_if(texts, [](const auto& entry) { return entry.second.empty(); });
  return true;
}

// Stale records go first, so texts that held nothing else don't take up places under the maximum.
// The remaining texts are ranked by their heaviest record and their latest use, not by a sum:
// records weighing 5 and 3 rank their text at 5.
void AbbreviationHabits::prune(platform::PlistDate now) {
  for (auto& [text, keyMap] : texts) {
    std::erase_if(keyMap, [now](const auto& entry) { return !entry.second.isRecent(now); });
  }
  std::erase_if(texts, [](const auto& entry) { return entry.second.empty(); });
  if (texts.size() <= maximumTexts) {
    return;
  }
  std::vector<WeighedKey> weighed;
  weighed.reserve(texts.size());
  for (const auto& [text, keyMap] : texts) {
    // The key field holds the typed text here. Starting at minus infinity lets the first record's
    // date replace it.
    WeighedKey entry{text, 0, {-std::numeric_limits<double>::infinity()}};
    bool first = true;
    for (const auto& [key, record] : keyMap) {
      double weight = record.weight(now);
      entry.weight = first ? weight : std::max(entry.weight, weight);
      entry.lastUsed.secondsSinceReferenceDate =
          std::max(entry.lastUsed.secondsSinceReferenceDate, record.lastUsed.secondsSinceReferenceDate);
      first = false;
    }
    weighed.push_back(std::move(entry));
  }
  sortHeaviestFirst(weighed);
  for (std::size_t index = maximumTexts; index < weighed.size(); ++index) {
    texts.erase(weighed[index].key);
  }
}

nlohmann::json AbbreviationHabits::toJson() const {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [text, keyMap] : texts) {
    object[text] = RecordMaps::toJson(keyMap);
  }
  return {{"texts", object}};
}

// One unreadable key map rejects the whole value, so habits are never restored in part.
std::optional<AbbreviationHabits> AbbreviationHabits::fromJson(const nlohmann::json& json) {
  const auto* member = platform::Json::member(json, "texts");
  if (member == nullptr || !member->is_object()) return std::nullopt;
  AbbreviationHabits habits;
  for (const auto& [text, value] : member->items()) {
    auto keyMap = RecordMaps::fromJson(value);
    if (!keyMap) return std::nullopt;
    habits.texts.emplace(text, std::move(*keyMap));
  }
  return habits;
}

AbbreviationHabits AbbreviationHabitsStore::load(platform::PlistDate now) {
  return store_.load(AbbreviationHabits::empty(), [now](AbbreviationHabits& habits) { habits.prune(now); });
}

// The habits are taken by value, so pruning for the file doesn't alter an object that the caller
// passed as a copy.
platform::FileResult<void> AbbreviationHabitsStore::save(AbbreviationHabits habits, platform::PlistDate now) {
  return store_.save(std::move(habits), [now](AbbreviationHabits& habits) { habits.prune(now); });
}

}  // namespace kivo
