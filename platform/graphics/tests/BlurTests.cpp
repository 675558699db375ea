#include "platform/graphics/Blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace platform {
namespace {

// Three passes each way of a box average read value by value, with zero outside: the plain
// form the row-wise blur must agree with; only along the rows when `columns` is false.
std::vector<float> plainBoxBlur(std::vector<float> v, int w, int h, int r, bool columns = true) {
  auto pass = [&](int n, int count, int stride, int lineStride) {
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int line = 0; line < count; ++line) {
      float* base = v.data() + static_cast<std::size_t>(line) * lineStride;
      for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (int j = i - r; j <= i + r; ++j) {
          if (j >= 0 && j < n) sum += base[static_cast<std::size_t>(j) * stride];
        }
        out[static_cast<std::size_t>(i)] = static_cast<float>(sum / (2 * r + 1));
      }
      for (int i = 0; i < n; ++i) base[static_cast<std::size_t>(i) * stride] = out[static_cast<std::size_t>(i)];
    }
  };
  for (int p = 0; p < 3; ++p) {
    pass(w, h, 1, w);
    if (columns) pass(h, w, w, 1);
  }
  return v;
}

TEST(BlurTests, RowWiseBlurMatchesThePlainBoxAverage) {
  struct Case {
    int width, height, radius;
  };
  // Pictures wider and narrower than the box, one pixel thin, and a single line.
  const Case cases[] = {{40, 30, 3}, {7, 50, 5}, {50, 7, 5}, {3, 3, 4}, {1, 20, 2}, {25, 1, 6}, {64, 64, 1}};
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(0, 255);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", radius " << c.radius);
    std::vector<float> picture(static_cast<std::size_t>(c.width) * c.height);
    for (float& v : picture) v = random() % 3 == 0 ? 0 : value(random);
    auto expected = plainBoxBlur(picture, c.width, c.height, c.radius);
    Blur::boxBlur(picture, c.width, c.height, c.radius);
    for (std::size_t i = 0; i < picture.size(); ++i) ASSERT_NEAR(picture[i], expected[i], 0.01) << "at " << i;
  }
  // A line blurs as the rows of a picture do.
  std::vector<float> line(30);
  for (float& v : line) v = value(random);
  auto expected = plainBoxBlur(line, 30, 1, 4, false);
  Blur::boxBlurLine(line, 4);
  for (std::size_t i = 0; i < line.size(); ++i) EXPECT_NEAR(line[i], expected[i], 0.01);
}

TEST(BlurTests, AlphaBlurKeepsTheRowPaddingAndSpreadsADot) {
  // Rows 8 bytes apart hold 5 pixels: the 3 bytes past them are not pixels and stay as they were.
  std::vector<std::uint8_t> data(8 * 5, 0);
  for (int y = 0; y < 5; ++y) data[static_cast<std::size_t>(y) * 8 + 5] = 99;
  data[2 * 8 + 2] = 255;
  Blur::blurAlpha(data.data(), 5, 5, 8, 1.0);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(data[static_cast<std::size_t>(y) * 8 + 5], 99);
  EXPECT_LT(data[2 * 8 + 2], 255);
  EXPECT_GT(data[2 * 8 + 2], data[2 * 8 + 1]);
  EXPECT_EQ(data[2 * 8 + 1], data[2 * 8 + 3]);
  EXPECT_EQ(data[1 * 8 + 2], data[3 * 8 + 2]);
  // Too small a blur leaves the picture alone.
  std::vector<std::uint8_t> sharp{0, 255, 0};
  Blur::blurAlpha(sharp.data(), 3, 1, 3, 0.1);
  EXPECT_EQ(sharp, (std::vector<std::uint8_t>{0, 255, 0}));
}

}  // namespace
}  // namespace platform
