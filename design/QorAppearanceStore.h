#pragma once

#include <string_view>

#include "design/QorAppearancePreference.h"
#include "platform/foundation/UserDefaults.h"

namespace qor {

// Where a program keeps its appearance preference: one string under "appearance" in the user
// defaults it is given (shared by reference, so the caller keeps the defaults alive).
struct QorAppearanceStore {
  static constexpr std::string_view key = "appearance";

  platform::UserDefaults* defaults = nullptr;

  explicit QorAppearanceStore(platform::UserDefaults& d) : defaults(&d) {}

  // A missing key, a value that is no string, or a string that is not exactly "light" or
  // "dark" reads as system.
  QorAppearancePreference load() const {
    auto raw = defaults->string(key);
    if (!raw) return QorAppearancePreference::system;
    return QorAppearancePreferences::fromRawValue(*raw).value_or(QorAppearancePreference::system);
  }

  // Writes the raw value, "system" included: the key is never removed.
  void save(QorAppearancePreference p) const {
    defaults->set(key, platform::PlistValue(std::string(QorAppearancePreferences::rawValue(p))));
  }
};

}  // namespace qor
