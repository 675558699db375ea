#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "KivoSettings/controls/ShortcutRecorderView.h"
#include "KivoSettings/tests/support/X11SettingsDisplay.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// A shortcut recorder in a window on a real X server of the test's own; xdotool plays the person.
class X11ShortcutRecorderTests : public testing::X11SettingsDisplay {
 protected:
  void TearDown() override {
    window.reset();
    stopDisplay();
  }
  std::unique_ptr<platform::Window> window;
};

TEST_F(X11ShortcutRecorderTests, ACharacterTypedOnALentKeyCodeIsNotRecorded) {
  startDisplay();
  ASSERT_FALSE(HasFatalFailure());
  window = std::make_unique<platform::Window>(platform::Rect{200, 300, 300, 120}, platform::WindowStyle::titled);
  auto recorder = std::make_shared<ShortcutRecorderView>();
  recorder->setFrame({70, 47, 160, 26});
  window->contentView()->addSubview(recorder);
  std::vector<Shortcut> recorded;
  recorder->onRecord = [&](Shortcut shortcut) {
    recorded.push_back(shortcut);
    return true;
  };
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return window->isVisible() && !window->viewsNeedDisplay(); }));

  // A click on the field starts the recording.
  platform::Rect field = recorder->convertRectToView(recorder->bounds(), nullptr)
                             .offsetBy(window->frame().minX(), window->frame().minY());
  double height = platform::Screen::screens().front().frame.height();
  auto clicked = xvfb->run("xdotool", {"mousemove", std::to_string(static_cast<int>(field.midX())),
                                       std::to_string(static_cast<int>(height - field.midY())), "click", "1"});
  ASSERT_TRUE(clicked && clicked->status.succeeded());
  ASSERT_TRUE(waitFor([&] { return recorder->isRecording(); }));

  // The server's layout has no ø: xdotool lends a spare key code to it for the stroke. No hot key
  // could be grabbed on that code, so the field keeps recording; Control-K then ends it.
  auto lent = xvfb->run("xdotool", {"key", "--delay", "20", "ctrl+oslash"});
  ASSERT_TRUE(lent && lent->status.succeeded());
  auto plain = xvfb->run("xdotool", {"key", "--delay", "20", "ctrl+k"});
  ASSERT_TRUE(plain && plain->status.succeeded());
  ASSERT_TRUE(waitFor([&] { return !recorded.empty(); }));
  EXPECT_EQ(recorded.front().keyCode, platform::KeyCode::k) << "recorded key code " << recorded.front().keyCode;
  EXPECT_EQ(recorded.front().modifiers, Shortcut::control);
  EXPECT_EQ(recorded.size(), 1u);
  EXPECT_FALSE(recorder->isRecording());
}

}  // namespace
}  // namespace kivo
