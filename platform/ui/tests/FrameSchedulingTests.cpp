#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/FrameScheduler.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/HeadlessDisplayServer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// A filled square that counts its drawing and its layouts.
class Swatch : public View {
 public:
  using View::View;
  void draw(GraphicsContext& c, const Rect&) override {
    ++draws;
    c.setFillColor(colour);
    c.fillRect(bounds());
  }
  void layout() override {
    ++layouts;
    View::layout();
  }
  Color colour = Color::rgb255(200, 0, 0);
  int draws = 0;
  int layouts = 0;
};

struct FrameFixture {
  testing::UIEnvironment env;
  HeadlessDisplayServer& server = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
  Window window{{0, 0, 200, 100}, WindowStyle::borderless};
  std::shared_ptr<Swatch> left = std::make_shared<Swatch>(Rect{10, 10, 40, 40});
  std::shared_ptr<Swatch> right = std::make_shared<Swatch>(Rect{120, 10, 40, 40});

  FrameFixture() {
    displayOptions().mainScreenScale = 1;
    window.setBackingScaleFactor(1);
    window.contentView()->addSubview(left);
    window.contentView()->addSubview(right);
  }
  // Serves the main queue until it is idle, as the run loop does between events.
  void settle() {
    while (env.loop.drain() > 0) {
    }
  }
  // One refresh of a 60 Hz screen passes.
  void refresh() {
    env.clock.advance(std::chrono::nanoseconds(16'666'667));
    settle();
  }
  int presents() const { return server.record(window) ? server.record(window)->presentCount : 0; }
};

TEST(FrameScheduling, AskingForDisplayDrawsOneFrameOnTheRunLoopAndOnlyWhatChanged) {
  FrameFixture f;
  f.window.orderFront();
  EXPECT_EQ(f.presents(), 0);  // never drawn on the spot
  f.settle();
  ASSERT_EQ(f.presents(), 1);
  EXPECT_EQ(f.server.record(f.window)->lastDamage, (std::vector<Rect>{{0, 0, 200, 100}}));

  // Nothing changes: nothing is drawn, however long the screen stays up.
  for (int i = 0; i < 10; ++i) f.refresh();
  EXPECT_EQ(f.presents(), 1);
  EXPECT_EQ(f.right->draws, 1);

  // Several requests in one turn of the loop make one frame that covers the view and its ring.
  f.right->colour = Color::rgb255(0, 0, 200);
  f.right->setNeedsDisplay();
  f.right->setNeedsDisplay();
  f.refresh();
  ASSERT_EQ(f.presents(), 2);
  EXPECT_EQ(f.server.record(f.window)->lastDamage, (std::vector<Rect>{{116, 6, 48, 48}}));

  // The presented frame is the whole window, equal to a fresh rendering of it.
  auto fresh = HeadlessDisplay::snapshot(f.window);
  ASSERT_TRUE(fresh);
  const Image& shown = *f.server.record(f.window)->presented;
  for (Point p : {Point{30, 30}, Point{140, 30}, Point{100, 80}}) {
    int x = int(p.x), y = shown.pixelHeight() - 1 - int(p.y);
    EXPECT_EQ(shown.pixel(x, y), fresh->pixel(x, y)) << p.x << "," << p.y;
  }
  EXPECT_EQ(shown.pixel(140, 69), (Rgba8{0, 0, 200, 255}));
}

// A view that moves (a caret by a letter) draws where it was and where it is now; the rest of
// its superview, and the views there, stay as they were, and no trace of it is left behind.
TEST(FrameScheduling, AMovedViewRedrawsItsOldAndNewPlacesOnly) {
  FrameFixture f;
  f.window.orderFront();
  f.settle();
  int rightDraws = f.right->draws;
  f.left->setFrameOrigin({15, 10});
  f.refresh();
  ASSERT_EQ(f.presents(), 2);
  EXPECT_EQ(f.server.record(f.window)->lastDamage, (std::vector<Rect>{{6, 6, 53, 48}}));
  EXPECT_EQ(f.right->draws, rightDraws);
  auto fresh = HeadlessDisplay::snapshot(f.window);
  ASSERT_TRUE(fresh);
  const Image& shown = *f.server.record(f.window)->presented;
  for (int x : {8, 12, 30, 52, 56}) {
    int y = shown.pixelHeight() - 1 - 30;
    EXPECT_EQ(shown.pixel(x, y), fresh->pixel(x, y)) << x;
  }
}

TEST(FrameScheduling, LayoutRunsBeforeTheFrameAndHiddenWindowsWait) {
  FrameFixture f;
  f.window.orderFront();
  f.settle();
  int layouts = f.left->layouts;
  f.left->setNeedsLayout();
  EXPECT_EQ(f.left->layouts, layouts);
  f.refresh();
  EXPECT_EQ(f.left->layouts, layouts + 1);
  EXPECT_EQ(f.presents(), 1);  // a layout that moved nothing draws nothing

  // While hidden the window draws nothing; shown again, its changes appear in one frame.
  f.window.orderOut();
  f.left->setNeedsDisplay();
  f.refresh();
  EXPECT_EQ(f.presents(), 1);
  f.window.orderFront();
  f.refresh();
  EXPECT_EQ(f.presents(), 2);
}

TEST(FrameScheduling, RunningAnimationsDrawEveryRefreshUntilTheyEnd) {
  FrameFixture f;
  f.left->setWantsLayer(true);
  f.left->layer()->setBackgroundColor(Color::rgb255(0, 150, 0));
  f.window.orderFront();
  f.settle();
  int before = f.presents();

  auto fade = std::make_shared<BasicAnimation>("opacity");
  fade->fromValue = 1.0;
  fade->toValue = 0.0;
  fade->duration = 0.1;
  f.left->layer()->addAnimation(fade, "fade");
  EXPECT_TRUE(FrameScheduler::isTicking());
  for (int i = 0; i < 12; ++i) f.refresh();
  int during = f.presents() - before;
  // 0.1 s at 60 Hz is six refreshes, and the last one shows the end.
  EXPECT_GE(during, 6);
  EXPECT_LE(during, 8);
  EXPECT_FALSE(FrameScheduler::isTicking());
  const Image& last = *f.server.record(f.window)->presented;
  EXPECT_EQ(last.pixel(30, 69), (Rgba8{200, 0, 0, 255}));  // back to its model opacity of 1

  int after = f.presents();
  for (int i = 0; i < 5; ++i) f.refresh();
  EXPECT_EQ(f.presents(), after);
}

TEST(FrameScheduling, DisplayLinksTickAtTheScreensRateOrSlowerWhenAsked) {
  FrameFixture f;
  std::vector<double> fast, slow;
  DisplayLink a([&](double now, double) { fast.push_back(now); });
  DisplayLink b([&](double now, double) { slow.push_back(now); });
  b.setPreferredFrameRate(24, 30, 30);
  a.start();
  b.start();
  for (int i = 0; i < 12; ++i) f.refresh();
  a.stop();
  b.stop();
  EXPECT_GE(fast.size(), 12u);
  EXPECT_LE(fast.size(), 13u);
  EXPECT_GE(slow.size(), 6u);
  EXPECT_LE(slow.size(), 7u);
  for (std::size_t i = 1; i < fast.size(); ++i) EXPECT_NEAR(fast[i] - fast[i - 1], 1.0 / 60, 1e-6);
  for (int i = 0; i < 5; ++i) f.refresh();
  EXPECT_FALSE(FrameScheduler::isTicking());
}


TEST(FrameScheduling, AStepAnimationDrawsOnlyAtItsStepsAndOnlyItsView) {
  FrameFixture f;
  f.left->setWantsLayer(true);
  f.window.orderFront();
  f.settle();
  int before = f.presents();

  // Off from 0.3 s to 0.9 s of every 1.2 s, for ever: a caret's blink.
  auto blink = std::make_shared<KeyframeAnimation>("opacity");
  blink->values = {1.0, 0.0, 1.0};
  blink->keyTimes = {0, 0.25, 0.75, 1};
  blink->calculationMode = KeyframeAnimation::CalculationMode::discrete;
  blink->duration = 1.2;
  blink->repeatCount = 1e30;
  f.left->layer()->addAnimation(blink, "blink");
  int rightDraws = f.right->draws;
  std::vector<int> frames;  // the refreshes that presented
  for (int i = 1; i <= 150; ++i) {  // 2.5 s
    int n = f.presents();
    f.refresh();
    if (f.presents() > n) frames.push_back(i);
  }
  // The start, then the steps at 0.3, 0.9, 1.5, 2.1 s (refreshes 18, 54, 90, 126, or the one
  // after where a step lands between two), and no frame between them: not even where a run
  // ends on the value the next one starts with.
  ASSERT_EQ(frames.size(), 5u) << ::testing::PrintToString(frames);
  EXPECT_EQ(frames[0], 1);
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_NEAR(frames[i], 18 + 36 * int(i - 1), 1);
  EXPECT_EQ(f.presents() - before, 5);
  EXPECT_EQ(f.right->draws, rightDraws);  // the other view is not drawn again
  EXPECT_EQ(f.server.record(f.window)->lastDamage, (std::vector<Rect>{{6, 6, 48, 48}}));
  const Image& shown = *f.server.record(f.window)->presented;
  EXPECT_EQ(shown.pixel(30, 69), (Rgba8{200, 0, 0, 255}));  // on again at 2.1 s

  // A moving animation added between steps is drawn at the next refresh, every refresh.
  auto fade = std::make_shared<BasicAnimation>("opacity");
  fade->fromValue = 1.0;
  fade->toValue = 0.0;
  fade->duration = 0.1;
  f.right->setWantsLayer(true);
  f.right->layer()->addAnimation(fade, "fade");
  int n = f.presents();
  for (int i = 0; i < 6; ++i) f.refresh();
  EXPECT_GE(f.presents() - n, 5);

  f.left->layer()->removeAnimationForKey("blink");
  for (int i = 0; i < 10; ++i) f.refresh();
  EXPECT_FALSE(FrameScheduler::isTicking());
}

}  // namespace
}  // namespace platform
