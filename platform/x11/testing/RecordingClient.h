#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::testing {

// "The other app" of an end-to-end test: a real X client in a process of its own (so it has its
// own pid, window and connection, as a text editor would) that takes the keyboard focus and
// records what arrives in it the way a text field would show it.
//
//   auto server = XvfbServer::start({.windowManager = true});
//   auto client = RecordingClient::start((*server)->displayName());  // focused when it returns
//   (*server)->run("xdotool", {"type", "hello"});
//   EXPECT_TRUE((*client)->waitForText("hello"));
//
// Keys are read through xkbcommon with the server's current key map (keys lent to characters
// off the layout included, as long as the lender keeps them lent until the key has been read:
// xdotool gives them back at once, so its off-layout characters can be lost on a busy machine,
// as in any X program), BackSpace takes back the last character, and Control-V reads the
// CLIPBOARD selection as UTF8_STRING and inserts its text where the caret was (keys typed while
// the paste is on its way land after it). Other chords are recorded but insert nothing.
//
// text() is what the field shows now; events() is every happening in order ("t:<chars>",
// "backspace", "paste:<text>", "paste-failed", "chord:ctrl+x"), so a test can tell a typed
// expansion from a pasted one. The client ends with the object, or when the server goes.
class RecordingClient final {
 public:
  struct Options {
    std::chrono::milliseconds startTimeout{10000};
  };

  // Starts the client on `displayName` (":<n>" of a test's own server) and waits until its window
  // has the focus.
  [[nodiscard]] static std::expected<std::unique_ptr<RecordingClient>, std::string> start(const std::string& displayName,
                                                                                       Options options);
  [[nodiscard]] static std::expected<std::unique_ptr<RecordingClient>, std::string> start(const std::string& displayName) {
    return start(displayName, Options{});
  }
  ~RecordingClient();
  RecordingClient(const RecordingClient&) = delete;
  RecordingClient& operator=(const RecordingClient&) = delete;

  // The client's window and process, as other programs (and Kivo's workspace) see them.
  std::uint32_t window() const { return window_; }
  pid_t pid() const { return pid_; }

  // Takes the focus back (after a test's own window took it) and waits until it has it.
  [[nodiscard]] bool focus(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  // Reads what the client reported so far, without waiting.
  void poll();
  const std::string& text() {
    poll();
    return text_;
  }
  const std::vector<std::string>& events() {
    poll();
    return events_;
  }
  // Waits until text() equals `expected`, for at most `timeout`; answers whether it did.
  bool waitForText(const std::string& expected, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Waits until `done` holds over what was recorded; `done` is asked after every report.
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Forgets what was recorded.
  void clear();

 private:
  RecordingClient() = default;
  bool read(std::chrono::milliseconds wait);
  void take(const std::string& line);

  pid_t pid_ = -1;
  int output_ = -1;  // the client's standard output
  int input_ = -1;   // its standard input
  std::uint32_t window_ = 0;
  bool ready_ = false;
  std::string pending_;
  std::string text_;
  std::vector<std::string> events_;
};

}  // namespace platform::testing
