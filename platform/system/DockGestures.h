#pragma once

#include <optional>

#include "platform/system/InputEvent.h"
#include "platform/system/WindowServer.h"

namespace platform::DockGestures {

// Field numbers of a Dock swipe event, as the window engine writes them.
inline constexpr std::uint32_t kindField = 55;
inline constexpr std::uint32_t gestureKindField = 110;
inline constexpr std::uint32_t motionField = 123;
inline constexpr std::uint32_t progressField = 124;
inline constexpr std::uint32_t phaseField = 132;
inline constexpr std::uint32_t styleField = 138;

// The direction a posted Dock swipe asks for (true: right), read from its ended event; none for
// its other phases and for anything that is no horizontal Dock swipe. The engine writes two
// encodings whose progress signs are opposite; the newer one sets the style field to 3.
std::optional<bool> swipeRight(const InputEvent& event);

// What the desktop's Dock does with a posted event: the end of a horizontal swipe steps the
// active display's Spaces one to that side. Answers whether the event was part of a Dock swipe.
bool perform(const InputEvent& event, WindowServer& server);

}  // namespace platform::DockGestures
