/*
 * Scores keys by how often and how lately they were launched, and converts the records to and from
 * JSON. Only a count and a date are stored; the weight is worked out from them at the caller's
 * `now`, so nothing has to be rewritten as time passes. Pruning drops records by age first and by
 * weight second, and the store runs it on each load and save.
 */
#include "core/search/LaunchHistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/Json.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

constexpr double secondsPerDay = 86400;
constexpr double logarithmOf13 = 2.5649493574615367;

}  // namespace

double daysSince(platform::PlistDate from, platform::PlistDate now) {
  return (now.secondsSinceReferenceDate - from.secondsSinceReferenceDate) / secondsPerDay;
}

double LaunchRecord::weight(platform::PlistDate now) const {
  // Decoding takes any integer as a count, and the logarithm below would be infinite at −1 and not
  // a number under that.
  if (count < 1) {
    return 0;
  }
  double days = daysSince(lastUsed, now);
  // Keeps the weight a finite number even for odd dates; a weight that is not a number would break
  // the ordering that the sort relies on.
  double elapsed = std::isnan(days) ? 0 : std::max(0.0, days);
  // Twelve launches, last used 28 days ago, give 1 × 2^−2 = 0.25, slightly less than one launch
  // just now (0.693 / 2.565 ≈ 0.27).
  return std::log(static_cast<double>(count) + 1) / logarithmOf13 * std::exp2(-elapsed / 14);
}

bool LaunchRecord::isRecent(platform::PlistDate now) const {
  double days = daysSince(lastUsed, now);
  // Both bounds are exclusive. A difference that is not a number fails them too, so pruning drops
  // such a record before sorting.
  return days > -1 && days < 180;
}

nlohmann::json LaunchRecord::toJson() const {
  return {{"count", count}, {"lastUsed", platform::Json::date(lastUsed)}};
}

std::optional<LaunchRecord> LaunchRecord::fromJson(const nlohmann::json& json) {
  const auto* count = platform::Json::member(json, "count");
  const auto* lastUsed = platform::Json::member(json, "lastUsed");
  if (count == nullptr || lastUsed == nullptr) return std::nullopt;
  auto countValue = platform::Json::integer(*count);
  auto date = platform::Json::date(*lastUsed);
  if (!countValue || !date) return std::nullopt;
  return LaunchRecord{*countValue, *date};
}

// The tie-breaks make the order independent of the hash map's iteration order, except between
// canonically equivalent keys that tie on weight and date.
bool WeighedKey::heavierFirst(const WeighedKey& a, const WeighedKey& b) {
  if (a.weight != b.weight) {
    return a.weight > b.weight;
  }
  if (a.lastUsed.secondsSinceReferenceDate != b.lastUsed.secondsSinceReferenceDate) {
    return a.lastUsed.secondsSinceReferenceDate > b.lastUsed.secondsSinceReferenceDate;
  }
  // UTF-8 byte order is scalar order.
  return platform::TextServices::nfc(a.key) < platform::TextServices::nfc(b.key);
}

void sortHeaviestFirst(std::vector<WeighedKey>& keys) {
  std::stable_sort(keys.begin(), keys.end(), WeighedKey::heavierFirst);
}

void LaunchHistory::record(const std::string& key, platform::PlistDate date) {
  // A new key starts here with a count of 0, so its first launch makes it 1.
  LaunchRecord& entry = records[key];
  if (entry.count < std::numeric_limits<std::int64_t>::max()) {
    ++entry.count;
  }
  entry.lastUsed = date;
}

double LaunchHistory::weight(const std::string& key, platform::PlistDate now) const {
  auto found = records.find(key);
  return found == records.end() ? 0 : found->second.weight(now);
}

void LaunchHistory::prune(platform::PlistDate now) {
  std::erase_if(records, [now](const auto& entry) { return !entry.second.isRecent(now); });
  if (records.size() <= maximumRecords) {
    return;
  }
  std::vector<WeighedKey> keys;
  keys.reserve(records.size());
  for (const auto& [key, record] : records) {
    keys.push_back({key, record.weight(now), record.lastUsed});
  }
  sortHeaviestFirst(keys);
  // With 503 recent records, the ones at 500, 501 and 502, the lightest three, go.
  for (std::size_t index = maximumRecords; index < keys.size(); ++index) {
    records.erase(keys[index].key);
  }
}

namespace RecordMaps {

nlohmann::json toJson(const std::unordered_map<std::string, LaunchRecord>& records) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, record] : records) {
    object[key] = record.toJson();
  }
  return object;
}

std::optional<std::unordered_map<std::string, LaunchRecord>> fromJson(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  std::unordered_map<std::string, LaunchRecord> records;
  for (const auto& [key, value] : json.items()) {
    auto record = LaunchRecord::fromJson(value);
    // One bad record rejects the whole map; the store then takes the file as undecodable and moves
    // it aside.
    if (!record) return std::nullopt;
    records.emplace(key, *record);
  }
  return records;
}

}  // namespace RecordMaps

nlohmann::json LaunchHistory::toJson() const { return {{"records", RecordMaps::toJson(records)}}; }

std::optional<LaunchHistory> LaunchHistory::fromJson(const nlohmann::json& json) {
  const auto* member = platform::Json::member(json, "records");
  if (member == nullptr) return std::nullopt;
  auto records = RecordMaps::fromJson(*member);
  if (!records) return std::nullopt;
  return LaunchHistory{std::move(*records)};
}

LaunchHistory LaunchHistoryStore::load(platform::PlistDate now) {
  return store_.load(LaunchHistory::empty(), [now](LaunchHistory& history) { history.prune(now); });
}

// Prunes only the copy passed in; the caller's own history keeps what was dropped.
platform::FileResult<void> LaunchHistoryStore::save(LaunchHistory history, platform::PlistDate now) {
  return store_.save(std::move(history), [now](LaunchHistory& history) { history.prune(now); });
}

}  // namespace kivo
