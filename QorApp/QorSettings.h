#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace qor {

// What every program's menu shares to open its settings: Command-comma.
namespace QorSettings {
inline constexpr std::string_view keyEquivalent = ",";
inline constexpr std::uint64_t keyModifiers = platform::ModifierFlag::command;
inline constexpr std::string_view openAction = "openSettings:";

// A menu item that sends "openSettings:" without a target, so that the first responder that
// answers it opens the settings.
std::shared_ptr<platform::MenuItem> menuItem(std::string title);
}  // namespace QorSettings

// Readies a window's title bar for the settings look: content under a transparent title bar
// with no title text and no separator, and a compact unified toolbar (an existing toolbar is
// kept, whatever its identifier). Each step changes the window only where it differs.
void applySettingsChrome(platform::Window& window, std::string_view toolbarIdentifier);

// The value limited to a closed range.
template <typename T>
constexpr T clamped(const T& value, const T& lower, const T& upper) {
  return std::min(std::max(value, lower), upper);
}

}  // namespace qor
