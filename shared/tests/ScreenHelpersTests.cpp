/*
 * Checks which screen a point belongs to, with the main screen as fallback, and which appearances
 * count as dark.
 */
#include <gtest/gtest.h>

#include "shared/ScreenHelpers.h"

namespace kivo {
namespace {

TEST(ScreenHelpersTests, TheScreenUnderTheMouseKeepsItsMinimumEdgesOnly) {
  platform::Screen left, right;
  left.id = 1;
  left.frame = platform::Rect(0, 0, 1000, 800);
  right.id = 2;
  right.frame = platform::Rect(1100, 0, 1000, 800);  // a gap between the two
  std::vector<platform::Screen> screens{left, right};
  struct Case {
    platform::Point point;
    std::uint32_t screen;
  };
  // Left spans 0 up to but not including 1000, so x = 1000 lies on no screen and falls back to
  // main, while 1100 is already on the right one.
  for (auto [point, id] : {Case{{0, 0}, 1}, Case{{999, 799}, 1}, Case{{1000, 10}, 1 /* main */}, Case{{10, 800}, 1},
                           Case{{1100, 0}, 2}, Case{{1050, 10}, 1 /* gap: main */}}) {
    auto found = screenContaining(point, screens, left);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, id) << point.x << "," << point.y;
  }
  // With no screens and no main screen there is nothing to fall back on.
  EXPECT_FALSE(screenContaining({5, 5}, {}, std::nullopt));
}

TEST(ScreenHelpersTests, DarknessIsTheBestMatchAmongAquaAndDarkAqua) {
  EXPECT_TRUE(isDark(*platform::Appearance::named(platform::Appearance::darkAqua)));
  EXPECT_FALSE(isDark(*platform::Appearance::named(platform::Appearance::aqua)));
  EXPECT_FALSE(isDark(*platform::Appearance::make("Sepia", {})));
}

}  // namespace
}  // namespace kivo
