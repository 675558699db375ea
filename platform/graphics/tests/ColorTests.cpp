#include "platform/graphics/Color.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Color, ConvertsBetweenSRGBAndDisplayP3) {
  Color grey = Color::sRGB(0.5, 0.5, 0.5, 0.4);
  auto p3 = grey.converted(ColorSpace::displayP3);
  ASSERT_TRUE(p3);
  // Both spaces share white and the transfer curve, so greys keep their components.
  EXPECT_NEAR(p3->red, 0.5, 1e-9);
  EXPECT_NEAR(p3->blue, 0.5, 1e-9);
  EXPECT_EQ(p3->alpha, 0.4);
  Color orange = Color::sRGB(1, 0.5, 0.1);
  auto back = orange.converted(ColorSpace::displayP3)->converted(ColorSpace::sRGB);
  EXPECT_NEAR(back->red, 1, 1e-6);
  EXPECT_NEAR(back->green, 0.5, 1e-6);
  EXPECT_NEAR(back->blue, 0.1, 1e-6);
  // P3's own red lies outside sRGB and is clamped into it.
  auto red = Color::displayP3(1, 0, 0).converted(ColorSpace::sRGB);
  EXPECT_EQ(red->red, 1);
  EXPECT_EQ(red->green, 0);
}

TEST(Color, PatternsCompareByTheirImage) {
  const std::uint8_t px[] = {0, 0, 0, 255};
  auto a = Image::fromPixels(1, 1, px, 4);
  auto b = Image::fromPixels(1, 1, px, 4);
  EXPECT_EQ(Color::withPattern(*a), Color::withPattern(*a));
  EXPECT_NE(Color::withPattern(*a), Color::withPattern(*b));
  EXPECT_FALSE(Color::withPattern(*a).converted(ColorSpace::sRGB));
}

}  // namespace
}  // namespace platform
