#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "window-engine/DragThread.h"
#include "window-engine/GestureEngine.h"
#include "window-engine/Grip.h"
#include "window-engine/Screens.h"
#include "window-engine/SpaceControl.h"
#include "window-engine/Tuning.h"
#include "window-engine/WindowThrow.h"

namespace vrel {

// True from a reported move or resize grip until it ends, when this process may hide the cursor
// in the background; `follow` reports reach the app only then.
struct CursorFlag {
  std::atomic<bool> flag{false};
};

// The thrower as the engine hands it to Space control: before every grab it withdraws the move or
// resize grip the app shows, so a throw never runs under a cursor figure.
struct ThrowGrabHook final : WindowThrowing {
  std::shared_ptr<WindowThrowing> inner;
  std::function<void()> onGrab;
  ThrowGrabHook(std::shared_ptr<WindowThrowing> i, std::function<void()> g) : inner(std::move(i)), onGrab(std::move(g)) {}
  void grab(Point point) override {
    if (onGrab) onGrab();
    inner->grab(point);
  }
  void send(double value) override { inner->send(value); }
  void release() override { inner->release(); }
  void cancel() override { inner->cancel(); }
};

// The window engine: the one object the window manager creates, starts, reconfigures and stops.
// Once it runs none of its work happens on the main thread; every callback is called on the
// engine thread named for it, and the app hands work to its main thread itself.
class VrelEngine final {
 public:
  enum class StartError { tapRefused };

  struct Callbacks {
    // Drag thread, once per grab: the screens now (top-left coordinates).
    std::function<ScreenSet()> screens;
    // Drag thread: a snap target to show, or none to hide it.
    std::function<void(const std::optional<Rect>&)> preview;
    // Drag thread (Space-control thread for throws): a move or resize grip began, or ended.
    std::function<void(const std::optional<Grip>&)> reportGrip;
    // Drag thread: the first pointer move of a move or resize, after the window was raised.
    std::function<void()> reportEngaged;
    // Gesture tap thread: each real pointer move while a grip shows and the cursor may hide.
    std::function<void(Point)> follow;
    // Drag thread and throw queue: whether the window under a point is the app's own.
    std::function<bool(Point)> isOwnWindow;
  };

  // Builds every part; starts nothing. Tests may give the thrower's world (which window is
  // under a point) and the dragger's `locate`; the running program leaves both to the engine.
  VrelEngine(GestureBinding binding, Tuning tuning, Callbacks callbacks, WindowThrow::World throwWorld = {},
             std::function<std::optional<AccessibilityWindow>(Point)> locate = {});
  ~VrelEngine();
  VrelEngine(const VrelEngine&) = delete;
  VrelEngine& operator=(const VrelEngine&) = delete;

  // Starts the gesture engine (Space control starts with configureSpaces).
  [[nodiscard]] std::expected<void, StartError> start();
  void setBinding(GestureBinding binding);
  // A desktop chord that is absent, empty or holds function gives desktop keys that never match.
  void configureSpaces(bool wraps, bool switchesSpaces, const SpaceShortcuts& shortcuts,
                       const std::optional<Modifier>& throwChord, const std::optional<Modifier>& desktopChord);
  void configureSpaces(bool wraps, bool switchesSpaces, const SpaceShortcuts& shortcuts,
                       const std::optional<Modifier>& throwChord, const DesktopKeys& desktopKeys);
  // Stops every thread; a held window stays where it was last written. The engine is not
  // started again: the window manager makes a new one.
  void stop();

  GestureEngine& gestures() { return *gestures_; }
  DragThread& drags() { return *drags_; }
  SpaceControl& spaces() { return *spaces_; }
  const CursorFlag& cursorFlag() const { return *cursorFlag_; }

 private:
  std::shared_ptr<CursorFlag> cursorFlag_;
  std::unique_ptr<DragThread> drags_;
  std::unique_ptr<GestureEngine> gestures_;
  std::shared_ptr<WindowThrow> thrower_;
  std::unique_ptr<SpaceControl> spaces_;
};

// The desktop preference that lets any window be dragged by a modifier gesture, in the
// any-application domain. Kivo writes nothing outside its own domain, and the X11 throw carries
// windows itself, so there is nothing to switch on: it reads as on and ensuring it does nothing.
struct DragOnGesture {
  static constexpr std::string_view anyApplication = "kCFPreferencesAnyApplication";
  std::string application{anyApplication};
  bool isEnabled() const { return true; }
  void ensure() const {}
};

}  // namespace vrel
