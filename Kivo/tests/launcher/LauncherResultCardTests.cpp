#include <gtest/gtest.h>

#include "Kivo/launcher/LauncherEntries.h"
#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "platform/ui/ShapeLayer.h"
#include "shared/SetupDoodle.h"

namespace kivo {
namespace {

// The launcher with "play intro" typed: the intro's own row leads the list.
struct IntroCard : testing::ModesLauncher {
  IntroCard()
      : ModesLauncher([](LauncherController::Environment& env) { env.ownEntries = LauncherEntries::introEntries(); }) {
    controller->toggleLauncher();
    type("play intro");
    ui.advance(0.05);
    draw();
  }
  ResultPaneView& card() { return controller->content().resultPane(); }
  const std::vector<std::shared_ptr<platform::Layer>>& strokes() { return card().rocketLayer().sublayers(); }
  // A frame of the panel as the display draws it.
  void draw() {
    controller->panel().layoutIfNeeded();
    (void)platform::HeadlessDisplay::snapshot(controller->panel());
  }
  // The media times at which the strokes start drawing; empty for a stroke without animation.
  std::vector<double> drawBegins() {
    std::vector<double> out;
    for (const auto& stroke : strokes()) {
      auto a = stroke->animationForKey("setupDraw");
      out.push_back(a ? a->beginTime : -1);
    }
    return out;
  }
};

TEST(LauncherResultCardTests, TheIntroRowDrawsTheRocketStrokeByStroke) {
  IntroCard c;
  auto selected = c.controller->content().results().selectedResult();
  ASSERT_TRUE(selected);
  ASSERT_TRUE(selected->entry.opens.is<Opening::Intro>()) << selected->entry.name;
  ASSERT_TRUE(c.card().showsRocket());
  double d = ResultPaneView::iconSide(c.card().shape());
  auto paths = SetupDoodles::paths(SetupDoodle::rocket, d, ResultPaneView::rocketTilt);
  ASSERT_EQ(c.strokes().size(), paths.size());
  EXPECT_EQ(c.card().rocketLayer().frame().width(), d);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto* stroke = dynamic_cast<platform::ShapeLayer*>(c.strokes()[i].get());
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->path(), paths[i]);
    EXPECT_EQ(stroke->lineWidth(), 2.125);
    EXPECT_FALSE(stroke->fillColor());
    EXPECT_EQ(stroke->lineCap(), platform::LineCap::round);
  }
  // Each stroke starts when the one before has finished: 0.7 seconds in all.
  auto begins = c.drawBegins();
  auto durations = SetupDoodles::strokeFractions(SetupDoodle::rocket);
  for (std::size_t i = 1; i < begins.size(); ++i) EXPECT_NEAR(begins[i] - begins[i - 1], durations[i - 1], 1e-9);
  double total = 0;
  for (double x : durations) total += x;
  EXPECT_NEAR(total, 0.7, 1e-9);
  c.ui.advance(0.35);
  c.render("launcher-card-rocket-half-light", platform::Appearance::aqua);
  c.render("launcher-card-rocket-light", platform::Appearance::aqua);
  c.render("launcher-card-rocket-dark", platform::Appearance::darkAqua);
  EXPECT_TRUE(c.card().showsRocket()) << "an appearance change keeps the rocket";

  // Another result puts the icon back; returning to the intro row draws the rocket again.
  c.type("notes");
  c.draw();
  ASSERT_TRUE(c.card().result());
  EXPECT_EQ(c.card().result()->entry.name, "Notes");
  EXPECT_FALSE(c.card().showsRocket());
  EXPECT_TRUE(c.strokes().empty());
  c.type("play intro");
  c.draw();
  ASSERT_TRUE(c.card().showsRocket());
  EXPECT_GT(c.drawBegins().front(), 0) << "the rocket draws itself again";
  // Drawn again on the same row, it stays drawn without replaying.
  c.ui.advance(2);
  c.card().setNeedsDisplay();
  c.draw();
  for (double begin : c.drawBegins()) EXPECT_EQ(begin, -1);
}

TEST(LauncherResultCardTests, AHiddenCardForgetsTheFilesPictureAndTheRocket) {
  IntroCard c;
  ASSERT_TRUE(c.card().showsRocket());
  std::vector<std::uint8_t> pixels(8 * 8 * 4, 0xff);
  c.card().setPreview(platform::Image::fromPixels(8, 8, pixels, 8 * 4));
  ASSERT_TRUE(c.card().hasPreview());
  PanelLayout noCard = c.controller->content().shape().layout;
  noCard.showsResultCard = false;
  c.card().setShape({noCard, PanelShape::Form::launcher});
  EXPECT_TRUE(c.card().isHidden());
  EXPECT_FALSE(c.card().hasPreview());
  EXPECT_FALSE(c.card().showsRocket());
  EXPECT_TRUE(c.strokes().empty());
}

}  // namespace
}  // namespace kivo
