#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Kivo/windows/OwnWindows.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// The headless screen is 1440 x 900 points with its origin at the bottom-left: a window at
// (100, 600) of 200 x 100 spans y 200 to 300 counted from the top.
struct Desktop {
  platform::testing::UIEnvironment ui;
  platform::Window panel{{100, 600, 200, 100}, platform::WindowStyle::borderless};
  platform::Window overlay{{500, 600, 200, 100}, platform::WindowStyle::borderless};
  Desktop() {
    panel.orderFront();
    overlay.setIgnoresMouseEvents(true);
    overlay.orderFront();
  }
};

TEST(OwnWindowsTests, OnlyShownWindowsThatTakeTheMouseCount) {
  Desktop d;
  EXPECT_TRUE(OwnWindows::contains(150, 250));
  EXPECT_FALSE(OwnWindows::contains(150, 150));  // above the panel
  EXPECT_FALSE(OwnWindows::contains(550, 250));  // on the overlay, which lets clicks through
  d.panel.orderOut();
  EXPECT_FALSE(OwnWindows::contains(150, 250));
}

TEST(OwnWindowsTests, WithoutScreensNothingIsOursAndNothingConverts) {
  Desktop d;
  platform::displayOptions().hasMainScreen = false;
  EXPECT_FALSE(OwnWindows::contains(150, 250));
  EXPECT_FALSE(OwnWindows::appKitRectFromTopLeft({0, 0, 100, 50}));
}

TEST(OwnWindowsTests, ARectangleAtTheTopLeftTurnsIntoBottomLeftCoordinates) {
  Desktop d;
  auto converted = OwnWindows::appKitRectFromTopLeft({0, 0, 100, 50});
  ASSERT_TRUE(converted);
  EXPECT_EQ(*converted, (platform::Rect{0, 850, 100, 50}));
  EXPECT_EQ(*OwnWindows::appKitRectFromTopLeft({10, 200, 30, 40}), (platform::Rect{10, 660, 30, 40}));
}

TEST(OwnWindowsTests, AnotherThreadGetsTheMainThreadsAnswerOrYesWhenItIsBusy) {
  Desktop d;
  // The main thread serves its queue: the asking thread gets the real answer.
  for (auto [x, y, expected] : {std::tuple{150.0, 250.0, true}, std::tuple{150.0, 150.0, false}}) {
    std::atomic<bool> done = false;
    auto asked = std::async(std::launch::async, [&, x = x, y = y] {
      bool answer = OwnWindows::contains(x, y);
      done = true;
      return answer;
    });
    while (!done) {
      d.ui.loop.drain();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(asked.get(), expected);
  }
  // The main thread is held up past the patience: a point off every window counts as ours.
  auto started = std::chrono::steady_clock::now();
  auto blocked = std::async(std::launch::async, [] { return OwnWindows::contains(150, 150); });
  EXPECT_TRUE(blocked.get());
  EXPECT_GE(std::chrono::steady_clock::now() - started, OwnWindows::patience);
  // The late question still runs on the main thread and changes nothing.
  d.ui.loop.drain();
}

}  // namespace
}  // namespace kivo
