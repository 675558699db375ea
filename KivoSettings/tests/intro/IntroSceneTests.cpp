#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "KivoSettings/intro/IntroController.h"
#include "KivoSettings/intro/IntroOrb.h"
#include "KivoSettings/intro/IntroScene.h"
#include "KivoSettings/tests/intro/IntroTestSupport.h"

namespace kivo {
namespace {

// An outline whose last frame is due at `latest` seconds (frames lower down come later, one
// millisecond per point).
IntroOutline outlineDueAt(double latest) {
  IntroOutline o = testing::smallOutline();
  o.frames.push_back({{0, (latest - IntroOutline::firstAppear) * 1000, 200, 20}, 4, false});
  return o;
}

TEST(IntroSceneTests, TheDrawingEndsOnTheDropOrDelaysIt) {
  struct Case {
    double latest, offset, firstFrame, lastFrame, fill, fade;
  } cases[] = {
      // Drawn by 4.6 s: the whole drawing waits 1.48 s so that it ends on the drop.
      {4.0, 1.48, 2.74, 5.48, 2.74, 6.08},
      // Drawn by 6.6 s: no delay, and the fade waits for the drawing.
      {6.0, 0, 1.26, 6.0, 1.26, 6.6},
  };
  const double base = 100;
  for (const auto& c : cases) {
    auto t = IntroScene::timing(outlineDueAt(c.latest), base, IntroController::drop);
    EXPECT_NEAR(t.offset, base + c.offset, 1e-9) << c.latest;
    EXPECT_NEAR(t.frameBegins.front(), base + c.firstFrame, 1e-9) << c.latest;
    EXPECT_NEAR(t.frameBegins.back(), base + c.lastFrame, 1e-9) << c.latest;
    EXPECT_NEAR(t.fillBegin, base + c.fill, 1e-9) << c.latest;
    EXPECT_NEAR(t.fadeBegin, base + c.fade, 1e-9) << c.latest;
  }
  // Without frames only the caret draws, timed on a drawn end of 1.86 s.
  IntroOutline empty;
  auto t = IntroScene::timing(empty, base, IntroController::drop);
  EXPECT_NEAR(t.offset, base + 6.08 - 1.86, 1e-9);
  EXPECT_TRUE(t.frameBegins.empty());
}

TEST(IntroSceneTests, StrokesAndShapesOfTheDrawing) {
  testing::IntroEnvironment env;
  IntroScene scene(testing::smallOutline(), {40, 30, 240, 150}, 0.1, IntroController::drop);
  scene.setFrame({0, 0, 320, 240});
  scene.setWantsLayer(true);
  scene.install();
  auto& layers = scene.canvas()->sublayers();
  ASSERT_EQ(layers.size(), 5u);  // four frames and the caret
  auto* search = dynamic_cast<platform::ShapeLayer*>(layers[1].get());
  auto* row = dynamic_cast<platform::ShapeLayer*>(layers[2].get());
  ASSERT_TRUE(search && row);
  EXPECT_EQ(*search->strokeColor(), platform::Color::white(1));
  EXPECT_DOUBLE_EQ(search->lineWidth(), 1.5);
  EXPECT_EQ(*row->strokeColor(), platform::Color::white(1, 0.55));
  EXPECT_DOUBLE_EQ(row->lineWidth(), 1.25);
  // Frames sit in the flipped canvas at the card's top-left corner: the card's top is 240 − 180
  // = 60 points below the canvas' top.
  EXPECT_EQ(layers[0]->sublayers().size(), 0u);
  auto cardPath = dynamic_cast<platform::ShapeLayer*>(layers[0].get())->path()->bounds();
  EXPECT_EQ(cardPath, (platform::Rect{40, 60, 240, 150}));
  // A radius beyond half the height makes a capsule that starts on its top edge.
  auto capsule = IntroScene::roundedRect({10, 20, 100, 30}, 40);
  EXPECT_EQ(capsule.elements().front().points[0], (platform::Point{25, 20}));
  auto b = capsule.bounds();
  EXPECT_NEAR(b.minX(), 10, 1e-9);
  EXPECT_NEAR(b.maxY(), 50, 1e-9);
  // Setting a stroke end outside an animation does not animate.
  row->setStrokeEnd(0.5);
  EXPECT_EQ(row->animationKeys(), std::vector<std::string>{"draw"});
  // The orb sits under the card, grown on every side by 0.3 of the card's shorter side.
  ASSERT_TRUE(scene.orb());
  EXPECT_EQ(scene.orb()->frame(), (platform::Rect{-5, -15, 330, 240}));
}

TEST(IntroOrbTests, UniformsAcrossTheTimeline) {
  IntroOutline o;
  o.frames.push_back({{0, 0, 400, 520}, 16, false});
  platform::Size pixels{1000, 1200};
  auto at = [&](double t, double drop = IntroController::drop) { return IntroOrb::uniforms(o, drop, t, pixels, 2); };
  auto u = at(0);
  EXPECT_FLOAT_EQ(u.card[0], 400);
  EXPECT_FLOAT_EQ(u.card[1], 520);
  EXPECT_FLOAT_EQ(u.radius, 400);
  EXPECT_FLOAT_EQ(u.corner, 32);
  EXPECT_FLOAT_EQ(u.size[0], 1000);
  EXPECT_FLOAT_EQ(u.grain, 94.0f / 255);
  struct Moment {
    double t, appear, grow, fade;
  } moments[] = {{0, 0, 0, 0}, {0.6, 0.5, 0, 0}, {1.2, 1, 0, 0}, {3.64, 1, 0.5, 0}, {6.08, 1, 1, 0},
                 {6.33, 1, 1, 0.5}, {6.58, 1, 1, 1}};
  for (const auto& m : moments) {
    auto v = at(m.t);
    EXPECT_NEAR(v.appear, m.appear, 1e-6) << m.t;
    EXPECT_NEAR(v.grow, m.grow, 1e-6) << m.t;
    EXPECT_NEAR(v.fade, m.fade, 1e-6) << m.t;
  }
  // A drop at 1.2 s or earlier (with an outline drawn by then) grows the orb from the start.
  IntroOutline none;
  EXPECT_FLOAT_EQ(IntroOrb::uniforms(none, 1.0, 0, pixels, 2).grow, 0.0f);  // drawn end 1.86 s
  EXPECT_FLOAT_EQ(IntroOrb::uniforms(none, 1.0, 0, pixels, 2).corner, 0.0f);
  // Invisible at the start, opaque at the centre once there, gone after the fade.
  auto centre = [&](double t) { return IntroOrb::fragment(at(t), 500, 600)[3]; };
  EXPECT_FLOAT_EQ(centre(0), 0);
  EXPECT_GT(centre(1.2), 0.99f);
  EXPECT_FLOAT_EQ(centre(6.6), 0);
  // Grown, the orb covers the card's corner region; as a round orb it did not.
  EXPECT_LT(IntroOrb::fragment(at(1.2), 500 + 380, 600 + 500)[3], 0.05f);
  EXPECT_GT(IntroOrb::fragment(at(6.08), 500 + 380, 600 + 500)[3], 0.5f);
}

TEST(IntroOrbTests, StopsOnTheFirstTickAfterTheFadeAndSaysSo) {
  testing::IntroEnvironment env;
  auto o = testing::smallOutline();
  double start = platform::mediaTime();
  auto orb = std::make_shared<IntroOrb>(o, platform::Rect{0, 0, 60, 40}, start, IntroController::drop);
  orb->layout();
  orb->start();
  env.runUntil(start + 6.5, 0.5);
  EXPECT_FALSE(orb->isStopped());
  env.runUntil(start + 6.7, 0.2);
  EXPECT_TRUE(orb->isStopped());
  EXPECT_EQ(env.introLines().back(), fmt::format("Kuglen tegnede {} billeder og manglede 0", orb->framesDrawn()));
  long drawn = orb->framesDrawn();
  env.runUntil(start + 8);
  EXPECT_EQ(orb->framesDrawn(), drawn);
  // Without a window the orb draws at scale 2; a window of another scale changes the drawable
  // at once.
  EXPECT_EQ(orb->drawableSize(), (platform::Size{120, 80}));
  auto window = std::make_shared<platform::Window>(platform::Rect{0, 0, 100, 100}, platform::WindowStyle::borderless);
  window->contentView()->addSubview(orb);
  window->setBackingScaleFactor(1);
  EXPECT_EQ(orb->drawableSize(), (platform::Size{60, 40}));
  window->setBackingScaleFactor(3);
  EXPECT_EQ(orb->drawableSize(), (platform::Size{180, 120}));
}

TEST(IntroRenderTests, TheIntroAtSeveralMoments) {
  testing::IntroEnvironment env;
  env.display->setScreens({testing::screen(0, 0, 900, 600)});
  IntroOutline outline;
  outline.frames.push_back({{0, 0, 520, 300}, 18, false});
  outline.frames.push_back({{16, 16, 488, 40}, 10, true});
  for (int i = 0; i < 4; ++i) outline.frames.push_back({{16, 72.0 + i * 52, 488, 44}, 10, false});
  outline.caret = {30, 26, 2, 20};
  std::vector<SettingsBridge::Message> sent;
  auto intro = std::make_shared<IntroController>([&](SettingsBridge::Message m) { sent.push_back(m); }, outline,
                                                 true, nullptr, [] {});
  intro->start(IntroScreen::all(), 0, true);
  auto* window = intro->windows().front().get();
  struct Moment {
    double t;
    const char* name;
  } moments[] = {{0.8, "intro-1-orb-appearing"}, {3.2, "intro-2-outline-drawing"},
                 {5.9, "intro-3-drawn-orb-grown"}, {6.45, "intro-4-fading-at-the-drop"}};
  for (const auto& m : moments) {
    env.runUntil(intro->startTime() + m.t, 0.25);
    testing::writeOnDesktop({window}, m.name);
  }
  // Half-way through the fade after the drop the drawing is fading.
  EXPECT_LT(window->scene->canvas()->presentation().opacity, 0.9);
  EXPECT_EQ(sent.front(), SettingsBridge::Message::showIntroPanel);
}

}  // namespace
}  // namespace kivo
