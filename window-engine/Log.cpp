/*
 * Builds the engine's diagnostic lines and hands them to the platform logger. The event functions
 * pass write() a lambda that does the formatting, so the text is made only after the switch has
 * been tested. That switch is a test's override if one is set, otherwise the environment.
 * Coordinates go through decimal(), by way of point() and rect(), and so look alike in all
 * messages.
 */
#include "window-engine/Log.h"

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/Log.h"

namespace vrel::Log {

namespace {

// -1: the environment decides; 0 or 1: a test's choice.
std::atomic<int> forced{-1};

bool environmentSwitch() {
  // The first call fixes the answer for the whole process, and later changes to the environment
  // have no effect. Only the pointer is compared with null, which is why an empty value also turns
  // logging on.
  static const bool on = std::getenv("VREL_LOG") != nullptr;
  return on;
}

const platform::Logger& logger() {
  // Made on first use and then shared. Initialisation of a local static is synchronised, so two
  // threads that log at the same moment get one instance.
  static const platform::Logger instance("dk.olvesk.vrel", "vrel");
  return instance;
}

}  // namespace

bool isEnabled() {
  // Loaded once, so both tests below see the same value even if the override changes in between.
  // Relaxed order is enough because the flag does not announce any other data.
  int f = forced.load(std::memory_order_relaxed);
  return f < 0 ? environmentSwitch() : f == 1;
}

// No value stores -1, which hands the decision back to the environment; false stores 0 and true 1.
void overrideForTesting(std::optional<bool> enabled) { forced = enabled ? (*enabled ? 1 : 0) : -1; }

void emit(std::string_view message) { logger().notice(message); }

std::string decimal(double value) {
  // Whole numbers keep their decimal point, as the engine's coordinates always print as reals.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) return fmt::format("{:.1f}", value);
  // Fractions, infinities, NaN and magnitudes from 1e15 up end here: 3 prints above as 3.0, while
  // 2.5 prints here as 2.5.
  return fmt::format("{}", value);
}

std::string point(platform::Point p) { return "(" + decimal(p.x) + ", " + decimal(p.y) + ")"; }

std::string rect(const platform::Rect& r) {
  return "(" + decimal(r.origin.x) + ", " + decimal(r.origin.y) + ", " + decimal(r.size.width) + ", " +
         decimal(r.size.height) + ")";
}

void cursorConnection(std::int32_t connection, std::int32_t result) {
  // Capturing by reference works because write() calls the lambda, if at all, before it returns.
  // The functions below rely on the same.
  write([&] { return fmt::format("markoer: forbindelse {}, SetsCursorInBackground svarede {}", connection, result); });
}
void cursorLookupMissing(bool mainConnectionFound, bool propertyFound) {
  write([&] {
    return fmt::format("markoer: opslag mangler, forbindelse {}, egenskab {}", mainConnectionFound, propertyFound);
  });
}
void cursorHidden(std::int32_t result) {
  write([&] { return fmt::format("markoer: CGDisplayHideCursor svarede {}", result); });
}
void cursorHideSkipped() {
  write([] { return std::string("markoer: hide sprunget over, baggrundsskjulning ikke tilladt"); });
}
void cursorShown(std::int32_t result) {
  write([&] { return fmt::format("markoer: CGDisplayShowCursor svarede {}", result); });
}
void dragOnGestureWriteFailed(std::string_view domain) {
  write([&] { return "NSWindowShouldDragOnGesture kunne ikke skrives i " + std::string(domain); });
}
void grabAlreadyHeld(Gesture gesture, platform::Point p, std::uint64_t microseconds) {
  write([&] {
    return fmt::format("greb: {} i {} holdes allerede, rammen laest efter {} µs", name(gesture), point(p), microseconds);
  });
}
void grabFrameChanged(const std::optional<platform::Rect>& frame, std::uint64_t microseconds,
                      const platform::Rect& held) {
  write([&] {
    // Without a frame, a fixed word takes the place of the coordinates.
    return fmt::format("greb: rammen er {} efter {} µs og var {}, grebet tages forfra", frame ? rect(*frame) : "ukendt",
                       microseconds, rect(held));
  });
}
void grab(Gesture gesture, platform::Point p) {
  write([&] { return fmt::format("greb: {} i {}", name(gesture), point(p)); });
}
void grabOwnWindow(bool own, std::uint64_t microseconds) {
  write([&] { return fmt::format("greb: eget vindue {} efter {} µs", own ? "ja" : "nej", microseconds); });
}
void snapFieldRequested(const platform::Rect& frame) {
  write([&] { return "snap: felt bedt om paa " + rect(frame); });
}
void grabNoWindow(platform::Point p) {
  write([&] { return "greb: INTET vindue under " + point(p); });
}
void raise(Gesture gesture, std::int32_t raiseResult, std::int32_t activateResult) {
  write([&] { return fmt::format("haev: {} -> raise {}, activate {}", name(gesture), raiseResult, activateResult); });
}
void keys(Modifier modifiers, const Outcome& outcome) {
  // The chord prints as the sum of its bits, so command with shift shows as 1 + 8 = 9.
  write([&] { return fmt::format("taster: {} -> {}", modifiers.rawValue, describe(outcome)); });
}
void throwRefusedNoWindow(platform::Point p) {
  write([&] { return "kast afvist: intet vindue under " + point(p); });
}
void throwGrabbed(pid_t pid, platform::Point p) {
  write([&] { return fmt::format("kast: greb pid={} punkt={}", pid, point(p)); });
}
void throwRefusedOwnWindow(platform::Point p) {
  write([&] { return "kast afvist: appens eget vindue under " + point(p); });
}
void throwRefusedBusy() {
  write([] { return std::string("kast afvist: et kast er allerede i gang"); });
}
void throwNoShortcut() {
  write([] { return std::string("kast: ingen systemgenvej til at skifte Space"); });
}
void throwSendsShortcut(std::uint16_t keyCode, double value) {
  write([&] { return fmt::format("kast: sender genvej kode={} fortegn={}", keyCode, decimal(value)); });
}
void throwReleased(platform::Point p) {
  write([&] { return std::string("kast: ") + "sluppet" + " i " + point(p); });
}
void throwCancelled(platform::Point p) {
  write([&] { return std::string("kast: ") + "afbrudt" + " i " + point(p); });
}

}  // namespace vrel::Log
