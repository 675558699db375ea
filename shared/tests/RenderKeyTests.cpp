/*
 * Covers the decision whether cached drawing can be reused, and the bitmaps that drawing goes
 * into. A key joins a revision-like number, a size and a drawing environment; needsDrawing
 * compares the stored key with the new one and also asks whether contents exist. The remaining
 * tests pin the environment of a view without a window, the rounding and orientation of bitmap
 * contexts, and the absent window server connection.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ui/View.h"
#include "shared/DefaultConnection.h"
#include "shared/RenderKey.h"

namespace kivo {
namespace {

// Defaults let a test name only the part of the environment it varies.
DrawingEnvironment environment(double scale, std::string appearance = "Aqua",
                               platform::ColorSpace space = platform::ColorSpace::sRGB) {
  return DrawingEnvironment{scale, std::move(appearance), ColorSpaceKey{space}};
}

TEST(RenderKeyTests, KeysDifferInAnyOneField) {
  RenderKey base{3, {100, 40}, environment(2)};
  EXPECT_EQ(base, (RenderKey{3, {100, 40}, environment(2)}));
  // Each key differs from the base in exactly one field, so a field left out of the comparison
  // fails here.
  for (const RenderKey& other : {RenderKey{4, {100, 40}, environment(2)}, RenderKey{3, {101, 40}, environment(2)},
                                 RenderKey{3, {100, 41}, environment(2)}, RenderKey{3, {100, 40}, environment(1)},
                                 RenderKey{3, {100, 40}, environment(2, "DarkAqua")},
                                 RenderKey{3, {100, 40}, environment(2, "Aqua", platform::ColorSpace::displayP3)}}) {
    EXPECT_FALSE(base == other);
    EXPECT_TRUE(needsDrawing(base, other, true));
  }
  // Same key and contents: nothing to draw; no contents, or no key yet: draw.
  EXPECT_FALSE(needsDrawing(base, base, true));
  EXPECT_TRUE(needsDrawing(base, base, false));
  EXPECT_TRUE(needsDrawing(std::nullopt, base, true));
}

TEST(RenderKeyTests, ANaNScaleNeverEqualsSoItDrawsEveryTime) {
  // NaN is unequal to itself, so a key holding one can never match, not even the very same object.
  double nan = std::numeric_limits<double>::quiet_NaN();
  RenderKey key{1, {10, 10}, environment(nan)};
  EXPECT_FALSE(key == key);
  EXPECT_TRUE(needsDrawing(key, key, true));
}

TEST(RenderKeyTests, MovingBetweenColourSpacesRedrawsOnceEachWay) {
  int drawings = 0;
  std::optional<RenderKey> stored;
  auto update = [&](platform::ColorSpace space) {
    RenderKey key{7, {50, 20}, environment(2, "Aqua", space)};
    // The key is stored only after a drawing, so the six updates below count 1, 1, 2, 2, 3, 3.
    // Going back to sRGB draws again because just the latest key is kept.
    if (needsDrawing(stored, key, stored.has_value())) {
      ++drawings;
      stored = key;
    }
  };
  update(platform::ColorSpace::sRGB);
  update(platform::ColorSpace::sRGB);
  EXPECT_EQ(drawings, 1);
  update(platform::ColorSpace::displayP3);
  update(platform::ColorSpace::displayP3);
  EXPECT_EQ(drawings, 2);
  update(platform::ColorSpace::sRGB);
  EXPECT_EQ(drawings, 3);
}

TEST(RenderKeyTests, AViewWithoutAWindowDrawsAtScaleTwo) {
  platform::View view;
  auto env = DrawingEnvironment::of(view);
  EXPECT_EQ(env.scale, 2.0);
  EXPECT_EQ(env.colorSpace.cg, platform::ColorSpace::sRGB);
  EXPECT_FALSE(env.appearance.empty());
}

TEST(RenderKeyTests, BitmapContextsRoundPixelsHalfAwayFromZero) {
  struct Case {
    double width, scale;
    int pixels;  // 0: no context
  };
  // Width times scale is rounded: 0.4 gives 0 and no context, 0.5 gives 1, and 20.5 gives 21,
  // where rounding half to even would give 20. Negative, infinite and NaN products give no
  // context.
  for (auto c : {Case{0.2, 2, 0}, Case{0.25, 2, 1}, Case{10, 2, 20}, Case{10.25, 2, 21}, Case{-3, 2, 0},
                 Case{std::numeric_limits<double>::infinity(), 1, 0}, Case{10, std::nan(""), 0}}) {
    auto context = makeBitmapContext(platform::ColorSpace::sRGB, c.width, 5, c.scale);
    if (c.pixels == 0) {
      EXPECT_FALSE(context) << c.width << "@" << c.scale;
    } else {
      ASSERT_TRUE(context) << c.width << "@" << c.scale;
      EXPECT_EQ(context->pixelWidth(), c.pixels);
    }
  }
}

TEST(RenderKeyTests, BitmapContextsDrawInPointsFromTheTopLeft) {
  auto context = makeBitmapContext(platform::ColorSpace::sRGB, 10, 10, 2);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->pixelWidth(), 20);
  EXPECT_EQ(context->pixelHeight(), 20);
  context->context().setFillColor(platform::Color::sRGB(1, 0, 0));
  // Half a point at scale 2 is one pixel, so exactly the top left pixel turns red. With the origin
  // at the bottom, pixel (0, 19) would be filled instead.
  context->context().fillRect(platform::Rect(0, 0, 0.5, 0.5));
  EXPECT_EQ(context->pixel(0, 0), (platform::Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(context->pixel(0, 19).alpha, 0);
  EXPECT_EQ(context->pixel(1, 0).alpha, 0);
}

// No loaded image provides the window server's entry point here: the panel skips pinning.
TEST(RenderKeyTests, WithoutTheWindowServersEntryPointThereIsNoDefaultConnection) {
  EXPECT_FALSE(defaultConnection());
  // Asked twice, so a repeated call has to give the same answer as the first.
  EXPECT_FALSE(defaultConnection());
}

}  // namespace
}  // namespace kivo
