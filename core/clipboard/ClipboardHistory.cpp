#include "core/clipboard/ClipboardHistory.h"

namespace kivo::ClipboardHistory {

const std::vector<std::string>& defaultIgnoredApps() {
  // The password managers and keyring tools of a Linux desktop, by their desktop ids (the
  // packaged and the Flatpak builds where the two differ): what they copy is a secret even when
  // they do not mark it so.
  static const std::vector<std::string> apps = {
      "org.keepassxc.KeePassXC.desktop",          // KeePassXC
      "keepass2.desktop",                         // KeePass
      "1password.desktop",                        // 1Password
      "bitwarden.desktop",                        // Bitwarden
      "com.bitwarden.desktop.desktop",            // Bitwarden from Flathub
      "keeperpasswordmanager.desktop",            // Keeper
      "nordpass_nordpass.desktop",                // NordPass
      "org.gnome.seahorse.Application.desktop",   // Passwords and Keys
      "org.kde.kwalletmanager5.desktop",          // KWallet Manager
      "gcr-prompter.desktop",                     // the keyring's password prompt
  };
  return apps;
}

std::string_view lifetimeKey(ClipGroup group) {
  switch (group) {
    case ClipGroup::images: return "clipboardHistoryImageLifetime";
    case ClipGroup::files: return "clipboardHistoryFileLifetime";
    case ClipGroup::text: break;
  }
  return "clipboardHistoryTextLifetime";
}

ShortcutStore shortcutStore(platform::UserDefaults& defaults, Shortcut fallback) {
  ShortcutStore store;
  store.defaults = &defaults;
  store.fallback = fallback;
  store.keyCodeName = std::string(keyCodeKey);
  store.modifiersName = std::string(modifiersKey);
  store.accepts = [](const Shortcut& shortcut) { return shortcut.keyCode < 65536 && shortcut.modifiers != 0; };
  return store;
}

bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(false); }

void setEnabled(platform::UserDefaults& defaults, bool enabled) { defaults.set(enabledKey, enabled); }

ClipLifetime lifetimeFromDays(std::int64_t days) {
  switch (days) {
    case 1: return ClipLifetime::day;
    case 7: return ClipLifetime::week;
    case 90: return ClipLifetime::threeMonths;
    default: return ClipLifetime::month;
  }
}

ClipLifetime lifetime(const platform::UserDefaults& defaults, ClipGroup group) {
  auto days = defaults.integer(lifetimeKey(group));
  return days ? lifetimeFromDays(*days) : ClipLifetime::month;
}

void setLifetime(platform::UserDefaults& defaults, ClipGroup group, ClipLifetime lifetime) {
  defaults.set(lifetimeKey(group), rawValue(lifetime));
}

std::vector<std::string> ignoredApps(const platform::UserDefaults& defaults) {
  auto stored = defaults.array(ignoredAppsKey);
  if (!stored) {
    return defaultIgnoredApps();
  }
  std::vector<std::string> apps;
  for (const auto& value : *stored) {
    if (value.string() == nullptr) {
      return defaultIgnoredApps();  // only an array of strings counts as a list
    }
    apps.push_back(*value.string());
  }
  return apps;
}

void setIgnoredApps(platform::UserDefaults& defaults, const std::vector<std::string>& apps) {
  platform::PlistArray array(apps.begin(), apps.end());
  defaults.set(ignoredAppsKey, std::move(array));
}

std::optional<std::string> alias(const platform::UserDefaults& defaults) { return defaults.string(aliasKey); }

void setAlias(platform::UserDefaults& defaults, const std::string& alias) { defaults.set(aliasKey, alias); }

}  // namespace kivo::ClipboardHistory
