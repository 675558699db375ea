#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "KivoSettings/intro/SetupWindow.h"
#include "KivoSettings/tests/support/X11SettingsDisplay.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using Message = SettingsBridge::Message;

// Kivo answering everything with an empty reply, and remembering what it was sent.
struct QuietKivo final : SettingsChannel {
  std::vector<Message> sent;
  std::optional<SettingsReply> send(Message message, const SettingsRequest&) override {
    sent.push_back(message);
    return SettingsReply{};
  }
};

// The setup window on a real X server: it appears, and a person's clicks walk its pages.
class X11SetupWindowTests : public testing::X11SettingsDisplay {
 protected:
  void SetUp() override { startDisplay(); }
  void TearDown() override {
    window.reset();
    stopDisplay();
  }
  // Aimed inside the window as the server has it: a window manager may still be placing the
  // window when the click comes, and the window hears where it went only a moment later.
  void click(platform::View& view) {
    platform::Rect r = view.convertRectToView(view.bounds(), nullptr);
    auto id = std::static_pointer_cast<platform::X11DisplayServer>(server)->xWindow(*window);
    ASSERT_TRUE(id);
    double height = window->contentView()->bounds().height();
    auto moved = xvfb->run("xdotool", {"mousemove", "--window", std::to_string(*id), std::to_string(static_cast<int>(r.midX())),
                                       std::to_string(static_cast<int>(height - r.midY())), "click", "1"});
    ASSERT_TRUE(moved && moved->status.succeeded());
  }

  QuietKivo kivo;
  std::shared_ptr<SetupWindow> window;
};

TEST_F(X11SetupWindowTests, TheWindowAppearsAndClicksWalkItsPages) {
  window = SetupWindow::make(&kivo, nullptr, std::nullopt, true, SetupScatter::makePlacements());
  window->setFrameOrigin({200, 150});
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return window->isVisible() && !window->viewsNeedDisplay(); }));
  auto found = xvfb->run("xdotool", {"search", "--name", "Set Up Kivo"});
  ASSERT_TRUE(found && found->status.succeeded()) << "the setup window is not on the server";
  screenshot("x11-setup-shortcut-page");

  click(window->nextButton());
  ASSERT_TRUE(waitFor([&] { return window->page() == Setup::Page::login; }));
  EXPECT_NE(std::find(kivo.sent.begin(), kivo.sent.end(), Message::loginStatus), kivo.sent.end());
  click(window->nextButton());
  ASSERT_TRUE(waitFor([&] { return window->page() == Setup::Page::access && !window->viewsNeedDisplay(); }));
  EXPECT_EQ(window->nextButton().title(), "Start Kivo");
  screenshot("x11-setup-access-page");
  bool done = false;
  window->onDone = [&] { done = true; };
  click(window->nextButton());
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_FALSE(window->isVisible());
}

// Minimised by the desktop, the window is out of sight: page 3 stops asking Kivo and starts
// again when the person brings the window back.
class X11SetupWindowOnDesktopTests : public X11SetupWindowTests {
 protected:
  void SetUp() override {
    platform::setLogSink(log);
    startDisplay(true);
  }
  void TearDown() override {
    X11SetupWindowTests::TearDown();
    platform::setLogSink(nullptr);
  }
  bool logged(const std::string& line) {
    return waitFor(
        [&] {
          auto lines = log->messages("intro");
          return std::find(lines.begin(), lines.end(), line) != lines.end();
        },
        10000ms);
  }
  std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
};

TEST_F(X11SetupWindowOnDesktopTests, AMinimisedWindowStopsPollingUntilItIsShownAgain) {
  // Kivo's answers come on the main queue, as the client's probe delivers them.
  SetupWindow::Ask probe = [this](Message message, std::function<void(std::optional<SettingsReply>)> done) {
    auto answer = kivo.send(message, {});
    platform::mainQueue().post([done, answer] { done(answer); });
  };
  window = SetupWindow::make(&kivo, probe, std::nullopt, true, SetupScatter::makePlacements());
  window->setFrameOrigin({200, 150});
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return window->isVisible() && !window->viewsNeedDisplay(); }));
  click(window->nextButton());
  ASSERT_TRUE(waitFor([&] { return window->page() == Setup::Page::login; }));
  click(window->nextButton());
  ASSERT_TRUE(waitFor([&] { return window->page() == Setup::Page::access; }));
  ASSERT_TRUE(logged("Side 3's ur starter"));
  auto id = std::static_pointer_cast<platform::X11DisplayServer>(server)->xWindow(*window);
  ASSERT_TRUE(id);

  auto minimised = xvfb->run("xdotool", {"windowminimize", std::to_string(*id)});
  ASSERT_TRUE(minimised && minimised->status.succeeded());
  EXPECT_TRUE(logged("Opsætningsvinduet ses: nej"));
  EXPECT_TRUE(logged("Side 3's ur stopper: vinduet ses ikke"));
  screenshot("x11-setup-minimised");
  auto asked = [&] { return std::count(kivo.sent.begin(), kivo.sent.end(), Message::setupAccessStatus); };
  auto before = asked();

  log->clear();
  auto restored = xvfb->run("xdotool", {"windowactivate", std::to_string(*id)});
  ASSERT_TRUE(restored && restored->status.succeeded());
  EXPECT_TRUE(logged("Opsætningsvinduet ses: ja"));
  // Shown again, it asks Kivo at once (as it does again when it takes the keyboard) and polls on.
  EXPECT_TRUE(logged("Side 3's ur starter"));
  EXPECT_TRUE(waitFor([&] { return asked() > before + 2; }, 10000ms));
}

}  // namespace
}  // namespace kivo
