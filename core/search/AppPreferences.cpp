/*
 * Keeps per-app choices in a map by path and converts them to and from the property list held in
 * the user defaults. Loading runs through fromPropertyList and the constructor, saving through
 * propertyList; set changes just the object in memory until save is called.
 */
#include "core/search/AppPreferences.h"

namespace kivo {

AppPreferences::AppPreferences(std::map<std::string, AppPreference, std::less<>> stored)
    : stored_(std::move(stored)) {
  // Together with set, this keeps default entries out of the map, so isEmpty and equality reflect
  // real choices alone.
  std::erase_if(stored_, [](const auto& entry) { return entry.second.isDefault(); });
}

AppPreference AppPreferences::preference(std::string_view path) const {
  // The map's transparent comparison accepts the string view without building a string. An unknown
  // path reads as enabled with no alias.
  auto found = stored_.find(path);
  return found == stored_.end() ? AppPreference{} : found->second;
}

void AppPreferences::set(AppPreference preference, const std::string& path) {
  if (preference.isDefault()) {
    stored_.erase(path);
  } else {
    stored_.insert_or_assign(path, std::move(preference));
  }
}

std::vector<std::string> AppPreferences::paths() const {
  std::vector<std::string> result;
  result.reserve(stored_.size());
  for (const auto& [path, preference] : stored_) result.push_back(path);
  return result;
}

platform::PlistDictionary AppPreferences::propertyList() const {
  platform::PlistDictionary result;
  for (const auto& [path, preference] : stored_) {
    // Both keys are written even when one holds its default value, such as an alias on an app that
    // is still enabled.
    result.emplace(path, platform::PlistDictionary{{"enabled", preference.isEnabled}, {"alias", preference.alias}});
  }
  return result;
}

AppPreferences AppPreferences::fromPropertyList(const platform::PlistValue* value) {
  if (value == nullptr || value->dictionary() == nullptr) {
    return {};
  }
  std::map<std::string, AppPreference, std::less<>> stored;
  for (const auto& [path, entry] : *value->dictionary()) {
    if (entry.dictionary() == nullptr) continue;
    AppPreference preference;
    // Without the key, the app stays on.
    if (const auto* enabled = entry.find("enabled")) {
      // A number object of any kind holds a Boolean value: nonzero is on.
      if (const auto* flag = enabled->boolean()) preference.isEnabled = *flag;
      else if (const auto* number = enabled->integer()) preference.isEnabled = *number != 0;
      else if (const auto* real = enabled->real()) preference.isEnabled = *real != 0;
    }
    if (const auto* alias = entry.find("alias"); alias != nullptr && alias->string() != nullptr) {
      preference.alias = *alias->string();
    }
    stored.emplace(path, std::move(preference));
  }
  // Goes through the constructor so that a stored entry of enabled with an empty alias disappears
  // on loading.
  return AppPreferences(std::move(stored));
}

AppPreferences AppPreferences::load(const platform::UserDefaults& defaults) {
  auto value = defaults.object(defaultsKey);
  // The pointer refers to the local value, which outlives the call; the result holds its own
  // copies.
  return fromPropertyList(value ? &*value : nullptr);
}

void AppPreferences::save(const AppPreferences& preferences, platform::UserDefaults& defaults) {
  // Load reads a missing key as no preferences, so removing it loses nothing.
  if (preferences.isEmpty()) {
    defaults.remove(defaultsKey);
  } else {
    defaults.set(defaultsKey, preferences.propertyList());
  }
}

namespace AppSearch {

bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(defaultsKey).value_or(true); }

void setEnabled(bool enabled, platform::UserDefaults& defaults) { defaults.set(defaultsKey, enabled); }

}  // namespace AppSearch
}  // namespace kivo
