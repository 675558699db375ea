#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/search/JSONLogFile.h"
#include "core/search/LaunchHistory.h"

namespace kivo {

// For each typed text, the keys the user opened after typing exactly it.
struct AbbreviationHabits {
  static constexpr std::size_t keysPerText = 3;
  static constexpr std::size_t maximumTexts = 500;

  using KeyMap = std::unordered_map<std::string, LaunchRecord>;
  std::unordered_map<std::string, KeyMap> texts;

  static AbbreviationHabits empty() { return {}; }

  // Counts one use of the key for the text; a fourth key evicts the lightest other one.
  void record(const std::string& key, const std::string& text, platform::PlistDate date);
  // The text's recent keys, heaviest first.
  std::vector<std::string> keys(const std::string& text, platform::PlistDate now) const;
  // Removes the key from every text; whether anything changed.
  bool forget(const std::string& key);
  // Drops records that are not recent and texts left empty, then keeps the 500 heaviest texts.
  void prune(platform::PlistDate now);

  nlohmann::json toJson() const;
  static std::optional<AbbreviationHabits> fromJson(const nlohmann::json& json);

  friend bool operator==(const AbbreviationHabits&, const AbbreviationHabits&) = default;
};

class AbbreviationHabitsStore final {
 public:
  static constexpr const char* fileName = "abbreviations.json";

  explicit AbbreviationHabitsStore(std::filesystem::path url,
                                   platform::FileManager& files = platform::defaultFileManager())
      : store_(std::move(url), files) {}

  AbbreviationHabits load(platform::PlistDate now);
  // Answers whether the habits are on disk; a failure is logged by the store.
  [[nodiscard]] platform::FileResult<void> save(AbbreviationHabits habits, platform::PlistDate now);
  JSONLogFile<AbbreviationHabits> file() const { return store_.file(); }

 private:
  JSONLogStore<AbbreviationHabits> store_;
};

}  // namespace kivo
