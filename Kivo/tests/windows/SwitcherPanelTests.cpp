/*
 * Pins down the switcher panel's layout arithmetic, selection, thumbnails and colours with made-up
 * screens and cards. The row of cards gets the screen's width less 120: each card takes its aspect
 * times the preview height plus 16, with 12 between neighbours and 18 at either edge. The preview
 * height that fills this budget is capped at 150, and fewer cards are kept when it would fall
 * below 40. show() lays the cards out, and the tests then read frames and state back through
 * view().
 */
#include "Kivo/windows/SwitcherPanel.h"

#include <gtest/gtest.h>

#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

using platform::Rect;
using platform::Size;

// The visible frame leaves out the top 25 points, so a panel is centred on a height of 875 / 2 =
// 437.5, not 450.
platform::Screen screenOfWidth(double width, double scale = 1) {
  platform::Screen screen;
  screen.id = 1;
  screen.frame = {0, 0, width, 900};
  screen.visibleFrame = {0, 0, width, 875};
  screen.backingScaleFactor = scale;
  return screen;
}

// The pid, window and space are the same for each card, so the tests tell cards apart by index.
SwitcherCard card(double aspect, std::string title = "Vindue", std::optional<std::string> place = std::nullopt) {
  return SwitcherCard{.pid = 1, .window = 1, .title = std::move(title), .spaces = {1}, .aspect = aspect,
                      .icon = std::nullopt, .place = std::move(place)};
}

platform::Image solid(platform::Color color, int width, int height) {
  auto bitmap = platform::BitmapContext::make(width, height);
  bitmap->context().setFillColor(color);
  bitmap->context().fillAll();
  return *bitmap->makeImage();
}

TEST(SwitcherPanelTests, OneCardGeometryAndCentring) {
  platform::testing::UIEnvironment ui;
  SwitcherPanel panel;
  auto screen = screenOfWidth(1440);
  panel.show({card(1.6)}, 0, screen);
  // Budget 1320: the preview stays at its cap of 150, 240 wide; the card 256 × 186.
  EXPECT_EQ(panel.frame().size, (Size{292, 222}));
  // Across, (1440 - 292) / 2 = 574; upwards, 437.5 - 111 = 326.5 is rounded to 327 to keep the
  // panel on whole points.
  EXPECT_EQ(panel.frame().origin, (platform::Point{574, std::round(437.5 - 111)}));
  ASSERT_EQ(panel.view().cards().size(), 1u);
  // The margin of 18 on both sides gives the panel size above: 256 + 36 = 292 and 186 + 36 = 222.
  EXPECT_EQ(panel.view().cardFrame(0), (Rect{18, 18, 256, 186}));
  EXPECT_EQ(panel.view().selectedIndex(), 0);

  // Thumbnail sizes are in pixels: the preview of 240 × 150 points at scale 2 makes 480 × 300.
  auto [sizes, scale] = SwitcherPanel::thumbnailSizes({card(1.6)}, screenOfWidth(1440, 2));
  EXPECT_EQ(scale, 2);
  EXPECT_EQ(sizes, (std::vector<Size>{{480, 300}}));
}

TEST(SwitcherPanelTests, NarrowScreensKeepOnlyTheCardsThatFit) {
  platform::testing::UIEnvironment ui;
  std::vector<SwitcherCard> eight(8, card(2));
  auto screen = screenOfWidth(1000);
  // Eight would get 39.5 points of preview, below 40; seven get 47.1.
  EXPECT_EQ(SwitcherPanel::fittingCount(eight, screen), 7);
  // The budget here is 100 - 120, below zero, yet one card is still kept.
  EXPECT_EQ(SwitcherPanel::fittingCount({card(2)}, screenOfWidth(100)), 1);
  std::vector<SwitcherCard> seven(7, card(2));
  // Of the 880, seven paddings of 16, six gaps of 12 and the 36 of margins leave 660, shared by 7
  // × 2 = 14 units of aspect.
  EXPECT_NEAR(SwitcherView::previewHeight(seven, 880), 660.0 / 14, 1e-9);

  SwitcherPanel panel;
  panel.show(seven, 3, screen);
  double h = 660.0 / 14;
  // The preview height is about 47.14, so the width 94.29 rounds to 94 and the card is 110 wide,
  // while its height keeps the fraction. The next card starts at 18 + 110 + 12 = 140.
  EXPECT_EQ(panel.view().cardFrame(0), (Rect{18, 18, std::round(2 * h) + 16, h + 16 + 20}));
  EXPECT_EQ(panel.view().cardFrame(1).minX(), 18 + std::round(2 * h) + 16 + 12);
}

TEST(SwitcherPanelTests, PlacesSelectionThumbnailsAndClearing) {
  platform::testing::UIEnvironment ui;
  SwitcherPanel panel;
  panel.show({card(1), card(1, "Andet", "Desktop 2")}, 0, screenOfWidth(1440));
  // A place on any card gives every card the taller text band.
  EXPECT_EQ(panel.view().cardFrame(0).height(), 150 + 16 + 34);
  EXPECT_EQ(panel.view().cardFrame(1).height(), 150 + 16 + 34);

  // An index of -1 is kept as it is and means that no card is selected.
  panel.view().select(-1);
  EXPECT_EQ(panel.view().selectedIndex(), -1);
  panel.view().select(1);
  EXPECT_EQ(panel.view().selectedIndex(), 1);

  panel.view().setThumbnail(solid(platform::Color::sRGB(1, 0, 0), 20, 20), 5);  // late, for a card gone
  EXPECT_FALSE(panel.view().hasThumbnail(0));
  EXPECT_FALSE(panel.view().hasThumbnail(1));
  panel.view().setThumbnail(solid(platform::Color::sRGB(1, 0, 0), 20, 20), 1);
  EXPECT_TRUE(panel.view().hasThumbnail(1));

  EXPECT_TRUE(panel.view().grainLayer().model().contents.has_value());
  panel.view().clear();
  EXPECT_TRUE(panel.view().cards().empty());
  EXPECT_FALSE(panel.view().grainLayer().model().contents.has_value());
}

TEST(SwitcherPanelTests, DarkAppearanceRecoloursPanelCardsAndGrain) {
  platform::testing::UIEnvironment ui;
  SwitcherPanel panel;
  panel.setAppearance(platform::Appearance::named(platform::Appearance::aqua));
  panel.show({card(1.5, "Terminal"), card(1, "Logo")}, 1, screenOfWidth(1440));
  panel.view().setThumbnail(solid(platform::Color::sRGB(0.2, 0.6, 0.3), 150, 100), 0);
  panel.view().setThumbnail(solid(platform::Color::sRGB(0.9, 0.9, 0.9), 100, 100), 1);
  // The light colour and grain are copied before the switch, since the same layers hold the dark
  // ones afterwards.
  auto light = panel.view().layer()->model().backgroundColor;
  auto lightGrain = panel.view().grainLayer().model().contents;
  platform::HeadlessDisplay::writeArtifact(panel, "switcher-panel-light");

  // There is no second show(): changing the appearance of a panel already laid out must recolour
  // it by itself.
  panel.setAppearance(platform::Appearance::named(platform::Appearance::darkAqua));
  auto dark = panel.view().layer()->model().backgroundColor;
  ASSERT_TRUE(light && dark);
  EXPECT_LT(dark->red, 0.2);
  EXPECT_GT(light->red, 0.9);
  ASSERT_TRUE(panel.view().grainLayer().model().contents.has_value());
  EXPECT_NE(panel.view().grainLayer().model().contents->pixel(10, 10).red, lightGrain->pixel(10, 10).red);
  platform::HeadlessDisplay::writeArtifact(panel, "switcher-panel-dark");

  auto snapshot = platform::HeadlessDisplay::snapshot(panel);
  ASSERT_TRUE(snapshot);
  // The panel's frame is in points and the snapshot in pixels, hence the scale factor.
  EXPECT_EQ(snapshot->pixelWidth(), static_cast<int>(panel.frame().width() * panel.backingScaleFactor()));
}

}  // namespace
}  // namespace kivo
