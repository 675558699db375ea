#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/ClipKind.h"
#include "core/clipboard/ClipLifetime.h"
#include "core/settings/ShortcutStore.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The clipboard history's fixed limits and its keys in Kivo's user defaults.
namespace ClipboardHistory {

inline constexpr std::string_view title = "Clipboard history";
// Characters of a clip's text kept in its summary.
inline constexpr std::size_t textLimit = 1024;
// Most clips the store keeps, in all groups together.
inline constexpr std::int64_t maxClips = 10000;
inline constexpr ClipLifetime defaultLifetime = ClipLifetime::month;

// Most bytes one group may hold, and one clip may have: 256 MiB for images, 16 MiB otherwise.
constexpr std::int64_t byteBudget(ClipGroup group) {
  return group == ClipGroup::images ? 268435456 : 16777216;
}

// The password managers and keychain tools whose copies are never kept, until the user
// stores a list of their own.
const std::vector<std::string>& defaultIgnoredApps();

inline constexpr std::string_view enabledKey = "clipboardHistoryEnabled";
inline constexpr std::string_view keyCodeKey = "clipboardHistoryKeyCode";
inline constexpr std::string_view modifiersKey = "clipboardHistoryModifiers";
inline constexpr std::string_view ignoredAppsKey = "clipboardHistoryIgnoredApps";
inline constexpr std::string_view aliasKey = "clipboardHistoryAlias";
// "clipboardHistoryTextLifetime", "clipboardHistoryImageLifetime", "clipboardHistoryFileLifetime".
std::string_view lifetimeKey(ClipGroup group);

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(platform::UserDefaults& defaults, bool enabled);

// The chord that opens the history: "clipboardHistoryKeyCode" and "clipboardHistoryModifiers",
// accepted with a key code below 65536 and at least one modifier.
ShortcutStore shortcutStore(platform::UserDefaults& defaults, Shortcut fallback);

// 1, 7 and 90 stored as integers read as a day, a week and three months; anything else
// (30, another number, another type, nothing) as a month.
ClipLifetime lifetime(const platform::UserDefaults& defaults, ClipGroup group);
void setLifetime(platform::UserDefaults& defaults, ClipGroup group, ClipLifetime lifetime);

// The stored array of strings (an empty one included), else the default list.
std::vector<std::string> ignoredApps(const platform::UserDefaults& defaults);
void setIgnoredApps(platform::UserDefaults& defaults, const std::vector<std::string>& apps);

std::optional<std::string> alias(const platform::UserDefaults& defaults);
void setAlias(platform::UserDefaults& defaults, const std::string& alias);

// A lifetime read from a stored or sent day count: 1, 7 and 90 are theirs, all else a month.
ClipLifetime lifetimeFromDays(std::int64_t days);

}  // namespace ClipboardHistory
}  // namespace kivo
