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
  };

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

 private:
  XvfbServer() = default;
  std::vector<std::string> environment() const;

  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string displayName_;
  // The home of a window manager started in openbox's place, and what else started beside.
  std::string windowManagerHome_;
  std::vector<pid_t> beside_;
  std::vector<std::string> besideEnvironment() const;
};

}  // namespace platform::testing
