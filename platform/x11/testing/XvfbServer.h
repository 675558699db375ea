#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Process.h"

namespace platform::testing {

// An X server of a test's own: Xvfb on a display number it picks itself (-displayfd, so tests
// running at once never collide), optionally with openbox managing its windows. Outside tools
// (xdotool, xrandr, xprop) run against it through run(); it ends with the object, or when a
// test kills it to see how the program takes a lost server.
class XvfbServer final {
 public:
  struct Options {
    bool windowManager = false;
    std::string screen = "1280x800x24";
    std::chrono::milliseconds startTimeout{10000};
    // Another window manager to start in openbox's place (its program and arguments, e.g.
    // {"i3", "-c", config}), with `windowManager` set. It runs with a home of its own, which
    // ends with the server, so that what it writes there stays out of the machine's.
    std::vector<std::string> windowManagerCommand = {};
    // More of Xvfb's own arguments (e.g. {"-extension", "Composite"} for a server without a visual
    // that keeps alpha).
    std::vector<std::string> serverArguments = {};
    // Pointing devices of the server's own that a test moves (see scroll and wheelClick): the
    // server is then Xorg on a screen in memory, with a touchpad and a mouse fed through
    // sockets, as a desktop's are through the kernel. Xvfb's pointer has no scroll valuators.
    bool pointingDevices = false;
  };
  enum class PointingDevice { touchpad, mouse };

  [[nodiscard]] static std::expected<std::unique_ptr<XvfbServer>, std::string> start(Options options);
  [[nodiscard]] static std::expected<std::unique_ptr<XvfbServer>, std::string> start() { return start(Options{}); }
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":<n>", for xcb_connect and DISPLAY.
  const std::string& displayName() const { return displayName_; }
  // Runs a tool with DISPLAY set to this server, waiting at most `timeout`.
  [[nodiscard]]
  std::expected<ProcessResult, ProcessFailure> run(const std::string& program, const std::vector<std::string>& arguments,
                                                   std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
  // Ends the server now (and its window manager).
  void kill();
  bool hasWindowManager() const { return windowManager_ > 0; }
  // Starts another program against this server in the background (a compositor, a settings
  // daemon), with the window manager's home when it has one of its own; it ends with the server.
  // Answers its process, or none.
  std::optional<pid_t> startBeside(const std::vector<std::string>& arguments);

  // With `pointingDevices`: moves the device's scroll valuators by `horizontal` and `vertical`
  // (120 a wheel notch, down and right positive), as a finger on the touchpad or a mouse's
  // fine wheel does; answers once the server has taken it in.
  [[nodiscard]] bool scroll(PointingDevice device, double horizontal, double vertical);
  // Moves the pointer by the device, by (dx, dy) before the server's acceleration.
  [[nodiscard]] bool move(PointingDevice device, double dx, double dy);
  // A press and release of one of the device's buttons (4 to 7 are a notched wheel's).
  [[nodiscard]] bool click(PointingDevice device, int button);

 private:
  XvfbServer() = default;
  std::vector<std::string> environment() const;

  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string displayName_;
  // The home of a window manager started in openbox's place, and what else started beside.
  std::string windowManagerHome_;
  std::vector<pid_t> beside_;
  // Xorg's folder (its configuration, log and the devices' sockets) and the open sockets.
  std::string xorgFolder_;
  int deviceSockets_[2] = {-1, -1};
  int deviceSocket(PointingDevice device);
  bool sendToDevice(PointingDevice device, const void* message, std::size_t size);
  std::vector<std::string> besideEnvironment() const;
};

}  // namespace platform::testing
