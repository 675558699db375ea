#include "platform/graphics/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace platform {
namespace {

TEST(Path, RoundedRectanglesKeepTheirBoundsAndCutTheirCorners) {
  const Rect r{10, 20, 100, 60};
  for (CornerCurve curve : {CornerCurve::circular, CornerCurve::continuous}) {
    Path p = Path::roundedRect(r, 12, curve);
    EXPECT_EQ(p.bounds(), r);
    EXPECT_TRUE(p.contains({60, 50}));
    EXPECT_TRUE(p.contains({10.5, 50}));
    EXPECT_FALSE(p.contains({10.5, 20.5}));  // the corner itself is cut away
  }
}

TEST(Path, ContinuousCornerBendsEarlierButCutsLessAtTheDiagonal) {
  const Rect r{0, 0, 100, 100};
  Path circular = Path::roundedRect(r, 20, CornerCurve::circular);
  Path continuous = Path::roundedRect(r, 20, CornerCurve::continuous);
  // One radius from the corner the circle has just reached its edge, the smooth curve not yet.
  EXPECT_TRUE(circular.contains({20.5, 0.2}));
  EXPECT_FALSE(continuous.contains({20.5, 0.2}));
  // On the diagonal the smooth corner reaches nearer to the corner than the arc does.
  EXPECT_FALSE(circular.contains({5.4, 5.4}));
  EXPECT_TRUE(continuous.contains({5.4, 5.4}));
}

TEST(Path, TooTightForAContinuousCornerFallsBackToACircle) {
  // A capsule: radius half the height.
  const Rect r{0, 0, 80, 20};
  EXPECT_EQ(Path::roundedRect(r, 10, CornerCurve::continuous), Path::roundedRect(r, 10, CornerCurve::circular));
  // Radii beyond half the short side are limited to it.
  EXPECT_EQ(Path::roundedRect(r, 50), Path::roundedRect(r, 10));
}

TEST(Path, SegmentsAndCurrentPoint) {
  Path p;
  EXPECT_EQ(p.currentPoint(), std::nullopt);
  p.lineTo({1, 1});  // without a start this starts a subpath
  p.lineTo({5, 1});
  p.quadCurveTo({5, 5}, {1, 5});
  p.close();
  ASSERT_EQ(p.elements().size(), 4u);
  EXPECT_EQ(p.elements()[0].kind, Path::ElementKind::moveTo);
  EXPECT_EQ(p.elements()[2].kind, Path::ElementKind::curveTo);
  EXPECT_EQ(p.currentPoint(), (Point{1, 1}));
  Path moved = p.transformed(AffineTransform::translation(10, 0));
  EXPECT_EQ(moved.bounds().minX(), 11);
}

TEST(Path, ArcsFollowTheirCircle) {
  Path p;
  p.addArc({0, 0}, 10, 0, std::numbers::pi, false);
  EXPECT_NEAR(p.currentPoint()->x, -10, 1e-9);
  EXPECT_NEAR(p.currentPoint()->y, 0, 1e-9);
  p.close();
  EXPECT_TRUE(p.contains({0, 9.9}));
  EXPECT_FALSE(p.contains({0, -1}));
}

}  // namespace
}  // namespace platform
