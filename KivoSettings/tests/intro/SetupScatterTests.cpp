#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "KivoSettings/intro/SetupScatter.h"
#include "KivoSettings/tests/intro/IntroTestSupport.h"

namespace kivo {
namespace {

TEST(SetupScatterTests, OneDoodleInEachAreaWhateverTheDraws) {
  const auto& areas = SetupScatter::areas();
  ASSERT_EQ(areas.size(), 6u);
  EXPECT_EQ(areas[0], (platform::Rect{16, 40, 111, 74}));
  EXPECT_EQ(areas[2], (platform::Rect{16, 212, 111, 76}));
  EXPECT_EQ(areas[3], (platform::Rect{557, 40, 111, 74}));
  // Every draw at its low end, at its high end, and the shuffle's extremes.
  for (double pick : {0.0, 1.0}) {
    std::vector<std::pair<double, double>> asked;
    auto random = [&](double low, double high) {
      asked.emplace_back(low, high);
      return low + (high - low) * pick;
    };
    auto placements = SetupScatter::makePlacements(random, [&](std::size_t n) { return pick > 0 ? n - 1 : 0; });
    ASSERT_EQ(placements.size(), 6u);
    std::set<SetupDoodle> used;
    for (std::size_t i = 0; i < 6; ++i) {
      const auto& p = placements[i];
      used.insert(p.doodle);
      EXPECT_EQ(p.side, pick > 0 ? 30 : 22);
      EXPECT_EQ(p.angle, pick > 0 ? 15 : -15);
      // The square's corners at any angle stay within the area.
      double m = p.side * std::sqrt(2.0) / 2;
      EXPECT_GE(p.center.x - m, areas[i].minX() - 1e-9);
      EXPECT_LE(p.center.x + m, areas[i].maxX() + 1e-9);
      EXPECT_GE(p.center.y - m, areas[i].minY() - 1e-9);
      EXPECT_LE(p.center.y + m, areas[i].maxY() + 1e-9);
    }
    EXPECT_EQ(used.size(), 6u);
    EXPECT_FALSE(used.contains(SetupDoodle::sad));
    // Side, x, y, angle, in that order, for each doodle.
    ASSERT_EQ(asked.size(), 24u);
    EXPECT_EQ(asked[0], (std::pair<double, double>{22, 30}));
    EXPECT_EQ(asked[3], (std::pair<double, double>{-15, 15}));
  }
  // The system generator's placements keep to the same rules.
  auto real = SetupScatter::makePlacements();
  ASSERT_EQ(real.size(), 6u);
  for (const auto& p : real) {
    EXPECT_GE(p.side, 22);
    EXPECT_LE(p.side, 30);
  }
}

TEST(SetupScatterTests, DoodlesDrawInOneAfterAnother) {
  testing::IntroEnvironment env;
  std::vector<SetupScatter::Placement> placements;
  for (std::size_t i = 0; i < 6; ++i)
    placements.push_back({SetupScatter::doodles()[i], SetupScatter::areas()[i].origin + platform::Point{40, 35}, 26, 0});
  SetupScatterView still(placements);
  still.drawIn(false, 0.94);
  for (auto& doodle : still.strokes())
    for (auto& stroke : doodle) {
      EXPECT_DOUBLE_EQ(stroke->strokeEnd(), 1);
      EXPECT_TRUE(stroke->animationKeys().empty());
    }

  SetupScatterView view(placements);
  double now = platform::mediaTime();
  view.drawIn(true, 0.94);
  auto begin = [&](std::size_t doodle, std::size_t stroke) {
    return view.strokes()[doodle][stroke]->animationForKey("setupDraw")->beginTime - now;
  };
  EXPECT_NEAR(begin(0, 0), 0.94, 1e-9);
  // The second doodle starts when the first one's last stroke ends: each doodle takes 0.7 s.
  EXPECT_NEAR(begin(1, 0), 0.94 + 0.7, 1e-9);
  EXPECT_NEAR(begin(5, 0), 0.94 + 5 * 0.7, 1e-9);
  // Until then a stroke stays undrawn; once drawn it stays.
  auto shown = [&](std::size_t d) {
    return std::get<double>(view.strokes()[d].back()->presentation().value("strokeEnd"));
  };
  env.runUntil(now + 1.0);
  EXPECT_DOUBLE_EQ(shown(1), 0);
  env.runUntil(now + 5.2);
  EXPECT_DOUBLE_EQ(shown(5), 1);
  // Clicks pass through.
  EXPECT_EQ(view.hitTest({50, 60}), nullptr);
}

}  // namespace
}  // namespace kivo
