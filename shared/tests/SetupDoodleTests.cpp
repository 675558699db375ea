#include <gtest/gtest.h>

#include <numeric>

#include "shared/SetupDoodle.h"

namespace kivo {
namespace {

using platform::Path;
using Kind = Path::ElementKind;

std::vector<Kind> kinds(const Path& path) {
  std::vector<Kind> result;
  for (const auto& element : path.elements()) result.push_back(element.kind);
  return result;
}

TEST(SetupDoodleTests, ParsesTheStoredFormAndStopsAtWhatItCannotUse) {
  struct Case {
    std::string_view text;
    std::vector<Kind> kinds;
  };
  const std::vector<Case> cases{
      // Pairs after a move draw lines.
      {"M1 1 2 2 3 3", {Kind::moveTo, Kind::lineTo, Kind::lineTo}},
      {"M1,1 L2,2", {Kind::moveTo, Kind::lineTo}},
      {"M0 0 Q1 1 2 0 C3 1 4 1 5 0 Z", {Kind::moveTo, Kind::curveTo, Kind::curveTo, Kind::closePath}},
      // Too few numbers for a line: only the move stays.
      {"M1 1 L2", {Kind::moveTo}},
      {"M1 1 L2 x", {Kind::moveTo}},
      // Relative commands and numbers after Z end the path.
      {"m1 1 l2 2", {}},
      {"M1 1 L2 2 Z 3 3", {Kind::moveTo, Kind::lineTo, Kind::closePath}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(SetupDoodles::parsePath(c.text)), c.kinds) << c.text;

  auto path = SetupDoodles::parsePath("M1.5 -2 L3,4");
  ASSERT_EQ(path.elements().size(), 2u);
  EXPECT_EQ(path.elements()[0].points[0], (platform::Point{1.5, -2}));
  EXPECT_EQ(path.elements()[1].points[0], (platform::Point{3, 4}));
}

TEST(SetupDoodleTests, EveryDoodlePlacesItsStrokesOnTheSquare) {
  for (auto doodle : allSetupDoodles) {
    const auto& strokes = SetupDoodles::strokes(doodle);
    auto placed = SetupDoodles::paths(doodle, 24, 0);
    ASSERT_EQ(placed.size(), strokes.size());
    for (std::size_t i = 0; i < strokes.size(); ++i) {
      auto parsed = SetupDoodles::parsePath(strokes[i]);
      EXPECT_FALSE(parsed.isEmpty());
      // At the grid's own size and no angle the placement changes nothing (up to rounding).
      ASSERT_EQ(placed[i].elements().size(), parsed.elements().size());
      for (std::size_t e = 0; e < parsed.elements().size(); ++e) {
        for (int p = 0; p < 3; ++p) {
          EXPECT_NEAR(placed[i].elements()[e].points[p].x, parsed.elements()[e].points[p].x, 1e-9);
          EXPECT_NEAR(placed[i].elements()[e].points[p].y, parsed.elements()[e].points[p].y, 1e-9);
        }
      }
    }
  }
  EXPECT_EQ(SetupDoodles::strokes(SetupDoodle::sad).size(), 4u);
  EXPECT_EQ(SetupDoodles::strokes(SetupDoodle::sad)[2], SetupDoodles::strokes(SetupDoodle::smiley)[2]);

  // Doubling the side doubles the coordinates; a half turn mirrors a point through the centre.
  auto doubled = SetupDoodles::paths(SetupDoodle::heart, 48, 0)[0].elements()[0].points[0];
  EXPECT_NEAR(doubled.x, 24, 1e-9);
  EXPECT_NEAR(doubled.y, 38.8, 1e-9);
  auto turned = SetupDoodles::paths(SetupDoodle::heart, 24, 180)[0].elements()[0].points[0];
  EXPECT_NEAR(turned.x, 12, 1e-9);
  EXPECT_NEAR(turned.y, 24 - 19.4, 1e-9);
}

TEST(SetupDoodleTests, LongerStrokesTakeMoreOfTheAnimation) {
  EXPECT_EQ(SetupDoodles::strokeFractions(SetupDoodle::star), std::vector<double>{0.7});
  auto rocket = SetupDoodles::strokeFractions(SetupDoodle::rocket);
  ASSERT_EQ(rocket.size(), 5u);
  EXPECT_NEAR(std::accumulate(rocket.begin(), rocket.end(), 0.0), 0.7, 1e-12);
  EXPECT_EQ(std::ranges::max_element(rocket) - rocket.begin(), 0);

  // Lines exactly; a closed square includes its way back.
  EXPECT_DOUBLE_EQ(SetupDoodles::length(SetupDoodles::parsePath("M0 0 L3 4")), 5);
  EXPECT_DOUBLE_EQ(SetupDoodles::length(SetupDoodles::parsePath("M0 0 L1 0 L1 1 L0 1 Z")), 4);
  // A straight quadratic curve measures as its chord.
  EXPECT_NEAR(SetupDoodles::length(SetupDoodles::parsePath("M0 0 Q5 0 10 0")), 10, 1e-9);
}

}  // namespace
}  // namespace kivo
