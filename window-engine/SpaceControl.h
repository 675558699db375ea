#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "window-engine/EventTap.h"
#include "window-engine/DesktopKeys.h"
#include "window-engine/SpaceShortcuts.h"
#include "window-engine/TapThread.h"
#include "window-engine/ThrowRecognizer.h"
#include "window-engine/WindowThrow.h"

namespace vrel {

// The engine's Space feature, with two filtering taps on its own thread "dk.olvesk.vrel.spaces":
// it takes over the Space shortcuts, the desktop-number keys and the horizontal Space swipe
// (switching with its own synthetic swipes, so it can wrap and jump), and it recognises a throw.
//
// The key tap holds back exactly the chords it answers to (the shortcuts and the desktop chord
// with 1 to 9); on X11 those are the chords it grabs, so a change of them while it runs makes new
// taps.
class SpaceControl final {
 public:
  enum class StartError { tapRefused };

  struct Settings {
    bool wraps = true;
    bool switchesSpaces = true;
    SpaceShortcuts shortcuts = SpaceShortcuts::defaults();
    DesktopKeys desktopKeys = DesktopKeys::from(Modifier::option);
    std::optional<Modifier> throwChord;
    friend bool operator==(const Settings&, const Settings&) = default;
  };

  explicit SpaceControl(std::shared_ptr<WindowThrowing> thrower);
  ~SpaceControl();
  SpaceControl(const SpaceControl&) = delete;
  SpaceControl& operator=(const SpaceControl&) = delete;

  // Applies the settings (on the tap thread while it runs) and starts the control, or stops it
  // when there is neither a throw chord nor Space switching. A refused start is ignored here.
  void configure(bool wraps, bool switchesSpaces, const SpaceShortcuts& shortcuts,
                 const std::optional<Modifier>& throwChord, const std::optional<Modifier>& desktopChord);
  // The same with the desktop keys given whole (the desktop's own, or a chord with 1 to 9).
  void configure(bool wraps, bool switchesSpaces, const SpaceShortcuts& shortcuts,
                 const std::optional<Modifier>& throwChord, const DesktopKeys& desktopKeys);
  [[nodiscard]] std::expected<void, StartError> start();
  void stop();

  bool isRunning() const { return running_; }
  // The settings as stored (read while stopped, or for tests once the tap thread is idle).
  Settings settings() const;
  bool hasRunLoop() const { return tapThread_.hasRunLoop(); }

  // The key presses the key tap holds back for these settings.
  static std::vector<platform::EventTapChord> chords(const Settings& settings);

  struct State {
    Settings settings;
    bool tracking = false;
    bool fired = false;
    ThrowRecognizer recognizer;
    std::shared_ptr<WindowThrowing> thrower;
    // On while a swipe may be ours: Space switching is on, or the throw chord is held or a
    // throw runs. Off, the touchpad's swipes are left to the programs.
    std::weak_ptr<EventTap> swipeTap;
    bool wantsSwipes() const;
    void updateSwipeTap();
    bool onSwipe(const InputEvent& event);
    bool onKey(std::uint32_t type, const InputEvent& event);
  };

 private:
  void store(Settings settings);

  TapThread tapThread_{"dk.olvesk.vrel.spaces"};
  std::shared_ptr<State> state_;
  std::vector<platform::EventTapChord> grabbed_;
  bool running_ = false;
};

}  // namespace vrel
