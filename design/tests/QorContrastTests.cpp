#include "design/QorContrast.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

const QorRGB white{1, 1, 1, 1}, black{0, 0, 0, 1};
QorRGB grey255(int v) { return QorRGB::init255(v, v, v); }

TEST(QorContrast, RatioTable) {
  struct Row {
    QorRGB a, b;
    double expected, tolerance;
  };
  const Row rows[] = {
      {black, white, 21, 1e-12},
      {white, black, 21, 1e-12},
      {grey255(77), grey255(77), 1, 0},
      {grey255(118), white, 4.54, 0.005},
      // The formula gives 3.949 for grey 128 on white (sometimes quoted as about 3.98).
      {grey255(128), white, 3.949, 0.0005},
      // Alpha plays no part.
      {QorRGB{0, 0, 0, 0.1}, white, 21, 1e-12},
  };
  for (const Row& r : rows) EXPECT_NEAR(QorContrast::ratio(r.a, r.b), r.expected, r.tolerance);
  EXPECT_GE(QorContrast::ratio(grey255(118), white), QorContrast::minimumRatio(12, false));
  EXPECT_LT(QorContrast::ratio(grey255(128), white), QorContrast::minimumRatio(17.9, false));
  EXPECT_GE(QorContrast::ratio(grey255(128), white), QorContrast::minimumRatio(18, false));
}

TEST(QorContrast, MinimumRatiosAndPixels) {
  EXPECT_EQ(QorContrast::minimumRatio(17.9, false), 4.5);
  EXPECT_EQ(QorContrast::minimumRatio(18, false), 3.0);
  EXPECT_EQ(QorContrast::minimumRatio(6, true), 3.0);
  EXPECT_EQ(QorContrast::cssPixels(12), 16);
}

TEST(QorContrast, LightnessContrastTable) {
  struct Row {
    QorRGB text, background;
    QorContrastColorSpace space;
    double expected, tolerance;
  };
  const auto s = QorContrastColorSpace::sRGB;
  const Row rows[] = {
      {black, white, s, 106.0407, 0.0001},
      {white, black, s, -107.8847, 0.0001},
      {QorRGB{0, 0, 0, 0.5}, white, s, 67.13, 0.01},
      {QorRGB{0.5, 0.5, 0.5, 1}, white, s, 67.13, 0.01},
      {grey255(120), grey255(120), s, 0, 0},
      // Luminances 0.0003 apart.
      {grey255(200), QorRGB::init255(200, 200, 200.3), s, 0, 0},
      // Out of range components give 0 rather than a figure.
      {QorRGB{1.2, 1.2, 1.2, 1}, black, s, 0, 0},
      // Greys weigh the same in both spaces: the weights of each sum to 1.
      {black, white, QorContrastColorSpace::displayP3, 106.0407, 0.001},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(QorContrast::lightnessContrast(r.text, r.background, r.space), r.expected, r.tolerance);
  // Blending the text first is what makes the two 0.5 rows agree exactly.
  EXPECT_EQ(QorContrast::lightnessContrast({0, 0, 0, 0.5}, white), QorContrast::lightnessContrast({0.5, 0.5, 0.5, 1}, white));
  // Primaries weigh differently in Display P3.
  QorRGB green{0, 1, 0, 1};
  EXPECT_NE(QorContrast::lightnessContrast(green, black), QorContrast::lightnessContrast(green, black, QorContrastColorSpace::displayP3));
}

TEST(QorContrastLevel, LevelsAreMetByMagnitude) {
  const double minimums[] = {90, 75, 60, 45, 30, 15};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(QorContrastLevels::minimumLc(QorContrastLevels::allCases[i]), minimums[i]);
  EXPECT_TRUE(QorContrastLevels::isMet(QorContrastLevel::bodyText, -76));
  EXPECT_FALSE(QorContrastLevels::isMet(QorContrastLevel::fluentText, -76));
  EXPECT_TRUE(QorContrastLevels::isMet(QorContrastLevel::nonText, 15));
}

}  // namespace
}  // namespace qor
