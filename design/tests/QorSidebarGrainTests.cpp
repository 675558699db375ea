/*
 * Checks the sidebar grain, a fixed tile of grey noise that is blended over a colour and returned
 * as a pattern colour. tinted() builds a pattern from explicit passes, strength and scale, while
 * image() fills in defaults for light or dark and keeps its last result. That kept result outlives
 * a call, so the order of the image() calls within a test matters. Pattern identities show whether
 * a pattern was reused, and pixels show whether two patterns look the same.
 */
#include "design/QorSidebarGrain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/graphics/BitmapContext.h"

namespace qor {
namespace {

TEST(QorSidebarGrain, NoiseIsTheSameFixedGrain) {
  auto bytes = QorSidebarGrain::noiseBytes();
  // 256 × 256 pixels of 4 bytes each. ASSERT stops the test here on a wrong size, before the loops
  // below index into the buffer.
  ASSERT_EQ(bytes.size(), 262144u);
  auto grey = [&](size_t pixel) { return bytes[pixel * 4]; };
  const int firstRow[] = {207, 139, 170, 129, 112, 82, 110, 57};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(grey(i), firstRow[i]) << i;
  const int secondRow[] = {238, 191, 78, 96};
  // A row is 256 pixels wide, so index 256 is the first pixel of the second row.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(grey(256 + i), secondRow[i]) << i;
  int zeros = 0, full = 0;
  double sum = 0;
  for (size_t p = 0; p < 65536; ++p) {
    // Equal channels and full alpha make the first byte of a pixel enough to stand for it. ASSERT
    // ends the test at the first bad pixel instead of reporting thousands.
    ASSERT_EQ(bytes[p * 4], bytes[p * 4 + 1]);
    ASSERT_EQ(bytes[p * 4], bytes[p * 4 + 2]);
    ASSERT_EQ(bytes[p * 4 + 3], 255);
    zeros += grey(p) == 0;
    full += grey(p) == 255;
    sum += grey(p);
  }
  // The counts at both ends and the mean cover the whole tile, so a change outside the twelve
  // sampled pixels can show up too.
  EXPECT_EQ(zeros, 1257);
  EXPECT_EQ(full, 1286);
  EXPECT_NEAR(sum / 65536, 127.09, 0.005);
  auto image = QorSidebarGrain::noiseImage();
  ASSERT_TRUE(image);
  // This is firstRow[1] again, which ties the image to the bytes and fixes the order of x and y.
  EXPECT_EQ(image->pixel(1, 0), (platform::Rgba8{139, 139, 139, 255}));
}

TEST(QorSidebarGrain, TintingLaysTheNoiseOverTheColour) {
  const platform::Color base = platform::Color::rgb255(120, 140, 160);
  // The arguments after the colour are passes, strength and scale. At scale 2 the 256 pixels of
  // the tile span 128 points.
  platform::Color pattern = QorSidebarGrain::tinted(base, 2, 0.5, 2);
  ASSERT_TRUE(pattern.isPattern());
  EXPECT_EQ(pattern.pattern->pixelWidth(), 256);
  EXPECT_EQ(pattern.pattern->size(), (platform::Size{128, 128}));
  // Soft light darkens under dark grain and lightens under light grain, around the colour.
  auto noise = QorSidebarGrain::noiseBytes();
  platform::Rgba8 underLight = pattern.pattern->pixel(0, 1);  // grey 238
  platform::Rgba8 underDark = pattern.pattern->pixel(7, 0);   // grey 57
  // Pixel (0, 1) starts at byte (1 × 256 + 0) × 4. This confirms that the sample above lies under
  // light grain, without which the comparison with the base red of 120 would mean nothing.
  ASSERT_EQ(noise[256 * 4], 238);
  EXPECT_GT(underLight.red, 120);
  EXPECT_LT(underDark.red, 120);
  EXPECT_EQ(underDark.alpha, 255);
  // The picture is written only when the variable is set, and the result of the write is ignored.
  if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
    std::filesystem::create_directories(folder);
    (void)pattern.pattern->writePNG(std::filesystem::path(folder) / "grain-tinted.png");
  }
}

TEST(QorSidebarGrain, NothingToLayGivesThePlainColour) {
  const platform::Color base = platform::Color::rgb255(10, 20, 30);
  // Zero passes or zero strength each suffice to return the colour itself, with no pattern made.
  EXPECT_EQ(QorSidebarGrain::tinted(base, 0, 0.5, 1), base);
  EXPECT_EQ(QorSidebarGrain::tinted(base, 2, 0, 1), base);
  EXPECT_EQ(QorSidebarGrain::image(base, false, 0.0), base);
  EXPECT_EQ(QorSidebarGrain::image(base, false, 0.0), base);  // the cached plain colour
  EXPECT_EQ(QorSidebarGrain::image(base, true, std::nullopt, 0), base);
  // A pattern has no components to tint.
  platform::Color pattern = QorSidebarGrain::tinted(base, 1, 0.3, 1);
  // A pattern comes back unchanged, so grain is not laid over grain.
  EXPECT_EQ(QorSidebarGrain::image(pattern, false), pattern);
}

TEST(QorSidebarGrain, TheLastPatternIsKeptForTheSameColourAndSettings) {
  const platform::Color a = platform::Color::rgb255(200, 100, 50);
  const platform::Color b = platform::Color::rgb255(50, 100, 200);
  platform::Color first = QorSidebarGrain::image(a, false, 0.3, 1, 2);
  // Equal identities mean that the kept pattern itself came back, not a new one with the same
  // pixels.
  EXPECT_EQ(QorSidebarGrain::image(a, false, 0.3, 1, 2).pattern->identity(), first.pattern->identity());
  // One entry: another colour in between replaces it.
  (void)QorSidebarGrain::image(b, false, 0.3, 1, 2);
  EXPECT_NE(QorSidebarGrain::image(a, false, 0.3, 1, 2).pattern->identity(), first.pattern->identity());
  // Colours that differ only in alpha make different patterns.
  platform::Color opaque = QorSidebarGrain::image(a, false, 0.3, 1, 2);
  platform::Color faint = QorSidebarGrain::image(a.withAlpha(0.5), false, 0.3, 1, 2);
  EXPECT_NE(faint.pattern->identity(), opaque.pattern->identity());
  // The alpha of the base carries into the pattern, while an opaque base gives pixels with alpha
  // 255.
  EXPECT_LT(faint.pattern->pixel(5, 5).alpha, 255);
}

TEST(QorSidebarGrain, AColourInAnotherSpaceTintsAsItsSRGBForm) {
  const platform::Color p3 = platform::Color::displayP3(0.2, 0.6, 0.3);
  const platform::Color srgb = *p3.converted(platform::ColorSpace::sRGB);
  // Makes sure that the conversion really changes the components; otherwise the checks below would
  // pass even if no conversion took place.
  ASSERT_NE(srgb.red, p3.red);
  // The plain answer is the converted colour the cache key was made from.
  EXPECT_EQ(QorSidebarGrain::image(p3, false, 0.0), srgb);
  EXPECT_EQ(QorSidebarGrain::image(srgb, false, 0.0), srgb);
  // Made from P3 first, the kept pattern is what the sRGB twin makes.
  platform::Color fromP3 = QorSidebarGrain::image(p3, true, 0.4, 1);
  // tinted() is called directly so that the expected pixels are built separately from the pattern
  // image() has kept.
  platform::Color fromSRGB = QorSidebarGrain::tinted(srgb, 1, 0.4, 1);
  // The sRGB colour finds the entry made from P3, because both lead to the same key.
  EXPECT_EQ(QorSidebarGrain::image(srgb, true, 0.4, 1).pattern->identity(), fromP3.pattern->identity());
  for (int x : {0, 7, 100}) EXPECT_EQ(fromP3.pattern->pixel(x, 1), fromSRGB.pattern->pixel(x, 1)) << x;
}

TEST(QorSidebarGrain, DefaultsAndScale) {
  EXPECT_EQ(QorSidebarGrain::lightStrength, 0.7647);
  EXPECT_EQ(QorSidebarGrain::darkStrength, 96.0 / 255);
  EXPECT_EQ(QorSidebarGrain::lightPasses, 2);
  EXPECT_EQ(QorSidebarGrain::darkPasses, 2);
  EXPECT_EQ(QorSidebarGrain::chromeDarkStrength, 48.0 / 255);
  EXPECT_EQ(QorSidebarGrain::chromeDarkPasses, 1);
  const platform::Color c = platform::Color::rgb255(90, 90, 90);
  // Unstated values are the appearance's defaults, each by itself.
  auto pixelsOf = [](const platform::Color& p) { return p.pattern->pixel(3, 3); };
  // Compared by pixel, since the two calls make separate patterns. Dark defaults to 2 passes at
  // 96.0 / 255, with a scale of 1.
  EXPECT_EQ(pixelsOf(QorSidebarGrain::image(c, true)), pixelsOf(QorSidebarGrain::tinted(c, 2, 96.0 / 255, 1)));
  EXPECT_EQ(pixelsOf(QorSidebarGrain::image(c, false)), pixelsOf(QorSidebarGrain::tinted(c, 2, 0.7647, 1)));
  // A given strength leaves the default of 2 passes in place; the next check gives the passes and
  // leaves the strength at its default.
  EXPECT_EQ(pixelsOf(QorSidebarGrain::image(c, true, 0.5)), pixelsOf(QorSidebarGrain::tinted(c, 2, 0.5, 1)));
  EXPECT_EQ(pixelsOf(QorSidebarGrain::image(c, false, std::nullopt, 1)), pixelsOf(QorSidebarGrain::tinted(c, 1, 0.7647, 1)));
  // A scale below 1 counts as 1; 2 gives a 128-point tile.
  EXPECT_EQ(QorSidebarGrain::image(c, false, 0.3, 1, 0.5).pattern->size(), (platform::Size{256, 256}));
  EXPECT_EQ(QorSidebarGrain::image(c, false, 0.3, 1, 2).pattern->size(), (platform::Size{128, 128}));
}

}  // namespace
}  // namespace qor
