#include "Kivo/panel/SearchCaret.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/ui/Layer.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

struct Caret {
  platform::testing::UIEnvironment ui;
  std::shared_ptr<SearchCaret> caret = std::make_shared<SearchCaret>();
  Caret() { caret->setFrame({100, 100, 4, 44}); }
  void wait(std::chrono::milliseconds time) {
    ui.clock.advance(time);
    ui.loop.drain();
  }
  double opacity() const { return caret->layer()->presentation().opacity; }
};

TEST(SearchCaretTests, BlinkStartsHalfASecondAfterTheLastRestartAndStopsSolid) {
  Caret c;
  c.caret->restartBlink();
  c.wait(300ms);
  c.caret->restartBlink();
  c.wait(450ms);  // 0.75 s after the first restart, 0.45 s after the second
  EXPECT_FALSE(c.caret->isBlinking());
  EXPECT_TRUE(c.caret->isBlinkPending());
  c.wait(60ms);
  EXPECT_TRUE(c.caret->isBlinking());
  EXPECT_FALSE(c.caret->isBlinkPending());

  // It fades out over 0.6 s and back in over the next 0.6 s, easing at both ends, again and again.
  double start = c.opacity();
  EXPECT_GT(start, 0.95);
  c.wait(300ms);
  double halfWay = c.opacity();
  EXPECT_GT(halfWay, 0.2);
  EXPECT_LT(halfWay, 0.8);
  c.wait(300ms);
  EXPECT_LT(c.opacity(), 0.05);
  c.wait(300ms);
  EXPECT_GT(c.opacity(), 0.2);
  EXPECT_LT(c.opacity(), 0.8);
  c.wait(300ms);
  EXPECT_GT(c.opacity(), 0.95);
  // 2.7 s in: out again, as deep as at 0.3 s into the fade. Halfway in time is where the eased
  // fade crosses a step with an odd count of them, so the two may lie one step apart.
  c.wait(1500ms);
  EXPECT_NEAR(c.opacity(), halfWay, 1.0 / SearchCaret::blinkSteps + 1e-9);

  c.caret->stopBlink();
  EXPECT_FALSE(c.caret->isBlinking());
  EXPECT_DOUBLE_EQ(c.opacity(), 1);
  c.wait(2000ms);
  EXPECT_FALSE(c.caret->isBlinking());
}

// The fade follows the eased curve out and back in, in steps of opacity too small to show as
// steps: the bar dims and returns smoothly, and holds still only where the ease barely moves.
TEST(SearchCaretTests, TheFadeFollowsTheEasedCurveInStepsTooSmallToSee) {
  Caret c;
  c.caret->restartBlink();
  c.wait(500ms);
  ASSERT_TRUE(c.caret->isBlinking());
  constexpr double smallStep = 1.0 / 12;
  auto ease = platform::TimingFunction::easeInEaseOut();
  std::set<double> seen;
  double last = c.opacity();
  for (int ms = 5; ms <= 2400; ms += 5) {  // two whole cycles
    c.wait(5ms);
    double now = c.opacity();
    double inCycle = std::fmod(ms / 1000.0, 2 * SearchCaret::blinkHalfCycle);
    double progress = inCycle <= SearchCaret::blinkHalfCycle ? inCycle / SearchCaret::blinkHalfCycle
                                                              : 2 - inCycle / SearchCaret::blinkHalfCycle;
    EXPECT_NEAR(now, 1 - ease.evaluate(progress), smallStep / 2 + 1e-9) << ms << " ms into the blink";
    EXPECT_LE(std::abs(now - last), smallStep + 1e-9) << "a jump at " << ms << " ms";
    seen.insert(now);
    last = now;
  }
  EXPECT_TRUE(seen.contains(0.0));
  EXPECT_TRUE(seen.contains(1.0));
  EXPECT_GT(seen.size(), 12u) << "too few opacities to read as a fade";
}

TEST(SearchCaretTests, SizeChangesSpringAndAnUnchangedSizeAddsNothing) {
  Caret c;
  c.caret->setLarge(true, true);  // already large
  EXPECT_TRUE(c.caret->layer()->animationKeys().empty());

  c.caret->setLarge(false, true);
  EXPECT_EQ(c.caret->frame(), (platform::Rect{101, 111, 2, 22}));  // the centre stays
  EXPECT_DOUBLE_EQ(c.caret->layer()->model().cornerRadius, 1);
  auto keys = c.caret->layer()->animationKeys();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), (std::set<std::string>{"springHeight", "springWidth"}));
  c.wait(40ms);
  double height = c.caret->layer()->presentation().bounds.height();
  EXPECT_GT(height, 22);
  EXPECT_LT(height, 44);
  c.wait(1000ms);
  EXPECT_DOUBLE_EQ(c.caret->layer()->presentation().bounds.height(), 22);

  c.caret->setLarge(true, false);
  EXPECT_TRUE(c.caret->isLarge());
  EXPECT_TRUE(c.caret->layer()->animationKeys().empty());
  EXPECT_DOUBLE_EQ(c.caret->layer()->presentation().bounds.width(), 4);
}

}  // namespace
}  // namespace kivo
