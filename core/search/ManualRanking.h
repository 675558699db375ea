#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <map>

#include <nlohmann/json.hpp>

#include "core/search/JSONLogFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

struct AbbreviationHabits;

// The user's higher and lower marks on results, by key.
struct ManualRanking {
  enum class Direction { higher, lower };

  struct Mark {
    Direction direction = Direction::higher;
    platform::PlistDate set;
    friend bool operator==(const Mark&, const Mark&) = default;
  };

  static constexpr std::size_t maximumMarks = 500;

  std::map<std::string, Mark, std::less<>> marks;

  static ManualRanking empty() { return {}; }

  std::optional<Direction> direction(std::string_view key) const;
  // Marks the key (or clears its mark when the direction is none), then prunes. Marking a key
  // lower makes the habits forget it: answers whether they changed.
  bool set(std::optional<Direction> direction, const std::string& key, platform::PlistDate date,
           AbbreviationHabits& habits);
  void set(std::optional<Direction> direction, const std::string& key, platform::PlistDate date);
  // Keeps the 500 latest marks; the date is not used (marks do not expire).
  void prune(platform::PlistDate date = {});

  nlohmann::json toJson() const;
  static std::optional<ManualRanking> fromJson(const nlohmann::json& json);

  friend bool operator==(const ManualRanking&, const ManualRanking&) = default;
};

std::string_view rawValue(ManualRanking::Direction direction);
std::optional<ManualRanking::Direction> directionFromRawValue(std::string_view text);

// "ranking.json". Reads the time from its clock.
class ManualRankingStore final {
 public:
  static constexpr const char* fileName = "ranking.json";

  explicit ManualRankingStore(std::filesystem::path url, const platform::Clock& clock = platform::systemClock(),
                              platform::FileManager& files = platform::defaultFileManager())
      : store_(std::move(url), files), clock_(clock) {}

  ManualRanking load();
  // Answers whether the marks are on disk; a failure is logged by the store.
  [[nodiscard]] platform::FileResult<void> save(ManualRanking ranking);
  JSONLogFile<ManualRanking> file() const { return store_.file(); }

 private:
  JSONLogStore<ManualRanking> store_;
  const platform::Clock& clock_;
};

}  // namespace kivo
