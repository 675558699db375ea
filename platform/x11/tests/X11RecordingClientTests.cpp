#include "platform/x11/testing/RecordingClient.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/x11/testing/XvfbServer.h"

namespace platform::testing {
namespace {

// The client other libraries' end-to-end tests type into: what xdotool and xclip deliver must be
// exactly what it records, or those tests would blame the wrong side.
class X11RecordingClientTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    auto started = XvfbServer::start({.windowManager = GetParam()});
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    auto client = RecordingClient::start(server->displayName());
    ASSERT_TRUE(client) << client.error();
    recorder = std::move(*client);
  }
  void TearDown() override {
    recorder.reset();
    server.reset();
  }

  void tool(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = server->run(program, arguments);
    ASSERT_TRUE(result) << program << " did not start";
    ASSERT_TRUE(result->status.succeeded()) << program << ": " << result->standardError;
  }

  std::unique_ptr<XvfbServer> server;
  std::unique_ptr<RecordingClient> recorder;
};

TEST_P(X11RecordingClientTest, RecordsTypingBackspacesAndPastesInOrder) {
  EXPECT_NE(recorder->window(), 0u);
  tool("xdotool", {"type", "--delay", "5", "Hej;x"});
  tool("xdotool", {"key", "BackSpace"});
  ASSERT_TRUE(recorder->waitForText("Hej;")) << recorder->text();

  tool("xdotool", {"type", "--delay", "5", "bl"});
  ASSERT_TRUE(recorder->waitForText("Hej;bl")) << recorder->text();

  // xclip serves the selection from a process of its own, in the background once it owns it.
  auto clip = server->run("sh", {"-c", "printf '\\303\\270 pasted' | xclip -selection clipboard -i >/dev/null 2>&1"});
  ASSERT_TRUE(clip && clip->status.succeeded());
  // Its background half may take the selection a moment after the foreground one has gone.
  auto owned = [&] {
    auto read = server->run("xclip", {"-o", "-selection", "clipboard"});
    return read && read->standardOutput == "ø pasted";
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!owned() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(owned());
  tool("xdotool", {"key", "ctrl+v", "ctrl+x", "a"});
  ASSERT_TRUE(recorder->waitForText("Hej;blø pasteda")) << recorder->text();
  const auto& events = recorder->events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 3], "paste:ø pasted");
  EXPECT_EQ(events[events.size() - 2], "chord:ctrl+x");
  EXPECT_EQ(events.back(), "t:a");
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, X11RecordingClientTest, ::testing::Bool());

}  // namespace
}  // namespace platform::testing
