#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>

#include "Kivo/windows/WindowManager.h"
#include "platform/foundation/Log.h"
#include "platform/system/Displays.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/tests/x11/X11SystemFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/X11DisplayServer.h"
#include "window-engine/AccessibilityWindow.h"
#include "window-engine/Cursor.h"
#include "window-engine/Log.h"
#include "window-engine/Snapper.h"

namespace kivo {
namespace {

using platform::Point;
using platform::Rect;

// Window management as Kivo starts it on a desktop: the manager over the real engine, its
// overlays on the X server, other programs' windows played by xlogo and driven by xdotool.
class X11WindowManagerTests : public platform::X11SystemFixture {
 protected:
  void SetUp() override {
    X11SystemFixture::SetUp();
    if (HasFatalFailure()) return;
    platform::Application::resetForTesting();
    platform::StatusBar::resetForTesting();
    display = platform::startDisplay("Kivo", server->displayName());
    ASSERT_TRUE(display.connection);
    platform::SystemPlatform::stop();
    platform::SystemPlatform::startReal(*display.connection);
    vrel::Cursor::resetForTesting();
    platform::setLogSink(log);
    vrel::Log::overrideForTesting(true);
  }
  void TearDown() override {
    manager.reset();
    vrel::Log::overrideForTesting(std::nullopt);
    platform::setLogSink(nullptr);
    platform::SystemPlatform::stop();
    vrel::Cursor::resetForTesting();
    platform::StatusBar::resetForTesting();
    platform::Application::resetForTesting();
    display.server.reset();
    display.connection.reset();
    X11SystemFixture::TearDown();
  }
  // The person's hand and keys, played by xdotool while the test's loop serves as Kivo's main
  // thread does: the engine asks the main thread whether the pointer is over one of Kivo's own
  // windows and takes no answer within its short patience as yes, leaving the window alone.
  void pointTo(Point p) {
    toolServing("xdotool", {"mousemove", fmt::format("{}", static_cast<int>(p.x)), fmt::format("{}", static_cast<int>(p.y))});
  }
  void keys(const std::vector<std::string>& arguments) { toolServing("xdotool", arguments); }
  // Keys reach the engine on its tap thread, which follows the pointer only once their chord
  // has armed a gesture; pointer moves made before that are not the gesture's. The engine's
  // log says when it armed, and the hand moves from then on, as a person's does.
  std::size_t logged() const { return log->messages("vrel").size(); }
  // The engine's log since `mark`, for a failure's message.
  std::string engineLog(std::size_t mark = 0) const {
    std::string text;
    auto lines = log->messages("vrel");
    for (std::size_t i = mark; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
  }
  bool armedSince(std::size_t mark, const std::string& gesture) {
    return waitFor([&] {
      auto lines = log->messages("vrel");
      for (std::size_t i = mark; i < lines.size(); ++i) {
        if (lines[i].find("-> arm(" + gesture + ",") != std::string::npos) return true;
      }
      return false;
    });
  }
  std::optional<vrel::AccessibilityWindow> windowOf(pid_t pid) {
    std::optional<vrel::AccessibilityWindow> found;
    waitFor([&] {
      auto list = vrel::AccessibilityWindow::windows(pid);
      if (!list || list->empty()) return false;
      vrel::AccessibilityWindow w{list->front()};
      if (!w.frame()) return false;
      found = w;
      return true;
    });
    return found;
  }

  platform::StartedDisplay display;
  std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
  std::unique_ptr<platform::UserDefaults> defaults =
      platform::makeMemoryDefaults({{"windowManagementEnabled", platform::PlistValue(true)}});
  std::unique_ptr<WindowManager> manager;
};

TEST_F(X11WindowManagerTests, TheMoveChordDragsWithKivosHandAndARetapShowsTheLeftHalfBeforeSnapping) {
  pid_t logo = spawn({"xlogo", "-geometry", "300x200+500+300"});
  auto window = windowOf(logo);
  ASSERT_TRUE(window);
  manager = std::make_unique<WindowManager>(*defaults);
  ASSERT_TRUE(manager->setEnabled(true));
  ASSERT_TRUE(waitFor([&] { return manager->indicator() != nullptr; })) << "the deferred start never ran";

  Rect start = *window->frame();
  Point p0{start.midX(), start.midY()};
  pointTo(p0);
  std::size_t mark = logged();
  keys({"keydown", "super+ctrl"});
  ASSERT_TRUE(armedSince(mark, "move")) << "the chord did not arm the move";
  pointTo({p0.x + 10, p0.y});
  pointTo({p0.x + 80, p0.y + 40});
  EXPECT_TRUE(waitFor([&] { return window->frame() == start.offsetBy(80, 40); })) << "the window did not follow\n"
                                                                                << engineLog(mark);
  if (vrel::Cursor::canHide()) {
    // Kivo's closed hand is where the pointer is, the system cursor hidden.
    EXPECT_TRUE(waitFor([&] {
      auto* cursor = manager->cursor();
      return cursor && cursor->window() && cursor->window()->isVisible() && cursor->view() &&
             cursor->view()->figure() == CursorFigure::closedHand();
    }));
  }
  keys({"keyup", "super+ctrl"});
  EXPECT_TRUE(waitFor([&] { return !manager->cursor()->window() || !manager->cursor()->window()->isVisible(); }));

  // Snap: the move chord with its retap key lifted and pressed again, then a drag to the left.
  // The retap counts on the server's clock, so the lift and the press go in one run of
  // xdotool: a person's retap is quick, while starting a program on a busy machine may take
  // longer than the double-click interval.
  Rect moved = *window->frame();
  Point p1{moved.midX(), moved.midY()};
  pointTo(p1);
  mark = logged();
  keys({"keydown", "super+ctrl"});
  ASSERT_TRUE(armedSince(mark, "move"));
  mark = logged();
  keys({"keyup", "ctrl", "keydown", "ctrl"});
  ASSERT_TRUE(armedSince(mark, "snap")) << "the retap did not arm the snap";
  pointTo({p1.x - 40, p1.y});
  pointTo({p1.x - 400, p1.y + 10});
  auto area = platform::SystemPlatform::get<platform::Displays>().displays().front().workArea;
  Rect left = vrel::Snapper{}.frame(vrel::Snapper::Target::left, area);
  EXPECT_TRUE(waitFor([&] { return manager->overlay()->window() && manager->overlay()->window()->isVisible(); }))
      << "no snap field was shown\n" << engineLog(mark);
  if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
    waitFor([] { return false; }, std::chrono::milliseconds(300));  // the field's frame is drawn
    tool("import", {"-window", "root", std::string(folder) + "/window-manager-snap-field.png"});
  }
  keys({"keyup", "super+ctrl"});
  EXPECT_TRUE(waitFor([&] { return window->frame() == left; })) << "the window did not snap to the left half\n"
                                                               << engineLog(mark);
  EXPECT_TRUE(waitFor([&] { return !manager->overlay()->window() || !manager->overlay()->window()->isVisible(); }));

  manager->stop();
  EXPECT_FALSE(manager->isRunning());
  EXPECT_EQ(manager->indicator(), nullptr);
}

}  // namespace
}  // namespace kivo
