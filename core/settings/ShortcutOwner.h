#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kivo {

// The features that own a system-wide shortcut. The order of declaration is their priority:
// an earlier owner wins a clash with a later one.
enum class ShortcutOwner { launcher, clipboardHistory, menuSearch, instantSend, windowSwitcher };

inline constexpr std::array<ShortcutOwner, 5> allShortcutOwners = {
    ShortcutOwner::launcher, ShortcutOwner::clipboardHistory, ShortcutOwner::menuSearch,
    ShortcutOwner::instantSend, ShortcutOwner::windowSwitcher};

// The raw value is the case name; it travels on the bridge.
std::string_view rawValue(ShortcutOwner owner);
std::optional<ShortcutOwner> shortcutOwnerFromRawValue(std::string_view raw);

}  // namespace kivo
