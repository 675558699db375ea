#include <gtest/gtest.h>

#include "Kivo/launcher/LauncherEntries.h"
#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/sources/MenuSearch.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/HeadlessDisplayServer.h"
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

// The card shows another result: its inside is drawn again, not the border round it, and the
// card then reads as a fresh drawing of the whole panel does.
TEST(LauncherResultCardTests, AnotherResultDrawsTheCardsInsideAgainButNotItsBorder) {
  testing::ModesLauncher l;
  auto& server = dynamic_cast<platform::HeadlessDisplayServer&>(platform::Application::shared().displayServer());
  // A second of frames, and the places they drew.
  std::vector<platform::Rect> drawn;
  auto frame = [&] {
    drawn.clear();
    for (int i = 0; i < 60; ++i) {
      int before = server.record(l.controller->panel()) ? server.record(l.controller->panel())->presentCount : 0;
      l.ui.advance(1.0 / 60);
      while (l.ui.loop.drain() > 0) {
      }
      const auto* record = server.record(l.controller->panel());
      if (record && record->presentCount > before) drawn.insert(drawn.end(), record->lastDamage.begin(), record->lastDamage.end());
    }
  };
  l.controller->toggleLauncher();
  l.type("saf");
  frame();
  ResultPaneView& card = l.controller->content().resultPane();
  ASSERT_EQ(card.result()->entry.name, "Safari");
  platform::Window& panel = l.controller->panel();
  int presents = server.record(panel)->presentCount;
  l.type("safa");
  frame();
  ASSERT_EQ(card.result()->entry.name, "Safari");
  ASSERT_GT(server.record(panel)->presentCount, presents);
  platform::Rect box = card.convertRectToView(card.bounds(), nullptr);
  bool inside = false;
  for (const platform::Rect& r : drawn) {
    if (!r.intersects(box)) continue;
    inside = true;
    EXPECT_TRUE(r.minX() >= box.minX() + 2 && r.maxX() <= box.maxX() - 2 && r.minY() >= box.minY() + 2 &&
                r.maxY() <= box.maxY() - 2)
        << r.minX() << "," << r.minY() << " " << r.width() << "x" << r.height();
  }
  EXPECT_TRUE(inside) << "the card was not drawn again";
  auto fresh = platform::HeadlessDisplay::snapshot(panel);
  ASSERT_TRUE(fresh);
  const platform::Image& shown = *server.record(panel)->presented;
  ASSERT_EQ(shown.pixelWidth(), fresh->pixelWidth());
  ASSERT_EQ(shown.pixelHeight(), fresh->pixelHeight());
  // The card's pixels (the caret elsewhere blinks on its own clock). Antialiased edges may
  // differ by a few levels where a part was drawn without the rounded clip.
  double scale = shown.pixelWidth() / panel.frame().width();
  int worst = 0;
  for (int y = static_cast<int>(std::floor(box.minY() * scale)); y < static_cast<int>(std::ceil(box.maxY() * scale)); ++y) {
    for (int x = static_cast<int>(std::floor(box.minX() * scale)); x < static_cast<int>(std::ceil(box.maxX() * scale)); ++x) {
      int row = shown.pixelHeight() - 1 - y;
      auto a = shown.pixel(x, row), b = fresh->pixel(x, row);
      for (int d : {a.red - b.red, a.green - b.green, a.blue - b.blue, a.alpha - b.alpha}) worst = std::max(worst, std::abs(d));
    }
  }
  EXPECT_LE(worst, 8);
}

// A menu read that finds nothing turns the one row "Reading menus…" into "No menu items": the
// same row to the list, which the card still names anew.
TEST(LauncherResultCardTests, TheCardNamesTheRowThatReplacedTheReadingRow) {
  testing::ModesLauncher l;
  l.controller->toggleLauncher();
  ResultPaneView& card = l.controller->content().resultPane();
  const std::string app = "/usr/share/applications/mousepad.desktop";
  auto reading = MenuSearch::paletteResults("", {MenuSearch::Palette::Reading{app}}, "/kivo");
  auto empty = MenuSearch::paletteResults("", {MenuSearch::Palette::Rows{{}, app, true}}, "/kivo");
  ASSERT_EQ(reading.size(), 1u);
  ASSERT_EQ(empty.size(), 1u);
  card.setResult(reading[0]);
  EXPECT_EQ(card.result()->entry.name, MenuSearch::readingText);
  card.setResult(empty[0]);
  EXPECT_EQ(card.result()->entry.name, MenuSearch::emptyText);
}

}  // namespace
}  // namespace kivo
