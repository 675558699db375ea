/*
 * Plays animations on a layer, and frames through a display link, against a test clock that
 * env.advance moves, so values part-way through can be checked exactly. Each test makes its
 * UIEnvironment first, then reads two sides of a layer: its own values, which change at once, and
 * its presentation, which shows a running animation. The onStop and completion callbacks record
 * how a run ended.
 */
#include <gtest/gtest.h>

#include "platform/ui/Layer.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

double opacityNow(const Layer& layer) { return layer.presentation().opacity; }

TEST(Layer, BasicAnimationShowsInThePresentationUntilItEnds) {
  testing::UIEnvironment env;
  auto layer = Layer::make();
  layer->setFrame({0, 0, 100, 50});
  // The position is the middle of the frame: 100 / 2 and 50 / 2.
  EXPECT_EQ(layer->position(), (Point{50, 25}));
  auto fade = std::make_shared<BasicAnimation>("opacity");
  fade->fromValue = 0.0;
  fade->toValue = 1.0;
  fade->duration = 0.5;
  std::vector<bool> stops;
  fade->onStop = [&](bool finished) { stops.push_back(finished); };
  layer->addAnimation(fade, "fade");
  EXPECT_EQ(opacityNow(*layer), 0);
  env.advance(0.25);
  EXPECT_NEAR(opacityNow(*layer), 0.5, 1e-9);
  env.advance(0.25);
  EXPECT_EQ(stops, std::vector<bool>{true});
  EXPECT_EQ(layer->animationForKey("fade"), nullptr);
  // The animation is gone by now, so this is the layer's own opacity, which equals toValue and
  // leaves no jump.
  EXPECT_EQ(opacityNow(*layer), 1);
}

TEST(Layer, AnimationUnderTheSameKeyReplacesTheOld) {
  testing::UIEnvironment env;
  auto layer = Layer::make();
  std::vector<std::string> stops;
  auto make = [&](std::string name, double to) {
    auto a = std::make_shared<BasicAnimation>("position");
    a->toValue = Point{to, 0};
    a->duration = 1;
    // The name is captured by value because the parameter is gone by the time the animation stops.
    a->onStop = [&stops, name](bool finished) { stops.push_back(name + (finished ? " done" : " cut")); };
    return a;
  };
  layer->addAnimation(make("first", 100), "move");
  env.advance(0.5);
  layer->addAnimation(make("second", 200), "move");
  // The old animation hears of its end during addAnimation, before any more time passes.
  EXPECT_EQ(stops, std::vector<std::string>{"first cut"});
  env.advance(1);
  EXPECT_EQ(stops, (std::vector<std::string>{"first cut", "second done"}));
}

TEST(Layer, KeyframesSpringsAndGroups) {
  testing::UIEnvironment env;
  auto layer = Layer::make();
  auto keys = std::make_shared<KeyframeAnimation>("transform.scale");
  keys->values = {1.0, 1.2, 0.9, 1.0};
  keys->keyTimes = {0, 0.5, 0.75, 1};
  keys->duration = 1;
  keys->fillMode = Animation::FillMode::forwards;
  keys->removedOnCompletion = false;
  layer->addAnimation(keys, "pop");
  // Half-way through the first stretch, 0 to 0.5, so the scale is half-way from 1.0 to 1.2.
  env.advance(0.25);
  EXPECT_NEAR(layer->presentation().transform.a, 1.1, 1e-9);
  env.advance(0.375);  // half-way between the key times 0.5 and 0.75
  EXPECT_NEAR(layer->presentation().transform.a, 1.05, 1e-9);
  env.advance(1);
  // Kept and held at its last value.
  EXPECT_NE(layer->animationForKey("pop"), nullptr);
  EXPECT_NEAR(layer->presentation().transform.a, 1.0, 1e-9);

  // Asked directly, without a layer: its active duration comes from the settling time.
  SpringAnimation spring("position.y");
  spring.stiffness = 200;
  spring.damping = 20;
  double settle = spring.settlingDuration();
  EXPECT_GT(settle, 0.3);
  EXPECT_LT(settle, 1.5);
  EXPECT_NEAR(spring.springProgress(settle), 1, 0.002);
  EXPECT_EQ(spring.activeDuration(), settle);

  auto group = std::make_shared<AnimationGroup>();
  auto fade = std::make_shared<BasicAnimation>("opacity");
  fade->fromValue = 0.0;
  fade->toValue = 1.0;
  fade->duration = 0.2;
  // The fade ends at 0.2 but the group runs to 0.4, so its last value has to hold in between.
  fade->fillMode = Animation::FillMode::forwards;
  auto grow = std::make_shared<BasicAnimation>("cornerRadius");
  grow->fromValue = 0.0;
  grow->toValue = 10.0;
  grow->duration = 0.4;
  group->animations = {fade, grow};
  group->duration = 0.4;
  bool groupDone = false;
  group->onStop = [&](bool finished) { groupDone = finished; };
  auto other = Layer::make();
  other->setCornerRadius(4);
  other->addAnimation(group, "in");
  env.advance(0.3);
  EXPECT_EQ(other->presentation().opacity, 1);
  // The group is 0.3 into 0.4, three quarters of the way from 0 to 10.
  EXPECT_NEAR(other->presentation().cornerRadius, 7.5, 1e-9);
  env.advance(0.1);
  EXPECT_TRUE(groupDone);
  // Without a forwards fill on the group, the radius falls back to the layer's own 4, not 10.
  EXPECT_EQ(other->presentation().cornerRadius, 4);
}

TEST(Layer, TransactionsAnimateImplicitlyAndCompleteOnce) {
  testing::UIEnvironment env;
  auto layer = Layer::make();
  layer->setOpacity(0);  // outside a transaction: at once
  EXPECT_TRUE(layer->animationKeys().empty());

  int completions = 0;
  Transaction::begin();
  Transaction::setAnimationDuration(0.4);
  // Linear timing makes the value below plain: 0.1 of 0.4 seconds gives 0.25.
  Transaction::setAnimationTimingFunction(TimingFunction::linear());
  Transaction::setCompletionBlock([&] { ++completions; });
  layer->setOpacity(1);
  Transaction::commit();
  EXPECT_EQ(layer->opacity(), 1);  // the model changes at once
  env.advance(0.1);
  EXPECT_NEAR(opacityNow(*layer), 0.25, 1e-9);
  env.advance(0.3);
  EXPECT_EQ(completions, 1);

  Transaction::begin();
  Transaction::setDisableActions(true);
  layer->setOpacity(0.5);
  Transaction::setCompletionBlock([&] { ++completions; });
  Transaction::commit();
  EXPECT_EQ(opacityNow(*layer), 0.5);
  // With nothing to animate the completion still comes, at the latest in an advance of no length.
  env.advance(0);
  EXPECT_EQ(completions, 2);
}

}  // namespace
}  // namespace platform

#include "platform/ui/DisplayLink.h"

namespace platform {
namespace {

TEST(DisplayLink, CallsOncePerFrameWhileRunning) {
  testing::UIEnvironment env;
  std::vector<double> frames;
  DisplayLink link([&](double now, double next) {
    frames.push_back(now);
    EXPECT_NEAR(next - now, 1.0 / 120, 1e-12);
  });
  link.setPreferredFrameRate(60, 120, 120);
  env.advance(0.1);
  EXPECT_TRUE(frames.empty());
  link.start();
  // A frame lasts about 0.0083 seconds, so each step of 0.01 holds one frame.
  env.advance(0.01);
  env.advance(0.01);
  link.stop();
  env.advance(0.01);
  EXPECT_EQ(frames.size(), 2u);
  // Stopped and started again within one frame: the old run does not come back.
  link.start();
  link.stop();
  link.start();
  env.advance(0.01);
  // A run left over from the first start would have added a fourth frame.
  EXPECT_EQ(frames.size(), 3u);
}

}  // namespace
}  // namespace platform
