#include "Kivo/services/EmojiImages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kivo {
namespace {

namespace fs = std::filesystem;

// Pixels that are clearly a colour, not black, white or a grey: what text in one ink can never give.
int colouredPixels(const platform::Image& image) {
  int count = 0;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      auto p = image.pixel(x, y);
      int high = std::max({p.red, p.green, p.blue});
      int low = std::min({p.red, p.green, p.blue});
      if (p.alpha > 200 && high - low > 80) ++count;
    }
  }
  return count;
}

bool onDevicePixel(double v, double scale) { return std::abs(v * scale - std::round(v * scale)) < 1e-9; }

std::unique_ptr<EmojiImages>& images() {
  static auto made = EmojiImages::make();
  return made;
}

TEST(EmojiImagesTests, SequencesComeAsOneColourPictureEachAtTheirSizeOnWholePixels) {
  ASSERT_TRUE(images()) << "the colour emoji font is missing: " << EmojiImages::fontPath();
  // Noto Color Emoji draws one strike of 109 pixels per em; at 24 points that is 136 × 128
  // pixels shown in 29.9 × 28.2 points.
  EXPECT_EQ(images()->strikes(), std::vector<int>{109});
  struct Case {
    const char* what;
    std::string emoji;
    // A pixel of the colour the picture is known for (straight components, loosely).
    bool (*known)(platform::Rgba8);
    // Noto draws the keycap and the family in muted greys and blues.
    bool colourful = true;
  };
  auto yellow = [](platform::Rgba8 p) { return p.alpha > 200 && p.red > 220 && p.green > 150 && p.blue < 100; };
  auto red = [](platform::Rgba8 p) { return p.alpha > 200 && p.red > 180 && p.green < 60 && p.blue < 80; };
  auto any = [](platform::Rgba8 p) { return p.alpha > 200; };
  std::vector<Case> cases{{"thumbs up", "\U0001F44D", yellow},
                          {"the Danish flag", "\U0001F1E9\U0001F1F0", red},
                          {"a keycap", "1\uFE0F\u20E3", any, false},
                          {"a skin tone", "\U0001F44D\U0001F3FD", any},
                          {"a family joined by ZWJ", "\U0001F468\u200D\U0001F469\u200D\U0001F467", any, false},
                          {"a heart with its emoji selector", "\u2764\uFE0F", red}};
  for (double scale : {1.0, 2.0}) {
    std::vector<EmojiImages::Item> items;
    for (const auto& c : cases) items.push_back({c.emoji, {10.3, 20.7}});
    auto prepared = images()->prepare(items, platform::ColorSpace::sRGB, scale);
    ASSERT_EQ(prepared.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << cases[i].what << " at scale " << scale);
      ASSERT_TRUE(prepared[i]);
      ASSERT_EQ(prepared[i]->images.size(), 1u) << "shaped into the font's one glyph";
      const auto& piece = prepared[i]->images[0];
      EXPECT_NEAR(piece.size.width, 136 * 24.0 / 109, 0.5 / scale);
      EXPECT_NEAR(piece.size.height, 128 * 24.0 / 109, 0.5 / scale);
      // The image is drawn at the screen's scale: its pixels are the device's.
      EXPECT_EQ(piece.image.pixelWidth(), std::lround(piece.size.width * scale));
      EXPECT_EQ(piece.image.pixelHeight(), std::lround(piece.size.height * scale));
      EXPECT_TRUE(onDevicePixel(piece.corner.x, scale) && onDevicePixel(piece.corner.y, scale))
          << piece.corner.x << ", " << piece.corner.y;
      // From the pen's origin, the bitmap hangs 22.2 points above and 5.9 below the baseline.
      EXPECT_NEAR(piece.corner.x, 10.3, 0.5 / scale);
      EXPECT_NEAR(piece.corner.y, 20.7 + 27 * 24.0 / 109, 0.5 / scale);
      if (cases[i].colourful) {
        EXPECT_GT(colouredPixels(piece.image), piece.image.pixelWidth() * piece.image.pixelHeight() / 8);
      }
      bool found = false;
      for (int y = 0; y < piece.image.pixelHeight() && !found; ++y) {
        for (int x = 0; x < piece.image.pixelWidth() && !found; ++x) found = cases[i].known(piece.image.pixel(x, y));
      }
      EXPECT_TRUE(found) << "none of the picture's own colour";
    }
  }
}

TEST(EmojiImagesTests, WhatTheFontCannotGiveAsBitmapsIsDrawnAsText) {
  ASSERT_TRUE(images());
  std::vector<EmojiImages::Item> items{{"a", {}},                 // a letter: the font has no glyph for it
                                       {"\U0001F44D", {}},        // a neighbour that it has
                                       {"\U0001F44Da", {}},       // part of the text falls back
                                       {"\uE000", {}},            // a private character
                                       {"", {}}};
  auto prepared = images()->prepare(items, platform::ColorSpace::sRGB, 1);
  ASSERT_EQ(prepared.size(), items.size());
  EXPECT_FALSE(prepared[0]);
  EXPECT_TRUE(prepared[1]) << "one missing glyph costs only its own item";
  EXPECT_FALSE(prepared[2]);
  EXPECT_FALSE(prepared[3]);
  EXPECT_FALSE(prepared[4]);
  // 24 points at a scale of 5 want 120 pixels per em: the 109-pixel strike is too small, and a
  // blown-up bitmap is not shown.
  auto large = images()->prepare(std::vector<EmojiImages::Item>{{"\U0001F44D", {}}}, platform::ColorSpace::sRGB, 5);
  EXPECT_FALSE(large[0]);
  auto four = images()->prepare(std::vector<EmojiImages::Item>{{"\U0001F44D", {}}}, platform::ColorSpace::sRGB, 4);
  EXPECT_TRUE(four[0]) << "96 pixels per em come from the 109-pixel strike";
  EXPECT_FALSE(images()->inkBounds("a"));
}

TEST(EmojiImagesTests, EachEmojiIsDrawnOncePerScaleWhereverItIsPlaced) {
  auto made = EmojiImages::make();
  ASSERT_TRUE(made);
  std::vector<EmojiImages::Item> row;
  for (double x : {0.0, 45.0, 90.0}) row.push_back({"\U0001F600", {x + 7.25, 30}});
  row.push_back({"a", {140, 30}});
  auto first = made->prepare(row, platform::ColorSpace::sRGB, 2);
  EXPECT_EQ(made->rendered(), 2) << "the smiley once, the letter once";
  auto again = made->prepare(row, platform::ColorSpace::sRGB, 2);
  EXPECT_EQ(made->rendered(), 2) << "the same line again is drawn from the cache, misses too";
  ASSERT_TRUE(first[0] && first[2] && again[1]);
  EXPECT_EQ(first[0]->images[0].image.identity(), first[2]->images[0].image.identity());
  EXPECT_EQ(first[2]->images[0].corner.x - first[0]->images[0].corner.x, 90);
  made->prepare(std::span(row).first(1), platform::ColorSpace::sRGB, 1);
  EXPECT_EQ(made->rendered(), 3) << "another scale needs other pixels";
  // The reference box the grid centres its cells by: the smiley's ink at 24 points.
  auto ink = made->inkBounds("\U0001F600");
  ASSERT_TRUE(ink);
  EXPECT_NEAR(ink->width(), 136 * 24.0 / 109, 1e-9);
  EXPECT_NEAR(ink->minY(), -27 * 24.0 / 109, 1e-9);
  EXPECT_NEAR(ink->maxY(), 101 * 24.0 / 109, 1e-9);
}

TEST(EmojiImagesTests, OnlyAFontWithColourBitmapsServes) {
  fs::path folder = fs::temp_directory_path() / ("kivo-emoji-images-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "garbage.ttf", std::ios::binary) << "\x00\x01\x00\x00 not really a font";
  struct Case {
    const char* what;
    fs::path font;
  };
  for (const auto& c : std::vector<Case>{{"no file", folder / "missing.ttf"},
                                         {"no font", folder / "garbage.ttf"},
                                         {"a font of outlines", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}}) {
    EXPECT_FALSE(EmojiImages::make(c.font)) << c.what;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kivo
