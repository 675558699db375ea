#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// One app's search choices: offered or switched off, and an extra name to find it by.
struct AppPreference {
  bool isEnabled = true;
  std::string alias;

  bool isDefault() const { return isEnabled && alias.empty(); }
  friend bool operator==(const AppPreference&, const AppPreference&) = default;
};

// The per-app choices by bundle path ("appSearchPreferences"). Never holds a default entry.
class AppPreferences final {
 public:
  static constexpr const char* defaultsKey = "appSearchPreferences";

  AppPreferences() = default;
  // Default entries are dropped.
  explicit AppPreferences(std::map<std::string, AppPreference, std::less<>> stored);

  const std::map<std::string, AppPreference, std::less<>>& stored() const { return stored_; }
  AppPreference preference(std::string_view path) const;
  // The default preference removes the path's entry.
  void set(AppPreference preference, const std::string& path);
  std::vector<std::string> paths() const;
  bool isEmpty() const { return stored_.empty(); }

  // path → {"enabled": Boolean, "alias": text}.
  platform::PlistDictionary propertyList() const;
  // Never fails: entries that are no dictionaries are skipped, an "enabled" that is no number
  // reads as on, an "alias" that is no text as none; no dictionary at all reads as none.
  static AppPreferences fromPropertyList(const platform::PlistValue* value);

  static AppPreferences load(const platform::UserDefaults& defaults);
  // Removes the key when no app has a preference.
  static void save(const AppPreferences& preferences, platform::UserDefaults& defaults);

  friend bool operator==(const AppPreferences&, const AppPreferences&) = default;

 private:
  std::map<std::string, AppPreference, std::less<>> stored_;
};

// The switch of app search as a whole ("appSearchEnabled", on unless a Boolean says off).
namespace AppSearch {
inline constexpr const char* defaultsKey = "appSearchEnabled";
bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool enabled, platform::UserDefaults& defaults);
}  // namespace AppSearch

}  // namespace kivo
