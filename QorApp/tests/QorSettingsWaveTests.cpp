/*
 * Covers the wave along the edge of the settings chrome, from the choice of wavelength through
 * single heights to complete paths. A width is divided into whole waves near the target length,
 * and y gives a cosine around a baseline, which path samples from right to left. geometry takes
 * the wavelength from the window and the phase from the view's place in it, so neighbouring views
 * draw parts of one curve. The last test covers the comparison of grain settings.
 */
#include "QorApp/QorSettingsWave.h"

#include <gtest/gtest.h>

#include "QorApp/QorSettingsTopGrain.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace qor {
namespace {

using platform::Path;
using platform::Point;
using platform::Rect;

TEST(QorSettingsWave, WavelengthsFitAWholeNumberOfWaves) {
  struct Row {
    double width;
    QorSettingsWave::Wavelength expected;
  };
  // The width is divided by the target of 13, rounded, and kept at one wave or more: 100 / 13 =
  // 7.69 gives 8 waves of 12.5, 19.5 / 13 = 1.5 gives 2 of 9.75, and 6 / 13 = 0.46 is raised to 1.
  const Row rows[] = {{100, {12.5, 8}}, {6, {6, 1}}, {19.5, {9.75, 2}}, {260, {13, 20}}, {13, {13, 1}},
                      // 6.5 waves round up, away from zero.
                      {84.5, {84.5 / 7, 7}}};
  // The width is printed on failure to tell which row was wrong.
  for (const Row& r : rows) EXPECT_EQ(QorSettingsWave::wavelength(r.width), r.expected) << r.width;
}

TEST(QorSettingsWave, Constants) {
  EXPECT_EQ(QorSettingsWave::baselineInset, 7.5);
  EXPECT_EQ(QorSettingsWave::height, 3);
  EXPECT_EQ(QorSettingsWave::targetWavelength, 13);
  EXPECT_EQ(QorSettingsWave::lineWidth, 0.5);
  EXPECT_EQ(QorSettingsWave::shadowOffset, 3);
  EXPECT_EQ(QorSettingsWave::shadowBlur, 4);
  EXPECT_EQ(QorSettingsWave::styleHeight(QorSettingsWave::Style::wave), 3);
  // Height 0 makes path return a single straight segment, as the next test shows, so both styles
  // can share the same code.
  EXPECT_EQ(QorSettingsWave::styleHeight(QorSettingsWave::Style::straight), 0);
  auto light = platform::Appearance::named(platform::Appearance::aqua);
  auto dark = platform::Appearance::named(platform::Appearance::darkAqua);
  EXPECT_EQ(QorSettingsWave::lineColor().resolved(*light), platform::Color::rgb255(210, 213, 218));
  EXPECT_EQ(QorSettingsWave::lineColor().resolved(*dark), platform::Color::rgb255(70, 70, 70));
  EXPECT_EQ(QorSettingsWave::shadowColor().resolved(*light), platform::Color::sRGB(0, 0, 0, 0.18));
  EXPECT_EQ(QorSettingsWave::shadowColor().resolved(*dark), platform::Color::sRGB(0, 0, 0, 0.38));
}

TEST(QorSettingsWave, PathsRunRightToLeftInQuarterPoints) {
  // Height 0: one straight segment.
  Path flat = QorSettingsWave::path({10, 0, 50, 20}, 7.5, 13, 0, 0);
  ASSERT_EQ(flat.elements().size(), 2u);
  // Starts at maxX, 10 + 50 = 60, and ends at minX.
  EXPECT_EQ(flat.elements()[0].points[0], (Point{60, 7.5}));
  EXPECT_EQ(flat.elements()[1].points[0], (Point{10, 7.5}));
  // Narrower than a quarter point: a single line segment ending on minX.
  Path narrow = QorSettingsWave::path({5, 0, 0.2, 10}, 2, 13, 0, 3);
  ASSERT_EQ(narrow.elements().size(), 2u);
  EXPECT_EQ(narrow.elements()[1].points[0].x, 5);
  // A full wave: 52 segments of 0.25, crests at both ends, a trough in the middle.
  Path wave = QorSettingsWave::path({0, 0, 13, 10}, 5, 13, 0, 3);
  // 13 / 0.25 = 52 segments, plus the element that sets the starting point.
  ASSERT_EQ(wave.elements().size(), 53u);
  // Half the height lies on either side of the baseline: 5 + 1.5 = 6.5 at a crest and 5 - 1.5 =
  // 3.5 in a trough.
  EXPECT_EQ(wave.elements()[0].points[0], (Point{13, 6.5}));
  EXPECT_NEAR(wave.elements()[26].points[0].y, 3.5, 1e-12);
  EXPECT_EQ(wave.elements()[26].points[0].x, 6.5);
  EXPECT_EQ(wave.elements().back().points[0], (Point{0, 6.5}));
  // A quarter of a wave from the crest the cosine is practically 0, so the curve crosses the
  // baseline.
  EXPECT_DOUBLE_EQ(QorSettingsWave::y(3.25, 5, 13, 0, 3), 5 + 1.5 * std::cos(std::numbers::pi / 2));
  // A phase of 6.5 is half a wave and turns the crest at x 0 into a trough.
  EXPECT_DOUBLE_EQ(QorSettingsWave::y(0, 5, 13, 6.5, 3), 3.5);
}

TEST(QorSettingsWave, ViewsOfOneWindowShareOneWave) {
  platform::Window window(Rect{0, 0, 260, 100}, 0);
  auto content = std::make_shared<platform::View>(Rect{0, 0, 260, 100});
  window.setContentView(content);
  auto left = std::make_shared<platform::View>(Rect{0, 0, 26, 40});
  auto right = std::make_shared<platform::View>(Rect{26, 0, 234, 40});
  content->addSubview(left);
  content->addSubview(right);
  // The wavelength comes from the window's 260 points, 20 waves of 13, and not from the view's
  // 234. The phase is the view's x in the window, 26.
  EXPECT_EQ(QorSettingsWave::geometry(*right, false), (QorSettingsWave::Geometry{13, 26}));
  // True moves the wave by half a wavelength: 26 + 6.5 = 32.5.
  EXPECT_EQ(QorSettingsWave::geometry(*right, true), (QorSettingsWave::Geometry{13, 32.5}));
  // The right view starts at a crest (cos 4π = 1), where the left view ends.
  Path r = QorSettingsWave::edgePath(*right, false, 7.5, 3);
  Path l = QorSettingsWave::edgePath(*left, false, 7.5, 3);
  // Paths run right to left, so the right view's last point and the left view's first both lie at
  // x 26 in the window. Both are at 7.5 + 1.5 = 9, which leaves no step at the seam.
  EXPECT_DOUBLE_EQ(r.elements().back().points[0].y, 9);
  EXPECT_DOUBLE_EQ(l.elements().front().points[0].y, r.elements().back().points[0].y);
  // Outside a window: its own width, phase 0.
  platform::View loose(Rect{40, 0, 100, 10});
  // The view's own x of 40 is ignored here, because without a window there is no neighbour to line
  // up with.
  EXPECT_EQ(QorSettingsWave::geometry(loose, false), (QorSettingsWave::Geometry{12.5, 0}));
  EXPECT_EQ(QorSettingsWave::geometry(loose, true), (QorSettingsWave::Geometry{12.5, 6.25}));
}

TEST(QorSettingsTopGrain, EqualWhenEveryLayerIs) {
  QorSettingsTopGrain a{{0.5, 2}, {0.2, 1}, {0.6, 3}, {0.1, 2}};
  QorSettingsTopGrain b = a;
  EXPECT_EQ(a, b);
  // One field of one layer is enough to make two grains unequal.
  b.pillDark.passes = 1;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace qor
