#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/system/InputEvent.h"
#include "window-engine/SpaceShortcuts.h"

namespace vrel::SpaceSwitcher {

using Direction = SpaceDirection;

// A swipe value greater than 0 means right; 0, negative and NaN mean left.
inline Direction direction(double value) { return value > 0 ? Direction::right : Direction::left; }

// One Space left or right on the active display; past an end it wraps when asked, else stays.
// Without a known layout it still posts one swipe that way.
void step(Direction direction, bool wraps);
// Jumps to the zero-based desktop of the active display; false when it does not exist or shows.
bool goToDesktop(int index);
// Shows a Space of the active display; false when it is not there or shows already.
bool goToSpace(std::uint64_t space);
// Posts |target − current| single swipes toward the target; false when there is no move.
bool moveTo(int target, int current, int count);
// One synthetic horizontal Dock swipe (began, changed, ended), posted whole or not at all.
void postSwipe(Direction direction);

// The three events of one swipe in the encoding the system version asks for.
std::vector<platform::InputEvent> swipeEvents(Direction direction, bool newEncoding);
// Whether a product version selects the newer encoding: major 27 or more, or unreadable.
bool usesNewEncoding(std::optional<std::string_view> productVersion);

}  // namespace vrel::SpaceSwitcher
