#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Animation.h"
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

  // Several requests in one turn of the loop make one frame that covers the view.
  f.right->colour = Color::rgb255(0, 0, 200);
  f.right->setNeedsDisplay();
  f.right->setNeedsDisplay();
  f.refresh();
  ASSERT_EQ(f.presents(), 2);
  EXPECT_EQ(f.server.record(f.window)->lastDamage, (std::vector<Rect>{{120, 10, 40, 40}}));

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
  EXPECT_EQ(f.server.record(f.window)->lastDamage, (std::vector<Rect>{{10, 10, 45, 40}}));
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
  EXPECT_EQ(f.server.record(f.window)->lastDamage, (std::vector<Rect>{{10, 10, 40, 40}}));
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

TEST(FrameScheduling, AFadeWithAFrameRateOfItsOwnDrawsOnlyAtItsSteps) {
  FrameFixture f;
  f.left->setWantsLayer(true);
  f.window.orderFront();
  f.settle();
  int before = f.presents();
  int rightDraws = f.right->draws;
  // A caret's fade: out over 0.6 s and back, for ever, fifteen steps a second.
  auto fade = std::make_shared<BasicAnimation>("opacity");
  fade->fromValue = 1.0;
  fade->toValue = 0.0;
  fade->duration = 0.6;
  fade->autoreverses = true;
  fade->repeatCount = 1e30;
  fade->timingFunction = TimingFunction::easeInEaseOut();
  fade->framesPerSecond = 15;
  f.left->layer()->addAnimation(fade, "fade");
  std::vector<double> shown;
  for (int i = 1; i <= 150; ++i) {  // 2.5 s at 60 Hz
    int n = f.presents();
    f.refresh();
    if (f.presents() > n) shown.push_back(f.left->layer()->presentation().opacity);
  }
  // One frame per step, not one per refresh: 2.5 s of fifteen steps, and the first.
  EXPECT_GE(shown.size(), 37u);
  EXPECT_LE(shown.size(), 39u);
  EXPECT_EQ(f.presents() - before, static_cast<int>(shown.size()));
  // Each frame shows a new value of the fade, down to nothing and up again.
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]) << "frame " << i;
  EXPECT_LT(*std::min_element(shown.begin(), shown.end()), 0.05);
  EXPECT_GT(*std::max_element(shown.begin(), shown.end()), 0.95);
  EXPECT_EQ(f.right->draws, rightDraws);
  EXPECT_EQ(f.server.record(f.window)->lastDamage, (std::vector<Rect>{{10, 10, 40, 40}}));
  f.left->layer()->removeAnimationForKey("fade");
  for (int i = 0; i < 10; ++i) f.refresh();
  EXPECT_FALSE(FrameScheduler::isTicking());
}

// A view whose layer only fades (a caret) is drawn twice, hidden and solid, and every later step
// mixes the two: each frame shows what the whole window drawn afresh shows, within the two levels
// by which the mix and the translucent paint over it round apart, at fractional scales too, with
// something drawn over part of it and after what lies below it changed. A stale end or a seam
// would be tens of levels off.
TEST(FrameScheduling, AFadingViewsStepsEqualTheWholeWindowDrawnAfreshWithoutDrawingIt) {
  for (double scale : {1.0, 1.5, 2.0}) {
    testing::UIEnvironment env;
    auto& server = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
    displayOptions().mainScreenScale = scale;
    Window window{{0, 0, 200, 100}, WindowStyle::borderless};
    window.setBackingScaleFactor(scale);
    auto panel = std::make_shared<View>(Rect{5, 5, 190, 90});
    panel->setWantsLayer(true);
    panel->layer()->setBackgroundColor(Color::rgb255(240, 240, 235));
    panel->layer()->setCornerRadius(12);
    window.contentView()->addSubview(panel);
    auto below = std::make_shared<Swatch>(Rect{40, 20, 30, 50});
    below->colour = Color::rgb255(20, 90, 200);
    auto caret = std::make_shared<Swatch>(Rect{50.3, 30.6, 4, 22});
    caret->colour = Color::rgb255(200, 40, 0).withAlpha(0.8);
    caret->setWantsLayer(true);
    auto over = std::make_shared<Swatch>(Rect{52, 45, 20, 20});
    over->colour = Color::rgb255(0, 150, 0).withAlpha(0.5);
    for (auto& v : {below, caret, over}) panel->addSubview(v);
    window.orderFront();
    while (env.loop.drain() > 0) {
    }
    auto refresh = [&] {
      env.clock.advance(std::chrono::nanoseconds(16'666'667));
      while (env.loop.drain() > 0) {
      }
    };
    auto worstDifference = [&] {
      const Image& shown = *server.record(window)->presented;
      auto fresh = HeadlessDisplay::snapshot(window);
      EXPECT_TRUE(fresh);
      int worst = 0;
      for (int y = 0; fresh && y < shown.pixelHeight(); ++y) {
        for (int x = 0; x < shown.pixelWidth(); ++x) {
          Rgba8 a = shown.pixel(x, y), b = fresh->pixel(x, y);
          worst = std::max({worst, std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue),
                            std::abs(a.alpha - b.alpha)});
        }
      }
      return worst;
    };
    auto fade = std::make_shared<BasicAnimation>("opacity");
    fade->fromValue = 1.0;
    fade->toValue = 0.0;
    fade->duration = 0.6;
    fade->autoreverses = true;
    fade->repeatCount = 1e30;
    fade->timingFunction = TimingFunction::easeInEaseOut();
    fade->framesPerSecond = 15;
    caret->layer()->addAnimation(fade, "fade");
    int caretDraws = 0, belowDraws = 0;
    std::vector<double> opacities;
    for (int i = 1; i <= 72; ++i) {  // one cycle out and back in
      int n = server.record(window)->presentCount;
      refresh();
      if (server.record(window)->presentCount == n) continue;
      opacities.push_back(caret->layer()->presentation().opacity);
      // The frame and the snapshot both draw; only what the frame drew counts.
      int drawsBefore = caret->draws, belowBefore = below->draws;
      EXPECT_LE(worstDifference(), 2) << "at opacity " << opacities.back() << ", scale " << scale;
      caret->draws = drawsBefore;
      below->draws = belowBefore;
      if (opacities.size() == 2) caretDraws = caret->draws, belowDraws = below->draws;
    }
    ASSERT_GE(opacities.size(), 15u);
    EXPECT_LT(*std::ranges::min_element(opacities), 0.1);
    // Past the first steps, which draw the two ends, the fade draws nothing, the caret included.
    EXPECT_EQ(caret->draws, caretDraws) << scale;
    EXPECT_EQ(below->draws, belowDraws) << scale;
    // What lies below the caret changes: the next steps show it.
    below->colour = Color::rgb255(220, 200, 0);
    below->setNeedsDisplay();
    for (int i = 0; i < 20; ++i) {
      int n = server.record(window)->presentCount;
      refresh();
      if (server.record(window)->presentCount == n) continue;
      int drawsBefore = caret->draws;
      EXPECT_LE(worstDifference(), 2) << "after the change, scale " << scale;
      caret->draws = drawsBefore;
    }
    if (scale == 1.5) HeadlessDisplay::writeArtifact(window, "frame-fade-mixed");
    // Ended as the caret ends its blink: solid, drawn as it is.
    caret->layer()->removeAnimationForKey("fade");
    caret->setNeedsDisplay();
    for (int i = 0; i < 10; ++i) refresh();
    EXPECT_LE(worstDifference(), 0) << "solid again, scale " << scale;
  }
}

// Far-apart places drawn again stay apart: what lies between them is not drawn at all, and the
// server is told of each place, not of a rectangle round them.
TEST(FrameScheduling, FarApartChangesDrawOnlyTheirOwnPlaces) {
  FrameFixture f;
  auto middle = std::make_shared<Swatch>(Rect{65, 10, 40, 40});
  f.window.contentView()->addSubview(middle);
  f.window.orderFront();
  f.settle();
  int middleDraws = middle->draws;
  f.left->colour = Color::rgb255(0, 160, 0);
  f.right->colour = Color::rgb255(0, 0, 200);
  f.left->setNeedsDisplay();
  f.right->setNeedsDisplay();
  f.refresh();
  ASSERT_EQ(f.presents(), 2);
  EXPECT_EQ(f.server.record(f.window)->lastDamage, (std::vector<Rect>{{10, 10, 40, 40}, {120, 10, 40, 40}}));
  EXPECT_EQ(middle->draws, middleDraws);
  const Image& shown = *f.server.record(f.window)->presented;
  EXPECT_EQ(shown.pixel(30, 69), (Rgba8{0, 160, 0, 255}));
  EXPECT_EQ(shown.pixel(85, 69), (Rgba8{200, 0, 0, 255}));
  EXPECT_EQ(shown.pixel(140, 69), (Rgba8{0, 0, 200, 255}));
}

// A view draws inside its bounds, so its damage is its bounds, unless it shows a focus ring or
// a shadow, whose reach the damage takes in: the ring stroked just outside its mask, and no more.
// A part of a view drawn again is only that part.
TEST(FrameScheduling, AViewsDamageIsWhatItsDrawingCanReach) {
  class Ringed : public Swatch {
   public:
    using Swatch::Swatch;
    Rect focusRingMaskBounds() const override { return mask; }
    Rect mask{5, 5, 30, 30};
  };
  FrameFixture f;
  auto ringed = std::make_shared<Ringed>(Rect{60, 10, 40, 40});
  auto shadowed = std::make_shared<Swatch>(Rect{60, 60, 20, 20});
  shadowed->setWantsLayer(true);
  shadowed->layer()->setShadowOpacity(0.5);
  shadowed->layer()->setShadowRadius(3);
  shadowed->layer()->setShadowOffset({0, -2});
  f.window.contentView()->addSubview(ringed);
  f.window.contentView()->addSubview(shadowed);
  f.window.orderFront();
  f.settle();
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<Rect> drawn;
  };
  const Case cases[] = {
      {"a plain view", [&] { f.left->setNeedsDisplay(); }, {{10, 10, 40, 40}}},
      {"a ring inside its view", [&] { ringed->setNeedsDisplay(); }, {{60, 10, 40, 40}}},
      {"a ring round its view", [&] {
         ringed->mask = ringed->bounds();
         ringed->setNeedsDisplay();
       }, {{56, 6, 48, 48}}},
      {"a view that shows no ring", [&] {
         ringed->setFocusRingType(View::FocusRingType::none);
         ringed->setNeedsDisplay();
       }, {{60, 10, 40, 40}}},
      {"a shadow", [&] { shadowed->setNeedsDisplay(); }, {{52, 52, 36, 36}}},
      {"a part of a view", [&] { f.right->setNeedsDisplayInRect({5, 5, 10, 10}); }, {{125, 15, 10, 10}}},
      {"a part reaching past the view", [&] { f.right->setNeedsDisplayInRect({30, 30, 30, 30}); }, {{150, 40, 10, 10}}},
  };
  for (const Case& c : cases) {
    int n = f.presents();
    c.change();
    f.refresh();
    ASSERT_EQ(f.presents(), n + 1) << c.what;
    EXPECT_EQ(f.server.record(f.window)->lastDamage, c.drawn) << c.what;
  }
}

// A bar that springs from tall to short (a caret as the first letter is typed), its layer
// animating apart from its view: every frame draws where the bar was and where it is, and when
// it has settled the window shows what a fresh drawing shows, with nothing of the tall bar left.
// Also when the first frame after the change comes late and before the animation's first tick
// (the loop was busy building what the change shows), and draws the whole window with the layer
// where the clock has it then.
TEST(FrameScheduling, ALayerThatShrinksOnTheMediaClockLeavesNothingBehind) {
  for (auto [scale, late] : {std::pair{1.0, false}, {2.0, false}, {1.0, true}, {2.0, true}}) {
    FrameFixture f;
    f.window.setBackingScaleFactor(scale);
    auto bar = std::make_shared<Swatch>(Rect{80, 28, 4, 44});
    bar->colour = Color::rgb255(40, 40, 40);
    bar->setWantsLayer(true);
    bar->layer()->setCornerRadius(2);
    f.window.contentView()->addSubview(bar);
    f.window.orderFront();
    f.settle();
    auto spring = [](std::string keyPath, double from, double to) {
      auto animation = std::make_shared<SpringAnimation>(std::move(keyPath));
      animation->mass = 1;
      animation->stiffness = 503.55;
      animation->damping = 31.42;
      animation->fromValue = from;
      animation->toValue = to;
      animation->duration = animation->settlingDuration();
      return animation;
    };
    bar->setFrame({81, 39, 2, 22});
    bar->layer()->setCornerRadius(1);
    bar->layer()->addAnimation(spring("bounds.size.height", 44, 22), "springHeight");
    bar->layer()->addAnimation(spring("bounds.size.width", 4, 2), "springWidth");
    bar->setNeedsDisplay();
    if (late) {
      f.env.clock.advance(std::chrono::milliseconds(90));
      f.window.setViewsNeedDisplay(true);
      f.window.displayFrame();
      f.env.clock.advance(std::chrono::milliseconds(30));
    }
    for (int i = 0; i < 90; ++i) f.refresh();
    auto fresh = HeadlessDisplay::snapshot(f.window);
    ASSERT_TRUE(fresh);
    const Image& shown = *f.server.record(f.window)->presented;
    int differing = 0;
    for (int y = 0; y < shown.pixelHeight(); ++y) {
      for (int x = 0; x < shown.pixelWidth(); ++x) differing += shown.pixel(x, y) != fresh->pixel(x, y);
    }
    EXPECT_EQ(differing, 0) << "scale " << scale << (late ? ", a late frame" : "");
  }
}

// How a frame's damage becomes the rectangles it draws and presents.
TEST(FrameScheduling, DamageMergesWhereItNearlyTouchesAndManyPlacesBecomeFew) {
  struct Case {
    const char* what;
    std::vector<Rect> damage;
    std::vector<Rect> drawn;
  };
  std::vector<Rect> scattered;
  for (int i = 0; i < 9; ++i) scattered.push_back({20.0 * i, 60, 5, 5});
  // The two nearest of them become one.
  std::vector<Rect> nineBecomeEight{{0, 60, 25, 5}};
  for (int i = 2; i < 9; ++i) nineBecomeEight.push_back({20.0 * i, 60, 5, 5});
  const Case cases[] = {
      {"apart", {{10, 10, 10, 10}, {100, 10, 10, 10}}, {{10, 10, 10, 10}, {100, 10, 10, 10}}},
      {"three points apart", {{10, 10, 10, 10}, {23, 12, 10, 10}}, {{10, 10, 23, 12}}},
      {"a union that reaches a third", {{0, 0, 10, 10}, {40, 0, 10, 10}, {10, 0, 30, 5}}, {{0, 0, 50, 10}}},
      {"inside another", {{10, 10, 50, 50}, {20, 20, 5, 5}}, {{10, 10, 50, 50}}},
      {"past the window's edge", {{-10, 90, 30, 30}}, {{0, 90, 20, 10}}},
      {"whole pixels", {{10.25, 10.5, 4.5, 4}}, {{10, 10, 5, 5}}},
      {"nine places", scattered, nineBecomeEight},
  };
  for (const Case& c : cases) {
    FrameFixture f;
    f.window.orderFront();
    f.settle();
    for (const Rect& r : c.damage) f.window.setNeedsDisplayInRect(r);
    f.refresh();
    ASSERT_EQ(f.presents(), 2) << c.what;
    EXPECT_EQ(f.server.record(f.window)->lastDamage, c.drawn) << c.what;
  }
}

// A rounded, bordered, clipping panel whose parts change far apart, near its corner and across
// it: at every scale, fractional ones too, the frames drawn place by place equal a fresh drawing
// of the whole window, pixel for pixel (no seams, no missing border or corner).
TEST(FrameScheduling, FramesDrawnPlaceByPlaceEqualTheWholeWindowDrawnAfresh) {
  for (double scale : {1.0, 1.25, 1.5, 2.0}) {
    testing::UIEnvironment env;
    auto& server = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
    displayOptions().mainScreenScale = scale;
    Window window{{0, 0, 300, 128}, WindowStyle::borderless};
    window.setBackingScaleFactor(scale);
    auto panel = std::make_shared<View>(Rect{10.3, 10.6, 279.4, 109});
    panel->setWantsLayer(true);
    panel->layer()->setBackgroundColor(Color::rgb255(240, 240, 235));
    panel->layer()->setCornerRadius(22);
    panel->layer()->setCornerCurve(CornerCurve::continuous);
    panel->layer()->setBorderWidth(1.5);
    panel->layer()->setBorderColor(Color::rgb255(90, 90, 90));
    panel->layer()->setMasksToBounds(true);
    window.contentView()->addSubview(panel);
    auto left = std::make_shared<Swatch>(Rect{20.4, 30.2, 40.3, 40});
    auto middle = std::make_shared<Swatch>(Rect{120, 30, 40, 40});
    auto right = std::make_shared<Swatch>(Rect{219.7, 35.5, 40, 40.5});
    auto corner = std::make_shared<Swatch>(Rect{-5, -5, 30, 30});  // under the rounded corner
    for (auto& v : {left, middle, right, corner}) panel->addSubview(v);
    window.orderFront();
    while (env.loop.drain() > 0) {
    }
    auto refresh = [&] {
      env.clock.advance(std::chrono::nanoseconds(16'666'667));
      while (env.loop.drain() > 0) {
      }
    };
    // An antialiased edge may come out a few levels apart where the whole drawing clips to the
    // rounded panel and a drawing inside it needs no clip; a seam, a lost border or corner would
    // be a hundred levels and more off.
    auto same = [&](const char* step) {
      const Image& shown = *server.record(window)->presented;
      auto fresh = HeadlessDisplay::snapshot(window);
      ASSERT_TRUE(fresh);
      int worst = 0;
      for (int y = 0; y < shown.pixelHeight(); ++y) {
        for (int x = 0; x < shown.pixelWidth(); ++x) {
          Rgba8 a = shown.pixel(x, y), b = fresh->pixel(x, y);
          int d = std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue),
                            std::abs(a.alpha - b.alpha)});
          worst = std::max(worst, d);
        }
      }
      EXPECT_LE(worst, 16) << step << " at " << scale;
    };
    int middleDraws = middle->draws;
    left->colour = Color::rgb255(0, 160, 0);
    right->colour = Color::rgb255(0, 0, 200);
    left->setNeedsDisplay();
    right->setNeedsDisplay();
    refresh();
    EXPECT_EQ(middle->draws, middleDraws) << scale;
    EXPECT_EQ(server.record(window)->lastDamage.size(), 2u) << scale;
    same("far apart");
    corner->colour = Color::rgb255(0, 120, 120);
    corner->setNeedsDisplay();
    refresh();
    same("at the corner");
    right->setFrameOrigin({100.2, 33});
    refresh();
    same("moved over another");
    if (scale == 1.25) HeadlessDisplay::writeArtifact(window, "frame-drawn-place-by-place");
  }
}

// Frames that leave out what opaque paint covers (the damage's clear, a panel's background under
// its opaque grain) show the same pixels as the window drawn whole, and so do frames after the
// panel turns translucent, where nothing may be left out: a stale pixel under a half-transparent
// swatch would come out darker frame by frame.
TEST(FrameScheduling, FramesOverOpaquePaintEqualTheWholeWindowDrawnAfresh) {
  for (double scale : {1.0, 1.5, 2.0}) {
    testing::UIEnvironment env;
    auto& server = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
    displayOptions().mainScreenScale = scale;
    Window window{{0, 0, 300, 160}, WindowStyle::borderless};
    window.setOpaque(false);
    window.setBackingScaleFactor(scale);
    auto panel = std::make_shared<View>(Rect{12, 12, 276, 136});
    panel->setWantsLayer(true);
    panel->layer()->setBackgroundColor(Color::rgb255(44, 44, 44));
    panel->layer()->setCornerRadius(22);
    panel->layer()->setCornerCurve(CornerCurve::continuous);
    panel->layer()->setBorderWidth(1);
    panel->layer()->setBorderColor(Color::sRGB(1, 1, 1, 0.1));
    panel->layer()->setMasksToBounds(true);
    auto tile = BitmapContext::make(16, 16, scale);
    tile->context().setFillColor(Color::rgb255(44, 44, 44));
    tile->context().fillRect({0, 0, 16 / scale, 16 / scale});
    tile->context().setFillColor(Color::rgb255(60, 52, 48));
    tile->context().fillRect({0, 0, 5 / scale, 3 / scale});
    auto grain = Layer::make();
    grain->setFrame({0, 0, 276, 136});
    grain->setBackgroundColor(Color::withPattern(tile->makeImage()->opaqueCopy()->withSize({16 / scale, 16 / scale})));
    auto pane = Layer::make();
    pane->setFrame({14, 14, 248, 40});
    pane->setCornerRadius(16);
    pane->setBackgroundColor(Color::sRGB(0.35, 0.44, 0.56, 0.38));
    panel->layer()->addSublayer(grain);
    panel->layer()->addSublayer(pane);
    window.contentView()->addSubview(panel);
    // On whole pixels at every scale: an edge between pixels comes out a few levels apart where
    // the whole drawing clips to the rounded panel, left out or not.
    auto text = std::make_shared<Swatch>(Rect{30, 20, 60, 28});
    auto row = std::make_shared<Swatch>(Rect{14, 70, 248, 30});
    for (auto& v : {text, row}) {
      v->colour = Color::sRGB(0.9, 0.8, 0.2, 0.5);
      panel->addSubview(v);
    }
    window.orderFront();
    auto refresh = [&] {
      env.clock.advance(std::chrono::nanoseconds(16'666'667));
      while (env.loop.drain() > 0) {
      }
    };
    refresh();
    auto same = [&](const char* step) {
      const Image& shown = *server.record(window)->presented;
      auto fresh = HeadlessDisplay::snapshot(window);
      ASSERT_TRUE(fresh);
      int differing = 0;
      for (int y = 0; y < shown.pixelHeight(); ++y) {
        for (int x = 0; x < shown.pixelWidth(); ++x) differing += shown.pixel(x, y) != fresh->pixel(x, y);
      }
      EXPECT_EQ(differing, 0) << step << " at " << scale;
    };
    for (int frame = 0; frame < 3; ++frame) {
      text->setNeedsDisplay();
      row->setNeedsDisplay();
      refresh();
      same("over the grain");
    }
    grain->setBackgroundColor(std::nullopt);
    panel->layer()->setBackgroundColor(Color::sRGB(0.2, 0.2, 0.2, 0.6));
    panel->setNeedsDisplay();
    refresh();
    for (int frame = 0; frame < 3; ++frame) {
      text->setNeedsDisplay();
      row->setNeedsDisplay();
      refresh();
      same("over a translucent panel");
    }
  }
}

// A panel that keeps to the window's top while its rows come and go, as the launcher's card:
// the window and the card grow and shrink, in either order, and each frame draws only what the
// height gained or lost and the card's bottom edge, yet shows the pixels a fresh drawing of the
// whole window would. A height off the pixel grid is drawn whole, and shows them too.
TEST(FrameScheduling, AWindowThatChangesHeightDrawsOnlyItsNewEdgeAndShowsTheWholeDrawnAfresh) {
  class Flipped : public View {
   public:
    using View::View;
    bool isFlipped() const override { return true; }
  };
  for (double scale : {1.0, 1.5, 2.0}) {
    testing::UIEnvironment env;
    auto& server = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
    displayOptions().mainScreenScale = scale;
    constexpr double top = 600;
    Window window{{40, top - 200, 300, 200}, WindowStyle::borderless};
    window.setOpaque(false);
    window.setBackingScaleFactor(scale);
    auto sheet = std::make_shared<Flipped>(Rect{0, 0, 300, 200});
    sheet->setHeightChangeRedraw(View::HeightChangeRedraw{});
    window.setContentView(sheet);
    auto card = std::make_shared<Flipped>(Rect{12, 12, 276, 176});
    card->setWantsLayer(true);
    card->layer()->setBackgroundColor(Color::rgb255(44, 44, 44));
    card->layer()->setCornerRadius(22);
    card->layer()->setCornerCurve(CornerCurve::continuous);
    card->layer()->setBorderWidth(1);
    card->layer()->setBorderColor(Color::rgb255(200, 200, 200));
    card->layer()->setMasksToBounds(true);
    card->setHeightChangeRedraw(View::HeightChangeRedraw{.edge = 2, .corners = 44});
    // Grain laid over the card's tallest size, tiled from the window's top-left pixel.
    auto tile = BitmapContext::make(16, 16, scale);
    tile->context().setFillColor(Color::rgb255(44, 44, 44));
    tile->context().fillRect({0, 0, 16 / scale, 16 / scale});
    tile->context().setFillColor(Color::rgb255(60, 52, 48));
    tile->context().fillRect({0, 0, 5 / scale, 3 / scale});
    auto grain = Layer::make();
    grain->setFrame({0, 0, 276, 400});
    grain->setBackgroundColor(Color::withPattern(tile->makeImage()->opaqueCopy()->withSize({16 / scale, 16 / scale})));
    card->layer()->addSublayer(grain);
    sheet->addSubview(card);
    auto head = std::make_shared<Swatch>(Rect{14, 14, 120, 30});
    auto foot = std::make_shared<Swatch>(Rect{14, 136, 200, 20});
    foot->colour = Color::rgb255(30, 140, 220);
    card->addSubview(head);
    card->addSubview(foot);
    window.orderFront();
    auto refresh = [&] {
      env.clock.advance(std::chrono::nanoseconds(16'666'667));
      while (env.loop.drain() > 0) {
      }
    };
    refresh();
    auto differing = [&] {
      const Image& shown = *server.record(window)->presented;
      auto fresh = HeadlessDisplay::snapshot(window);
      EXPECT_TRUE(fresh);
      if (!fresh || fresh->pixelHeight() != shown.pixelHeight()) return -1;
      int count = 0;
      for (int y = 0; y < shown.pixelHeight(); ++y) {
        for (int x = 0; x < shown.pixelWidth(); ++x) count += shown.pixel(x, y) != fresh->pixel(x, y);
      }
      return count;
    };
    struct Step {
      double height;
      bool cardFirst;
    };
    // 290.5 points is off the grid at every scale but 2.
    for (Step step : {Step{160, true}, Step{280, true}, Step{120, false}, Step{300, false}, Step{290.5, true}}) {
      int headDraws = head->draws;
      int presents = server.record(window)->presentCount;
      auto resizeCard = [&] {
        card->setFrameSize({276, step.height - 24});
        foot->setFrameOrigin({14, step.height - 24 - 40});
      };
      if (step.cardFirst) resizeCard();
      window.setFrame({40, top - step.height, 300, step.height});
      if (!step.cardFirst) resizeCard();
      refresh();
      ASSERT_EQ(server.record(window)->presentCount, presents + 1) << step.height << " at " << scale;
      int headDrawsInFrame = head->draws - headDraws;
      EXPECT_EQ(differing(), 0) << step.height << " at " << scale;
      bool onGrid = std::abs(step.height * scale - std::round(step.height * scale)) < 1e-9;
      if (onGrid) {
        EXPECT_EQ(headDrawsInFrame, 0) << "the top stays as it was: " << step.height << " at " << scale;
        double drawn = 0;
        for (const Rect& r : server.record(window)->lastDamage) drawn += r.width() * r.height();
        EXPECT_LT(drawn, 0.8 * 300 * step.height) << step.height << " at " << scale;
      } else {
        EXPECT_EQ(headDrawsInFrame, 1) << step.height << " at " << scale;
      }
    }
    if (scale == 1.5) HeadlessDisplay::writeArtifact(window, "frame-height-changed");
  }
}

}  // namespace
}  // namespace platform
