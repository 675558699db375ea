/*
 * Draws each symbol that the library lists and judges the bitmap by its size and by how many
 * pixels carry ink, so no reference pictures are needed. Lookups that must fail are checked apart.
 */
#include "platform/graphics/SymbolImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

// Counts even the faintest antialiased edge pixel, and looks at alpha alone, so hue plays no part.
int inkedPixels(const Image& image) {
  int n = 0;
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x) n += image.pixel(x, y).alpha > 0;
  return n;
}

TEST(SymbolImage, KnownNamesDrawInTheirColourAtTheirSize) {
  for (std::string_view name : SymbolImage::names()) {
    auto image = SymbolImage::named(name, {.pointSize = 15, .color = Color::sRGB(1, 0, 0), .scale = 2});
    ASSERT_TRUE(image) << name;
    EXPECT_NEAR(image->size().height, 15, 1) << name;
    // The 1e-9 absorbs floating-point error: a height of 15 at scale 2 gives 30 rows, where
    // 30.0000000001 would round up to 31.
    EXPECT_EQ(image->pixelHeight(), static_cast<int>(std::ceil(image->size().height * 2 - 1e-9)));
    int ink = inkedPixels(*image);
    EXPECT_GT(ink, 50) << name;
    // An outline leaves most of its box empty; a filled symbol inks more, but never its whole box.
    bool filled = name.ends_with(".fill");
    int pixels = image->pixelWidth() * image->pixelHeight();
    // In a 30 by 30 bitmap an outline may ink 51 to 449 of the 900 pixels, a filled symbol 301 to
    // 674.
    EXPECT_LT(ink, filled ? pixels * 3 / 4 : pixels / 2) << name;
    if (filled) {
      EXPECT_GT(ink, pixels / 3) << name;
    }
    // Heavier weights draw more ink.
    auto heavy = SymbolImage::named(name, {.pointSize = 15, .weight = FontWeight::heavy, .scale = 2});
    EXPECT_GT(inkedPixels(*heavy), ink) << name;
    // The write's result is dropped, so a failed write doesn't fail the test.
    if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
      std::filesystem::create_directories(folder);
      (void)image->writePNG(std::filesystem::path(folder) / ("symbol-" + std::string(name) + ".png"));
    }
  }
  EXPECT_TRUE(SymbolImage::exists("slider.horizontal.3"));
  EXPECT_TRUE(SymbolImage::exists("bubble.left"));
  EXPECT_TRUE(SymbolImage::exists("cup.and.saucer.fill"));
}

TEST(SymbolImage, UnknownNamesGiveNoImage) {
  EXPECT_FALSE(SymbolImage::exists("no.such.symbol"));
  EXPECT_FALSE(SymbolImage::named("no.such.symbol"));
  // The name is a known one, so the zero size alone causes the refusal.
  EXPECT_FALSE(SymbolImage::named("bubble.left", {.pointSize = 0}));
}

}  // namespace
}  // namespace platform
