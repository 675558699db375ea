/*
 * Covers the two background views of the settings window: the chrome with its lower edge and
 * grained surface, and the plain backdrop. A surface is checked by building the expected image
 * with QorSidebarGrain from the resolved colour, the grain's strength and passes, and the window's
 * scale, then comparing the two. The chrome needs a window before it has a pattern, and from then
 * on it follows that window's appearance and scale. The steps build on each other, so the dark
 * appearance and the scale of 1 stay in force for the later expectations.
 */
#include <gtest/gtest.h>

#include "QorApp/QorSettingsBackdropView.h"
#include "QorApp/QorSettingsChromeView.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "design/QorSidebarGrain.h"
#include "design/QorWindowColors.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace qor {
namespace {

// Looks at the first point of each element, which is enough for paths made of moves and lines. An
// empty path gives the starting values back, with lo above hi.
std::pair<double, double> yRange(const platform::Path& path) {
  double lo = 1e9, hi = -1e9;
  for (const auto& e : path.elements()) {
    lo = std::min(lo, e.points[0].y);
    hi = std::max(hi, e.points[0].y);
  }
  return {lo, hi};
}

TEST(QorSettingsChromeView, EdgeLiesAboveTheBottomByTheInset) {
  testing::SettingsEnvironment env;
  platform::Window window({0, 0, 260, 120}, platform::WindowStyle::borderless);
  auto chrome = std::make_shared<QorSettingsChromeView>(platform::Rect{0, 20, 260, 100});
  window.contentView()->addSubview(chrome);
  chrome->edgeStyle = QorSettingsWave::Style::straight;
  // The path is in the chrome's own coordinates, so the view's origin at y 20 does not show in the
  // result.
  EXPECT_EQ(yRange(chrome->edgePath()), (std::pair<double, double>{7.5, 7.5}));
  chrome->edgeStyle = QorSettingsWave::Style::wave;
  auto [lo, hi] = yRange(chrome->edgePath());
  // The wave stands on the inset instead of being centred on it: with a height of 3 it runs from
  // 7.5 to 7.5 + 3 = 10.5.
  EXPECT_NEAR(lo, 7.5, 1e-9);
  EXPECT_NEAR(hi, 10.5, 1e-9);
}

TEST(QorSettingsChromeView, SurfaceFollowsAppearanceScaleAndTopGrain) {
  testing::SettingsEnvironment env;
  auto chrome = std::make_shared<QorSettingsChromeView>(platform::Rect{0, 0, 200, 100});
  EXPECT_FALSE(chrome->surface().isPattern());  // clear until it reaches a window
  platform::Window window({0, 0, 200, 100}, platform::WindowStyle::borderless);
  window.contentView()->addSubview(chrome);
  auto aqua = platform::Appearance::named(platform::Appearance::aqua);
  auto chromeColour = QorWindowColors::chromeSurface();
  EXPECT_TRUE(chrome->surface() == QorSidebarGrain::image(chromeColour.resolved(*aqua), false,
                                                          QorSidebarGrain::lightStrength, QorSidebarGrain::lightPasses, 2));

  window.setAppearance(platform::Appearance::named(platform::Appearance::darkAqua));
  auto dark = platform::Appearance::named(platform::Appearance::darkAqua);
  // The dark default is one pass at strength 48/255. The last argument is the window's scale,
  // which is 2 until it is changed below.
  EXPECT_TRUE(chrome->surface() == QorSidebarGrain::image(chromeColour.resolved(*dark), true, 48.0 / 255, 1, 2));

  window.setBackingScaleFactor(1);
  ASSERT_TRUE(chrome->surface().pattern);
  EXPECT_EQ(chrome->surface().pattern->size(), (platform::Size{256, 256}));

  // The second pair is the one the dark chrome takes, so strength 0.2 and 3 passes appear in the
  // image expected below.
  QorSettingsTopGrain grain{{0.5, 1}, {0.2, 3}, {0.1, 1}, {0.1, 1}};
  chrome->setTopGrain(grain);
  auto withGrain = chrome->surface();
  EXPECT_TRUE(withGrain == QorSidebarGrain::image(chromeColour.resolved(*dark), true, 0.2, 3, 1));
  chrome->setTopGrain(grain);  // the same again: no new surface
  EXPECT_TRUE(chrome->surface() == withGrain);
  // Without a top grain the dark default returns, now at scale 1.
  chrome->setTopGrain(std::nullopt);
  EXPECT_TRUE(chrome->surface() == QorSidebarGrain::image(chromeColour.resolved(*dark), true, 48.0 / 255, 1, 1));
}

TEST(QorSettingsBackdropView, LayerFollowsTheAppearance) {
  testing::SettingsEnvironment env;
  platform::Window window({0, 0, 100, 100}, platform::WindowStyle::borderless);
  auto backdrop = std::make_shared<QorSettingsBackdropView>(platform::Rect{0, 0, 100, 100});
  window.contentView()->addSubview(backdrop);
  EXPECT_EQ(backdrop->layer()->model().backgroundColor, platform::Color::rgb255(255, 255, 255));
  // The window has no appearance of its own, so the change reaches the layer through the
  // application.
  env.appearance->setPreference(QorAppearancePreference::dark);
  EXPECT_EQ(backdrop->layer()->model().backgroundColor, platform::Color::rgb255(44, 44, 44));
}

}  // namespace
}  // namespace qor
