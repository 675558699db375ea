#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Screen.h"

namespace platform {

class Window;

// The pointer shapes a window asks for over its views.
enum class CursorShape {
  arrow,
  iBeam,
  pointingHand,
  openHand,
  closedHand,
  crosshair,
  resizeLeftRight,
  resizeUpDown,
  operationNotAllowed,
};

// Everything a window asks of the screen, as one table of operations. The application owns the
// one in use (Application::shared().displayServer()); windows reach the screen only through it.
// The headless server draws into bitmaps for tests and headless runs; the X11 server shows the
// same windows on an X display; a test may install one of its own.
//
// Rules every server keeps:
// - All calls come on the main thread, and a server calls back (frame callbacks, the window
//   notifications below) only from the main run loop, never from inside one of these calls.
// - Frames and points are in the platform's global coordinates: bottom-left origin, points, y
//   up, the primary screen's bottom-left at (0, 0). A server that speaks top-left (X) converts
//   at its own edge.
// - A window is attached before any other call names it and detached before it is destroyed;
//   a call naming a window that is not attached is ignored.
// - A server reports what happens on the screen through the window and application, never
//   by changing the window's state behind its back:
//     Application::shared().sendEvent(event)        input, with event.window set to the window
//     Window::displayDidMoveWindow(frame)           the desktop moved or resized the window
//     Window::displayDidExpose(area)                pixels of the window were lost; draw them again
//     Window::displayDidChangeKeyStatus(isKey)      the window gained or lost the keyboard
//     Window::displayDidRequestClose()              the person asked the desktop to close it
//     Application::shared().screenParametersDidChange()   screens came, went or changed
//   and the desktop's light or dark look through displayOptions().systemIsDark followed by
//   Application::shared().systemAppearanceDidChange().
class DisplayServer {
 public:
  DisplayServer() = default;
  virtual ~DisplayServer();
  DisplayServer(const DisplayServer&) = delete;
  DisplayServer& operator=(const DisplayServer&) = delete;

  // A short name for logs: "headless", "x11".
  virtual std::string_view name() const = 0;

  // --- Windows ---

  // The window is about to appear for the first time (or the application changed servers while
  // it existed). The server makes whatever stands for it on the screen, unshown, from the
  // window's current frame, title, style mask, level, collection behaviour, opacity, shadow and
  // whether it ignores the mouse; later changes arrive through the calls below.
  virtual void attach(Window& window) = 0;
  // The window is going away: the server drops it and everything it holds for it. No call and
  // no callback names the window afterwards (pending frame requests are cancelled).
  virtual void detach(Window& window) = 0;

  // The window's frame (outer frame, title bar included) in global coordinates.
  virtual void setFrame(Window& window, Rect frame) = 0;
  virtual void setTitle(Window& window, std::string_view title) = 0;
  // The style mask, collection behaviour, opacity or shadow changed; the server reads them all
  // from the window again (they decide a window's type and states on a desktop: a non-activating
  // panel, on every desktop, without a taskbar entry, …).
  virtual void updateStyle(Window& window) = 0;
  // One of the WindowLevel values (or a number between them): higher levels stay above lower
  // ones, whatever the order within a level.
  virtual void setLevel(Window& window, int level) = 0;

  // Shows the window in front of the others of its level.
  virtual void orderFront(Window& window) = 0;
  // Hides the window; it stays attached and keeps its frame.
  virtual void orderOut(Window& window) = 0;
  // Gives the window the keyboard. The application has already made it its key window; a
  // non-activating panel takes the keyboard without activating the application. When the
  // desktop later moves the keyboard elsewhere (or back, by a click), the server says so with
  // displayDidChangeKeyStatus.
  virtual void makeKey(Window& window) = 0;
  // Gives the keyboard back to the window that held it before this one took it, while this one
  // stays on screen (a closing panel plays its card out where it was shown).
  virtual void handBackKeyboard(Window&) {}

  // The window's shadow margins changed (see Window::shadowMargins): only a desktop that is
  // told where a window's visible part lies has anything to do.
  virtual void setShadowMargins(Window&) {}
  // Lets clicks fall through the window to whatever lies below it (an input shape on X).
  virtual void setIgnoresMouseEvents(Window& window, bool ignores) = 0;
  // The pointer's shape while it is over the window.
  virtual void setCursor(Window& window, CursorShape shape) = 0;

  // Whether the desktop frames titled windows with title bars and buttons of its own (a window
  // manager runs): a window with a close button then draws no title bar of its own.
  virtual bool framesTitledWindows() const { return false; }

  // --- Frames ---

  // Puts a new frame of the window on the screen. `image` is the whole window at its backing
  // scale (bottom-left origin, see HeadlessDisplay::snapshot); `damage` lists the rectangles, in
  // window points with a bottom-left origin, that changed since the previous present (the
  // whole window after attach, a resize or an expose). Pixels outside the damage equal those
  // of the previous frame, so a server may copy only the damaged part. The image is the window's
  // backing, not a copy: a server that keeps it sees the window's later drawing in it.
  virtual void present(Window& window, const Image& image, std::span<const Rect> damage) = 0;

  // Asks for one frame of the window: the server calls `ready(timestamp)` from the main run
  // loop when the window may draw its next frame, at the next refresh of the window's screen
  // (its maximumFramesPerSecond) and never sooner than one refresh after the previous frame it
  // granted that window. `timestamp` is the media time (mediaTime()) the frame shows. A second
  // request before the first is granted replaces it; detach cancels it.
  //
  // The default paces by timers on the main queue at the screen's refresh rate; a server that
  // learns when a frame has reached the screen may override it to wait for that.
  virtual void requestFrame(Window& window, std::function<void(double timestamp)> ready);

  // --- Screens and the pointer ---

  // Every connected screen, the primary one first (see Screen).
  virtual std::vector<Screen> screens() const = 0;
  // Where the pointer is, in global coordinates.
  virtual Point mouseLocation() const = 0;

  // --- The keyboard layout ---

  // The text the current keyboard layout shows on a key pressed without modifiers; none for a
  // key that types nothing there. Without a keyboard of its own a server answers as the US
  // layout does, which is what the virtual key codes are named after.
  virtual std::optional<std::string> layoutCharacters(std::uint16_t virtualKey) const;

  // --- Programs started at the person's request ---

  // What a program this one starts for the person is handed (as DESKTOP_STARTUP_ID), so that
  // the desktop lets its first window come up in front with the keyboard: it carries the time of
  // the person's last key or click here, which asked for the program. Empty without a desktop.
  virtual std::string launchIdentifier(std::string_view) { return {}; }

 protected:
  // Drops the window's pacing of requestFrame's default (a pending request included); servers
  // call it from detach.
  void cancelFrameRequest(Window& window);

 private:
  struct Pacing {
    Window* window = nullptr;
    std::uint64_t timer = 0;  // the pending grant's timer on the main queue, 0 when none
    double lastGranted = -1;
    std::function<void(double)> ready;
  };
  std::vector<Pacing> pacing_;
  // Pending timers capture this token, so that a grant outliving its server does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
