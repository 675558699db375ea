#include "core/clipboard/ClipboardHistorySettings.h"

#include "core/clipboard/ClipboardHistory.h"

namespace kivo {

ClipboardHistorySettings::ClipboardHistorySettings()
    : ClipboardHistorySettings({}, ClipboardHistory::defaultIgnoredApps(), "") {}

ClipboardHistorySettings::ClipboardHistorySettings(std::map<ClipGroup, ClipLifetime> lifetimes,
                                                   std::vector<std::string> ignoredApps, std::string alias)
    : lifetimes(std::move(lifetimes)), ignoredApps(std::move(ignoredApps)), alias(std::move(alias)) {
  for (auto group : allClipGroups) {
    this->lifetimes.try_emplace(group, ClipboardHistory::defaultLifetime);
  }
}

ClipLifetime ClipboardHistorySettings::lifetime(ClipGroup group) const {
  auto found = lifetimes.find(group);
  return found == lifetimes.end() ? ClipboardHistory::defaultLifetime : found->second;
}

ClipboardHistorySettings ClipboardHistorySettings::load(const platform::UserDefaults& defaults) {
  std::map<ClipGroup, ClipLifetime> lifetimes;
  for (auto group : allClipGroups) {
    lifetimes[group] = ClipboardHistory::lifetime(defaults, group);
  }
  return ClipboardHistorySettings(std::move(lifetimes), ClipboardHistory::ignoredApps(defaults),
                                  ClipboardHistory::alias(defaults).value_or(""));
}

bool ClipboardHistorySettings::saveIfChanged(const std::optional<ClipboardHistorySettings>& settings,
                                             platform::UserDefaults& defaults) {
  if (!settings || *settings == load(defaults)) {
    return false;
  }
  for (const auto& [group, lifetime] : settings->lifetimes) {
    ClipboardHistory::setLifetime(defaults, group, lifetime);
  }
  ClipboardHistory::setIgnoredApps(defaults, settings->ignoredApps);
  ClipboardHistory::setAlias(defaults, settings->alias);
  return true;
}

platform::PlistValue ClipboardHistorySettings::dictionary() const {
  platform::PlistDictionary days;
  for (auto group : allClipGroups) {
    days[std::to_string(rawValue(group))] = rawValue(lifetime(group));
  }
  platform::PlistDictionary result;
  result["lifetimes"] = std::move(days);
  result["ignoredApps"] = platform::PlistArray(ignoredApps.begin(), ignoredApps.end());
  result["alias"] = alias;
  return result;
}

std::optional<ClipboardHistorySettings> ClipboardHistorySettings::fromDictionary(const platform::PlistValue& value) {
  const platform::PlistValue* lifetimesValue = value.find("lifetimes");
  const platform::PlistValue* appsValue = value.find("ignoredApps");
  const platform::PlistValue* aliasValue = value.find("alias");
  if (lifetimesValue == nullptr || lifetimesValue->dictionary() == nullptr || appsValue == nullptr ||
      appsValue->array() == nullptr || aliasValue == nullptr || aliasValue->string() == nullptr) {
    return std::nullopt;
  }
  const auto& days = *lifetimesValue->dictionary();
  for (const auto& [key, count] : days) {
    if (count.integer() == nullptr) {
      return std::nullopt;  // the map is from texts to integers throughout
    }
  }
  std::map<ClipGroup, ClipLifetime> lifetimes;
  for (auto group : allClipGroups) {
    auto found = days.find(std::to_string(rawValue(group)));
    if (found == days.end()) {
      return std::nullopt;
    }
    lifetimes[group] = ClipboardHistory::lifetimeFromDays(*found->second.integer());
  }
  std::vector<std::string> apps;
  for (const auto& app : *appsValue->array()) {
    if (app.string() == nullptr) {
      return std::nullopt;
    }
    apps.push_back(*app.string());
  }
  return ClipboardHistorySettings(std::move(lifetimes), std::move(apps), *aliasValue->string());
}

}  // namespace kivo
