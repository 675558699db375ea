#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/graphics/Geometry.h"
#include "window-engine/GestureRecognizer.h"

namespace vrel::Log {

// The engine's diagnostics: off unless the process started with "VREL_LOG" in its environment
// (any value, even empty). When off, no entry point builds its text, so the tap threads and the
// drag thread pay one test of a once-read flag.
bool isEnabled();
// Tests choose the switch for their duration (none: back to the environment's answer).
void overrideForTesting(std::optional<bool> enabled);

// Writes one message under the subsystem "dk.olvesk.vrel", category "vrel".
void emit(std::string_view message);

// The generic entry: `make` is called only when logging is on.
template <class Make>
void write(Make&& make) {
  if (isEnabled()) emit(std::forward<Make>(make)());
}

// How values print in messages.
std::string decimal(double value);
std::string point(platform::Point p);
std::string rect(const platform::Rect& r);

void cursorConnection(std::int32_t connection, std::int32_t result);
void cursorLookupMissing(bool mainConnectionFound, bool propertyFound);
void cursorHidden(std::int32_t result);
void cursorHideSkipped();
void cursorShown(std::int32_t result);
void dragOnGestureWriteFailed(std::string_view domain);
void grabAlreadyHeld(Gesture gesture, platform::Point point, std::uint64_t microseconds);
void grabFrameChanged(const std::optional<platform::Rect>& frame, std::uint64_t microseconds, const platform::Rect& held);
void grab(Gesture gesture, platform::Point point);
void grabOwnWindow(bool own, std::uint64_t microseconds);
void snapFieldRequested(const platform::Rect& frame);
void grabNoWindow(platform::Point point);
void raise(Gesture gesture, std::int32_t raiseResult, std::int32_t activateResult);
void keys(Modifier modifiers, const Outcome& outcome);
void throwRefusedNoWindow(platform::Point point);
void throwGrabbed(pid_t pid, platform::Point point);
void throwRefusedOwnWindow(platform::Point point);
void throwRefusedBusy();
void throwNoShortcut();
void throwSendsShortcut(std::uint16_t keyCode, double value);
void throwReleased(platform::Point point);
void throwCancelled(platform::Point point);

}  // namespace vrel::Log
