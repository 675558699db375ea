#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/search/JSONLogFile.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// How often a key was opened and when last.
struct LaunchRecord {
  std::int64_t count = 0;
  platform::PlistDate lastUsed;

  // ln(count + 1) / ln 13 × 2^(−days / 14): 1 for twelve launches just now, halving every
  // fourteen days without use; 0 below one launch. Dates in the future count as now.
  double weight(platform::PlistDate now) const;
  // Kept by pruning: last used less than 180 days ago and less than a day in the future.
  bool isRecent(platform::PlistDate now) const;

  nlohmann::json toJson() const;
  static std::optional<LaunchRecord> fromJson(const nlohmann::json& json);

  friend bool operator==(const LaunchRecord&, const LaunchRecord&) = default;
};

// Fractional days from `from` to `now`; negative when `from` is in the future.
double daysSince(platform::PlistDate from, platform::PlistDate now);

struct WeighedKey {
  std::string key;
  double weight = 0;
  platform::PlistDate lastUsed;

  // The heaviest-first order: greater weight, then later use, then the key in ascending order
  // of its canonically composed scalars.
  static bool heavierFirst(const WeighedKey& a, const WeighedKey& b);
};

// Sorts heaviest first (stable).
void sortHeaviestFirst(std::vector<WeighedKey>& keys);

// The frecency memory of opened keys (app paths, editor paths). Keys are opaque texts.
struct LaunchHistory {
  static constexpr std::size_t maximumRecords = 500;

  std::unordered_map<std::string, LaunchRecord> records;

  static LaunchHistory empty() { return {}; }

  // One more launch of the key at `date` (the date replaces any later one). A count at the
  // int64 limit stays there rather than wrap.
  void record(const std::string& key, platform::PlistDate date);
  double weight(const std::string& key, platform::PlistDate now) const;
  // Drops records that are not recent, then keeps the 500 heaviest.
  void prune(platform::PlistDate now);

  nlohmann::json toJson() const;
  static std::optional<LaunchHistory> fromJson(const nlohmann::json& json);

  friend bool operator==(const LaunchHistory&, const LaunchHistory&) = default;
};

// "launches.json", and a second one, "editors.json", for the editors chosen from a row.
class LaunchHistoryStore final {
 public:
  static constexpr const char* fileName = "launches.json";
  static constexpr const char* editorsFileName = "editors.json";

  explicit LaunchHistoryStore(std::filesystem::path url, platform::FileManager& files = platform::defaultFileManager())
      : store_(std::move(url), files) {}

  LaunchHistory load(platform::PlistDate now);
  // Answers whether the history is on disk; a failure is logged by the store.
  [[nodiscard]] platform::FileResult<void> save(LaunchHistory history, platform::PlistDate now);
  JSONLogFile<LaunchHistory> file() const { return store_.file(); }

 private:
  JSONLogStore<LaunchHistory> store_;
};

// Shared by the logs whose records use the launch-record form.
namespace RecordMaps {
nlohmann::json toJson(const std::unordered_map<std::string, LaunchRecord>& records);
std::optional<std::unordered_map<std::string, LaunchRecord>> fromJson(const nlohmann::json& json);
}  // namespace RecordMaps

}  // namespace kivo
