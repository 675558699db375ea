#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/search/LaunchHistory.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

struct AppEntry;

// One row of the most-opened list.
struct UsageTopItem {
  static constexpr std::size_t limit = 5;

  std::string path;
  std::string name;
  std::int64_t count = 0;

  // The most-opened paths of the launch history, named after the catalogue's entries; an app
  // that is no longer in the catalogue is skipped.
  static std::vector<UsageTopItem> mostUsed(const std::unordered_map<std::string, LaunchRecord>& records,
                                            std::span<const AppEntry> entries);

  platform::PlistDictionary dictionary() const;
  static std::optional<UsageTopItem> fromDictionary(const platform::PlistValue& value);

  friend bool operator==(const UsageTopItem&, const UsageTopItem&) = default;
};

}  // namespace kivo
