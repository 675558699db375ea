#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/UserDefaults.h"

namespace kivo::ControlKeyNavigation {

inline constexpr std::string_view defaultsKey = "controlKeyNavigationEnabled";

enum class Arrow { left, down, up, right };

// On only when a Boolean true is stored.
bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(platform::UserDefaults& defaults, bool enabled);

// The arrow that control-H, -J, -K or -L stands for, from the characters the key press typed
// (backspace, line feed, vertical tab, form feed), compared as whole strings.
std::optional<Arrow> arrow(std::string_view characters);

}  // namespace kivo::ControlKeyNavigation
