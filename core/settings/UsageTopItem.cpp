/*
 * Ranks the paths of the launch history and gives each a display name, from a matching catalogue
 * entry or else from the path itself. The rows cross the bridge as dictionaries, and reading one
 * back needs all three keys with the right types.
 */
#include "core/settings/UsageTopItem.h"

#include <algorithm>

#include "core/search/AppEntry.h"

namespace kivo {
namespace {

// The openings whose entries name a most-opened path.
bool namesPath(const Opening& opens) {
  // Of the entries that open settings, only the one for the general destination may lend its name
  // to a path.
  if (const auto* settings = opens.as<Opening::Settings>()) {
    return settings->destination == SettingsDestination::general;
  }
  return opens.is<Opening::Path>() || opens.is<Opening::SystemSettings>() || opens.is<Opening::Bookmark>() ||
         opens.is<Opening::Emoji>() || opens.is<Opening::AppleShortcut>();
}

}  // namespace

std::vector<UsageTopItem> UsageTopItem::mostUsed(const std::unordered_map<std::string, LaunchRecord>& records,
                                                 std::span<const AppEntry> entries) {
  std::vector<std::pair<std::string, LaunchRecord>> paths;
  for (const auto& [key, record] : records) {
    // Only keys that start with a slash are ranked; other history keys never become rows.
    if (key.starts_with('/')) paths.emplace_back(key, record);
  }
  // Higher counts come first, then the more recent use, then the path. Keys are unique, so the
  // last step settles every tie and the result does not depend on the order of the unordered map.
  std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
    if (a.second.count != b.second.count) return a.second.count > b.second.count;
    if (a.second.lastUsed.secondsSinceReferenceDate != b.second.lastUsed.secondsSinceReferenceDate) {
      return a.second.lastUsed.secondsSinceReferenceDate > b.second.lastUsed.secondsSinceReferenceDate;
    }
    return a.first < b.first;
  });
  std::vector<UsageTopItem> items;
  for (const auto& [key, record] : paths) {
    // The limit is tested against rows made, not paths visited, because skipped apps take no row:
    // if one of the first five paths is skipped, the sixth can still get in.
    if (items.size() >= limit) break;
    auto found = std::ranges::find_if(entries, [&](const AppEntry& entry) {
      return entry.path == key && namesPath(entry.opens);
    });
    if (found != entries.end()) {
      items.push_back({key, found->name, record.count});
      continue;
    }
    std::string name = AppEntry::lastPathComponent(key);
    if (name.ends_with(".app")) continue;  // an app no longer in the catalogue
    items.push_back({key, std::move(name), record.count});
  }
  return items;
}

platform::PlistDictionary UsageTopItem::dictionary() const {
  return {{"path", path}, {"name", name}, {"count", count}};
}

std::optional<UsageTopItem> UsageTopItem::fromDictionary(const platform::PlistValue& value) {
  const auto* path = value.find("path");
  const auto* name = value.find("name");
  const auto* count = value.find("count");
  if (path == nullptr || path->string() == nullptr || name == nullptr || name->string() == nullptr ||
      count == nullptr || count->integer() == nullptr) {
    return std::nullopt;
  }
  return UsageTopItem{*path->string(), *name->string(), *count->integer()};
}

}  // namespace kivo
