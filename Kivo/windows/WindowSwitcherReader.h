#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/switcher/WindowSwitcher.h"
#include "platform/graphics/Geometry.h"

namespace kivo {

// A counter read and advanced under its own lock: the switcher's activation counter, which
// tells a queued or running activation that a newer showing or commit has superseded it.
class SwitcherCounter final {
 public:
  int advance() {
    std::lock_guard lock(mutex_);
    return ++value_;
  }
  int value() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(int value) {
    std::lock_guard lock(mutex_);
    value_ = value;
  }

 private:
  mutable std::mutex mutex_;
  int value_ = 0;
};

// The switcher's work off the main thread: reading the windows of the front app (the window
// server's list, each window's Spaces and, when the listing rules need them, the accessibility
// facts under a 40 ms deadline) and bringing the chosen window forward. Both run over the
// process's system areas (the window server, the accessibility of other apps).
namespace WindowSwitcherReader {

inline constexpr std::chrono::milliseconds accessibilityDeadline{40};
inline constexpr const char* activationQueueLabel = "dk.brenvald.kivo.switcher.activate";

struct Result {
  std::vector<WindowSwitcher::Window> windows;  // listed, front to back
  std::map<std::uint32_t, platform::Size> sizes;  // every layer-0 window of the app, listed or not
  bool skipFront = false;
  bool accessibilityLate = false;
  std::map<std::uint32_t, std::string> places;
};

// The passage of time in an activation: real sleeps and the continuous clock, or a test's own.
struct Timing {
  std::function<std::chrono::nanoseconds()> now;
  std::function<void(std::chrono::nanoseconds)> sleep;
  static Timing real();
};

// The windows of one app. An X program often runs one process per window (every xterm is a
// process of its own), so `pids` holds every process of the front window's program; the first
// is the front app's own.
Result read(const std::vector<std::int32_t>& pids);
inline Result read(std::int32_t pid) { return read(std::vector<std::int32_t>{pid}); }

// Brings the window forward: to its Space when it lives on another one, unminimized, its app
// activated and the window raised, checked once and retried. Gives up as soon as `activation`
// no longer reads `token`. Always logs one landing line (on the main queue).
void activate(std::int32_t pid, std::uint32_t window, const std::vector<std::uint64_t>& spaces,
              const SwitcherCounter& activation, int token, const Timing& timing = Timing::real());

// How many apps' accessibility reads are still running (each runs to its end, also after the read
// that started it stopped waiting).
std::size_t accessibilityReadsInFlight();

// The front-most ordinary on-screen window.
std::optional<std::uint32_t> frontWindowID();

// The landing line's note, from what the activation did.
struct Landing {
  bool jumped = false;
  std::optional<std::chrono::nanoseconds> spaceLanding;
  bool found = false;
  bool retried = false;
  bool skipped = false;
};
std::string landingNote(const Landing& landing);

}  // namespace WindowSwitcherReader

}  // namespace kivo
