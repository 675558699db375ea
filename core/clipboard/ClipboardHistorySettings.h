#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/ClipKind.h"
#include "core/clipboard/ClipLifetime.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The clipboard history's settings as both programs exchange them: lifetimes per group, the
// ignored apps in order, and the alias of the history's launcher row.
struct ClipboardHistorySettings {
  std::map<ClipGroup, ClipLifetime> lifetimes;
  std::vector<std::string> ignoredApps;
  std::string alias;

  // Every group a month, the default ignored apps, no alias.
  ClipboardHistorySettings();
  // Groups missing from `lifetimes` get a month.
  ClipboardHistorySettings(std::map<ClipGroup, ClipLifetime> lifetimes, std::vector<std::string> ignoredApps,
                           std::string alias);

  // The group's lifetime; a month when the map lacks it.
  ClipLifetime lifetime(ClipGroup group) const;

  static ClipboardHistorySettings load(const platform::UserDefaults& defaults);
  // Writes every key when the settings differ from the stored ones; answers whether it wrote.
  static bool saveIfChanged(const std::optional<ClipboardHistorySettings>& settings, platform::UserDefaults& defaults);

  // The bridge form: "lifetimes" from "0", "1", "2" to day counts, "ignoredApps", "alias".
  platform::PlistValue dictionary() const;
  static std::optional<ClipboardHistorySettings> fromDictionary(const platform::PlistValue& value);

  friend bool operator==(const ClipboardHistorySettings&, const ClipboardHistorySettings&) = default;
};

}  // namespace kivo
