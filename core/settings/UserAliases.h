#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/AppPreferences.h"

namespace kivo {

// The apps the user gave each alias in the app-search settings, by trimmed, lowercased alias.
struct UserAliases {
  std::map<std::string, std::vector<std::string>, std::less<>> paths;

  UserAliases() = default;
  // Enabled apps with a non-blank alias; several apps may share one.
  explicit UserAliases(const std::map<std::string, AppPreference, std::less<>>& preferences);

  // The apps of exactly this alias (trimmed and lowercased first); none when there are none.
  std::optional<std::vector<std::string>> lookup(std::string_view text) const;

  friend bool operator==(const UserAliases&, const UserAliases&) = default;
};

}  // namespace kivo
