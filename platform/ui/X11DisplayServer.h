#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DisplayServer.h"
#include "platform/x11/X11Connection.h"

namespace platform {

class X11Compose;
class X11Keyboard;
class X11Screens;
class X11Appearance;
class X11TextInputContext;

// Shows the application's windows on an X display: one X window per Window, typed and stated
// for the desktop (EWMH) by its style, level and collection behaviour, drawn by putting the
// rendered frames' damaged parts, and fed with the display's keyboard (xkbcommon, the user's
// layout, compose sequences) and mouse. Frames stay in the platform's bottom-left points; the
// conversion to X's top-left pixels happens here and nowhere else.
//
// The connection must be attached to the main queue and outlive the server.
class X11DisplayServer final : public DisplayServer {
 public:
  struct Options {
    // WM_CLASS of every window: the program's name ("Kivo", "KivoSettings").
    std::string programName = "Kivo";
    // The program's name as people read it ("Kivo Settings"): a window whose title does not name
    // the product (the first word of it) ends its title with it on the desktop ("General — Kivo
    // Settings"), so that task bars say whose window it is. Empty: the program's name.
    std::string shownName;
    // Where the desktop's settings portal is asked for the colour scheme; empty: the session bus.
    std::string busAddress;
    // The PNG task lists and title bars show for the program's windows; empty: the AppIcon.png
    // of the program's bundle, or of the bundle it is a helper of.
    std::string iconFile;
  };

  [[nodiscard]] static std::expected<std::shared_ptr<X11DisplayServer>, X11Error> create(X11Connection& connection,
                                                                                         Options options);
  ~X11DisplayServer() override;

  std::string_view name() const override { return "x11"; }
  void attach(Window& window) override;
  void detach(Window& window) override;
  void setFrame(Window& window, Rect frame) override;
  void setTitle(Window& window, std::string_view title) override;
  void updateStyle(Window& window) override;
  void setLevel(Window& window, int level) override;
  void orderFront(Window& window) override;
  void orderOut(Window& window) override;
  void makeKey(Window& window) override;
  void handBackKeyboard(Window& window) override;
  void setShadowMargins(Window& window) override;
  void setIgnoresMouseEvents(Window& window, bool ignores) override;
  void setCursor(Window& window, CursorShape shape) override;
  void present(Window& window, const Image& image, std::span<const Rect> damage) override;
  bool framesTitledWindows() const override { return windowManagerFrames_; }
  std::vector<Screen> screens() const override;
  Point mouseLocation() const override;
  std::optional<std::string> layoutCharacters(std::uint16_t virtualKey) const override;
  std::string launchIdentifier(std::string_view program) override;

  // Frames put on the server so far, for measuring.
  std::uint64_t framesPresented() const { return framesPresented_; }

  // The X window that shows `window`, once attached.
  std::optional<xcb_window_t> xWindow(const Window& window) const;
  X11Connection& connection() const { return connection_; }
  X11Keyboard& keyboard() const { return *keyboard_; }
  X11Screens& xScreens() const { return *screens_; }
  // The input method text views use on this display (compose sequences); the program's start
  // installs it on the application with the server.
  std::shared_ptr<X11TextInputContext> textInputContext() const { return textInput_; }

  // The EWMH window type and states a window gets, by its style, level and behaviour.
  struct Presentation {
    std::string type;                 // "_NET_WM_WINDOW_TYPE_…"
    std::vector<std::string> states;  // "_NET_WM_STATE_…"
    bool overrideRedirect = false;    // unmanaged: overlays and the cursor
    bool takesFocus = true;           // WM_HINTS input
    bool onAllDesktops = false;
    bool decorated = false;           // the window manager's frame: title bar and buttons
  };
  // `framed`: a window manager runs that frames titled windows.
  static Presentation presentationFor(const Window& window, bool framed = false);
  // The title the desktop shows for a window titled `title`.
  std::string desktopTitle(std::string_view title) const;

 private:
  struct Record;
  X11DisplayServer(X11Connection& connection, Options options);
  Record* find(const Window& window) const;
  Record* find(xcb_window_t id) const;
  void createXWindow(Record& record);
  void applyStyle(Record& record);
  void applyStates(Record& record, const Presentation& presentation);
  void applyGeometry(Record& record);
  void applyInputShape(Record& record);
  // Tells a compositor the part of a window that is not opaque which it shows as itself.
  void applyFrameExtents(Record& record);
  void restack(Record& record);
  void focus(Record& record);
  void setUserTime(Record& record, xcb_timestamp_t time);
  void settleAttention(Record& record);
  // A window holding the keyboard that is about to leave the pointer's spot (the region it will
  // cover, in root pixels, and its shape) first puts a keeper of its own under the pointer.
  void keepPointer(Record& record, int x, int y, int width, int height, const std::vector<xcb_rectangle_t>& shape);
  void releasePointerKeeper();
  // The image's pixels from (x, y) on, width by height, into the window at (toX, toY), the
  // same place unless given.
  void putPixels(Record& record, const Image& image, int x, int y, int width, int height, int toX = -1, int toY = -1);
  // The same through memory the server shares with us (MIT-SHM), where it can: the server reads
  // the pixels in one go instead of through the socket. False when it cannot.
  bool putSharedPixels(Record& record, const Image& image, int x, int y, int width, int height, int toX, int toY);
  // Room for `bytes` in the shared memory from where the next pixels go, waiting (rarely) until
  // the server has read what was put there before; none without shared memory.
  std::uint8_t* sharedRoom(std::size_t bytes);
  void releaseSharedMemory();
  // Paints a window of ours that is about to leave the screen with what our windows below it
  // last showed, so that the pixels it leaves behind are theirs.
  void showBeneath(Record& leaving);
  bool compositorRuns() const;
  // Cuts the window to its drawn pixels; answers the rows (pixels from the top) whose outline
  // changed where it sent a new one.
  std::optional<std::pair<int, int>> cutToPixels(Record& record, const Image& image, std::span<const Rect> damage);
  void handleEvent(Record& record, const xcb_generic_event_t& event);
  // Tells the window when a person stops or starts seeing it (minimised, unmapped, covered).
  void tellOcclusion(Record& record);
  void handleKey(Record& record, const xcb_key_press_event_t& event, bool press);
  // A press or release of a pointer button as both the core and the XInput 2 events tell it.
  struct ButtonEvent {
    std::uint8_t button = 0;
    xcb_timestamp_t time = 0;
    int rootX = 0, rootY = 0;  // pixels on the root window
    int x = 0, y = 0;          // pixels in the window
    std::uint16_t state = 0;   // modifiers and buttons held, as in a core event
  };
  void handleButton(Record& record, const ButtonEvent& event, bool press);
  void handleMotion(Record& record, int x, int y, std::uint16_t state, xcb_timestamp_t time);
  // XInput 2 pointer events of our windows, the way a touchpad's fine scrolling reaches us.
  void startPointerInput();
  void selectPointerInput(xcb_window_t window);
  void handlePointerInput(const xcb_generic_event_t& event);
  void handleDeviceChanged(const xcb_generic_event_t& event);
  // Reads the scroll axes of the device that moved the pointer, and whether it is a touchpad.
  void learnScrollSource(std::uint16_t device);
  void handleConfigure(Record& record, const xcb_configure_notify_event_t& event);
  void handleClientMessage(Record& record, const xcb_client_message_event_t& event);
  void screensChanged();
  void modifiersChanged(std::uint64_t flags);
  Point locationInWindow(const Record& record, int x, int y) const;
  xcb_cursor_t cursor(CursorShape shape);

  X11Connection& connection_;
  Options options_;
  std::unique_ptr<X11Keyboard> keyboard_;
  std::unique_ptr<X11Compose> compose_;
  std::unique_ptr<X11Screens> screens_;
  std::shared_ptr<X11TextInputContext> textInput_;
  std::unique_ptr<X11Appearance> appearance_;
  // The key event being handed to the application, for the input method.
  bool dispatchingKey_ = false;
  std::uint16_t dispatchKeyCode_ = 0;
  std::uint32_t dispatchKeysym_ = 0;
  // Expires with the server, for work that may outlive it.
  std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
  std::vector<std::unique_ptr<Record>> records_;
  Record* focused_ = nullptr;
  // Tells the application whether one of its windows has the keyboard (asking the server
  // where the focus went when none of ours has it).
  void noteActivation();
  xcb_visualid_t argbVisual_ = 0;
  xcb_colormap_t argbColormap_ = 0;
  xcb_font_t cursorFont_ = 0;
  std::vector<std::pair<CursorShape, xcb_cursor_t>> cursors_;
  std::vector<std::uint8_t> scratch_;
  // The shared memory segment for pixels: unknown until the first frame, then tried once.
  enum class Sharing { unknown, works, unavailable };
  Sharing sharing_ = Sharing::unknown;
  std::uint32_t sharedSegment_ = 0;
  std::uint8_t* sharedData_ = nullptr;
  std::size_t sharedSize_ = 0;
  std::size_t sharedUsed_ = 0;
  // A request sent after the last put from the segment: once its reply is in, the server is
  // done with everything put before it.
  std::optional<unsigned int> sharedFence_;
  std::uint64_t framesPresented_ = 0;
  std::uint16_t lastModifierKey_ = 0;
  // The time of the last key or button event, which a request for the focus carries.
  xcb_timestamp_t lastUserTime_ = XCB_CURRENT_TIME;
  // The identifier this program was started with (DESKTOP_STARTUP_ID), until its first window
  // that takes the keyboard shows; its time is the person's asking, which that window carries.
  std::string startupId_;
  // A one-pixel input-only window kept under a pointer that a window holding the keyboard
  // shrank away from, until the pointer moves or is pressed there.
  xcb_window_t pointerKeeper_ = 0;
  bool keeperShown_ = false;
  std::optional<X11Subscription> keeperSubscription_;
  unsigned launches_ = 0;
  // Click counting: the last press's button, time and place.
  std::uint8_t lastButton_ = 0;
  xcb_timestamp_t lastPressTime_ = 0;
  int lastPressX_ = 0;
  int lastPressY_ = 0;
  int clickCount_ = 0;
  std::uint64_t screensHandler_ = 0;
  // _NET_WM_ICON's value: the program's icon at a few sizes, each its width, height and ARGB
  // pixels. Empty without an icon.
  std::vector<std::uint32_t> icon_;
  // XInput 2's major opcode, 0 where the server has no XInput 2.1 (the core events serve then).
  std::uint8_t inputOpcode_ = 0;
  std::vector<X11Subscription> inputSubscriptions_;
  // The scroll valuators of the device that last moved the pointer. Their values only grow or
  // shrink over the device's life, so a scroll is the change from the last value seen; the last
  // value is unknown after the pointer comes in from another program's window, which saw the
  // changes since.
  struct ScrollAxis {
    std::uint16_t number = 0;
    bool vertical = true;
    double increment = 1;
    std::optional<double> last;
  };
  struct ScrollSource {
    std::uint16_t device = 0;
    bool touchpad = false;
    std::vector<ScrollAxis> axes;
  };
  std::optional<ScrollSource> scrollSource_;
  std::int32_t lastMotionRootX_ = INT32_MIN, lastMotionRootY_ = INT32_MIN;
  // A window manager owned the screen's WM_S selection when the server started.
  bool windowManagerFrames_ = false;
  void writeStates(Record& record, const Presentation& presentation);
};

}  // namespace platform

namespace platform {

// The display a program shows its windows on, chosen at its start: the X display that DISPLAY
// names when it answers (then the connection also serves the system platform), else the
// headless display. Either way it is installed on the application. The connection outlives the
// server (members end in reverse order).
struct StartedDisplay {
  std::unique_ptr<X11Connection> connection;  // none on the headless display
  std::shared_ptr<DisplayServer> server;
};
StartedDisplay startDisplay(const std::string& programName);
// The same with the X server's options (the names its windows carry).
StartedDisplay startDisplay(const X11DisplayServer::Options& options);
// The same for a named display (empty: headless), for tests.
StartedDisplay startDisplay(const std::string& programName, const std::string& displayName);
StartedDisplay startDisplay(const X11DisplayServer::Options& options, const std::string& displayName);

}  // namespace platform
