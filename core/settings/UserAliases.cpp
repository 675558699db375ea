/*
 * Indexes the enabled apps by alias. Building and lookup both pass through aliasKey, so the two
 * sides must keep normalising alike or matches are lost.
 */
#include "core/settings/UserAliases.h"

#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

std::string aliasKey(std::string_view text) {
  return platform::TextServices::lowercased(platform::TextServices::trimmingWhitespace(text));
}

}  // namespace

UserAliases::UserAliases(const std::map<std::string, AppPreference, std::less<>>& preferences) {
  for (const auto& [path, preference] : preferences) {
    if (!preference.isEnabled) continue;
    std::string key = aliasKey(preference.alias);
    if (key.empty()) continue;
    // The preferences are walked in path order, so apps sharing an alias are listed by ascending
    // path.
    paths[key].push_back(path);
  }
}

std::optional<std::vector<std::string>> UserAliases::lookup(std::string_view text) const {
  if (paths.empty()) return std::nullopt;
  auto found = paths.find(aliasKey(text));
  if (found == paths.end()) return std::nullopt;
  return found->second;
}

}  // namespace kivo
