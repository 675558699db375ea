#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Kivo/windows/WindowSwitcherService.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/WindowServer.h"
#include "platform/system/tests/x11/X11SystemFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/x11/testing/RecordingClient.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// The switcher as Kivo runs it on a desktop: a real X server with openbox, the application's
// windows on it, the real system areas, and other programs' windows played by xlogo and xclock.
class X11WindowSwitcherTests : public platform::X11SystemFixture {
 protected:
  void SetUp() override {
    X11SystemFixture::SetUp();
    if (HasFatalFailure()) return;
    platform::Application::resetForTesting();
    display = platform::startDisplay("Kivo", server->displayName());
    ASSERT_TRUE(display.connection);
    platform::SystemPlatform::stop();
    platform::SystemPlatform::startReal(*display.connection);
  }
  void TearDown() override {
    service.reset();
    // The reader's accessibility read runs to its end on a thread of its own.
    waitFor([] { return WindowSwitcherReader::accessibilityReadsInFlight() == 0; }, std::chrono::milliseconds(30000));
    platform::SystemPlatform::stop();
    platform::Application::resetForTesting();
    display.server.reset();
    display.connection.reset();
    X11SystemFixture::TearDown();
  }

  // The window of a program once the window server lists it.
  std::optional<platform::WindowInfo> windowOf(pid_t pid) {
    std::optional<platform::WindowInfo> found;
    waitFor([&] {
      auto list = platform::SystemPlatform::get<platform::WindowServer>().windowList(
          platform::WindowListOption::onScreenOnly, 0);
      if (!list) return false;
      for (const auto& info : *list) {
        if (info.ownerPID == pid && info.layer == 0) found = info;
      }
      return found.has_value();
    });
    return found;
  }

  std::string activeWindow() {
    auto result = server->run("xdotool", {"getactivewindow"});
    return result && result->status.succeeded() ? result->standardOutput : std::string();
  }

  platform::StartedDisplay display;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::unique_ptr<WindowSwitcherService> service;
};

TEST_F(X11WindowSwitcherTests, TheChordShowsTheFrontProgramsWindowsAndLettingGoRaisesAndFocusesTheChosenOne) {
  pid_t clock = spawn({"xclock", "-geometry", "200x200+900+450"});
  ASSERT_TRUE(windowOf(clock));
  pid_t first = spawn({"xlogo", "-geometry", "300x200+80+80", "-title", "Logo en"});
  auto back = windowOf(first);
  ASSERT_TRUE(back);
  pid_t second = spawn({"xlogo", "-geometry", "420x260+460+160", "-title", "Logo to"});
  auto front = windowOf(second);
  ASSERT_TRUE(front);
  ASSERT_TRUE(waitFor([&] { return WindowSwitcherReader::frontWindowID() == front->number; }));

  service = std::make_unique<WindowSwitcherService>(*defaults);
  service->isEnabled = true;
  service->setShortcut(Shortcut{50, Shortcut::command});  // Super-grave on X11
  ASSERT_TRUE(service->hasTap());

  tool("xdotool", {"keydown", "super"});
  tool("xdotool", {"key", "grave"});
  ASSERT_TRUE(waitFor([&] {
    return service->isShown() && service->panel()->view().cards().size() == 2 &&
           service->panel()->view().hasThumbnail(0) && service->panel()->view().hasThumbnail(1);
  })) << "the switcher did not show both windows of the front program";
  // The front window shows already: the one behind it is chosen.
  EXPECT_EQ(service->session()->selection, 1);
  EXPECT_TRUE(service->panel()->isVisible());

  platform::HeadlessDisplay::writeArtifact(*service->panel(), "switcher-x11-panel");
  if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
    std::filesystem::create_directories(folder);
    // What the person sees: the panel over the other programs' windows.
    waitFor([] { return false; }, 200ms);
    tool("import", {"-window", "root", (std::filesystem::path(folder) / "switcher-x11-screen.png").string()});
  }

  tool("xdotool", {"keyup", "super"});
  EXPECT_TRUE(waitFor([&] { return !service->isShowing(); }));
  EXPECT_TRUE(waitFor([&] { return WindowSwitcherReader::frontWindowID() == back->number; }, 8000ms))
      << "the chosen window was not raised";
  EXPECT_TRUE(waitFor([&] { return std::strtoul(activeWindow().c_str(), nullptr, 10) == back->number; }, 8000ms))
      << "the chosen window did not get the focus";
  EXPECT_FALSE(service->panel()->isVisible());
}

// The keys typed while the switcher shows are its own: the program in front receives none of
// them, and its keys reach it again once the switcher is gone.
TEST_F(X11WindowSwitcherTests, KeysTypedDuringASwitcherSessionReachNoOtherProgram) {
  pid_t logo = spawn({"xlogo", "-geometry", "300x200+80+80", "-title", "Logo en"});
  ASSERT_TRUE(windowOf(logo));
  auto client = platform::testing::RecordingClient::start(server->displayName());
  ASSERT_TRUE(client) << client.error();
  auto& front = **client;

  service = std::make_unique<WindowSwitcherService>(*defaults);
  service->isEnabled = true;
  service->setShortcut(Shortcut{50, Shortcut::command});  // Super-grave on X11
  ASSERT_TRUE(service->hasTap());

  tool("xdotool", {"keydown", "super"});
  tool("xdotool", {"key", "grave"});
  ASSERT_TRUE(waitFor([&] { return service->isShowing(); })) << "no switcher session";
  tool("xdotool", {"key", "x", "Right", "BackSpace", "y"});
  tool("xdotool", {"keyup", "super"});
  EXPECT_TRUE(waitFor([&] { return !service->isShowing(); }));
  ASSERT_TRUE(front.focus());
  tool("xdotool", {"type", "ok"});
  ASSERT_TRUE(front.waitUntil([&] { return front.text() == "ok"; }, 5000ms)) << "it shows \"" << front.text() << "\"";
  EXPECT_EQ(front.events(), (std::vector<std::string>{"t:o", "t:k"}))
      << "a key of the session reached the program";
}

}  // namespace
}  // namespace kivo
