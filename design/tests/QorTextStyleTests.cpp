/*
 * Checks the text styles: their table of sizes, line heights and weights, the fonts made from it,
 * and the arithmetic that lines up two fonts on one baseline. The last test lays out and draws a
 * line in each style, in light and in dark, and holds the layout height against the line height
 * from the same table. The drawings are saved only when KIVO_ARTIFACTS is set; the checks run
 * either way.
 */
#include "design/QorTextStyle.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(QorTextStyle, TheScale) {
  using W = QorFontWeight;
  struct Row {
    std::string_view raw;
    QorTextMetrics metrics;
  };
  // The metrics are size, line height, normal weight and emphasized weight. Headline is already
  // bold, so its emphasis goes up to heavy.
  const Row rows[] = {
      {"largeTitle", {26, 32, W::regular, W::bold}}, {"title1", {22, 26, W::regular, W::bold}},
      {"title2", {17, 22, W::regular, W::bold}},     {"title3", {15, 20, W::regular, W::semibold}},
      {"headline", {13, 16, W::bold, W::heavy}},     {"body", {13, 16, W::regular, W::semibold}},
      {"callout", {12, 15, W::regular, W::semibold}}, {"subheadline", {11, 14, W::regular, W::semibold}},
      {"footnote", {10, 13, W::regular, W::semibold}}, {"caption1", {10, 13, W::regular, W::medium}},
      {"caption2", {10, 13, W::medium, W::semibold}},
  };
  // The loop pairs rows and styles by position, so unequal lengths would skip a style or read past
  // the end of one list. The order of allCases is therefore part of what is checked.
  ASSERT_EQ(std::size(rows), QorTextStyles::allCases.size());
  for (size_t i = 0; i < std::size(rows); ++i) {
    QorTextStyle style = QorTextStyles::allCases[i];
    EXPECT_EQ(QorTextStyles::rawValue(style), rows[i].raw);
    EXPECT_EQ(QorTextStyles::fromRawValue(rows[i].raw), style);
    EXPECT_EQ(QorTextStyles::metrics(style), rows[i].metrics) << rows[i].raw;
  }
  EXPECT_EQ(QorTextStyles::smallestSize, 10);
  EXPECT_EQ(QorTextStyles::bodySize, QorTextStyles::metrics(QorTextStyle::body).size);
}

TEST(QorTextStyle, FontsTakeTheStylesSizeAndWeight) {
  EXPECT_EQ(QorTextStyles::font(QorTextStyle::caption2), platform::Font::system(10, platform::FontWeight::medium));
  // The second argument picks the emphasized weight; the size stays the same.
  EXPECT_EQ(QorTextStyles::font(QorTextStyle::caption2, true),
            platform::Font::system(10, platform::FontWeight::semibold));
  EXPECT_EQ(QorTextStyles::font(QorTextStyle::headline, true), platform::Font::system(13, platform::FontWeight::heavy));
  EXPECT_EQ(QorFontWeights::nsWeight(QorFontWeight::semibold), platform::FontWeight::semibold);
  EXPECT_EQ(QorFontWeights::fromRawValue("heavy"), QorFontWeight::heavy);
}

TEST(QorTextBaseline, PlacesTextByItsBaseline) {
  platform::Font body = QorTextStyles::font(QorTextStyle::body);
  platform::Font title = QorTextStyles::font(QorTextStyle::largeTitle);
  // Aligning a font with itself leaves the position unchanged.
  EXPECT_EQ(QorTextBaseline::aligned(body, body, 7), 7);
  // The position is the top of the text and y grows downwards, so the baseline lies one ascent
  // further on.
  EXPECT_NEAR(QorTextBaseline::baseline(body, 10), 10 + body.metrics().ascent, 1e-9);
  // Both baselines land in the same place.
  double y = QorTextBaseline::aligned(body, title, 5);
  // This holds when y is 5 plus the title's ascent minus the body's ascent.
  EXPECT_NEAR(QorTextBaseline::baseline(body, y), QorTextBaseline::baseline(title, 5), 1e-9);
}

}  // namespace
}  // namespace qor

#include <cstdlib>
#include <filesystem>

#include "design/QorWindowColors.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/TextLayout.h"

namespace qor {
namespace {

// Every style set on a group's fill, in light and in dark: each line sits on the last one's
// line height, and its ink stays within it.
TEST(QorTextStyle, SpecimenRendersEachStyleWithinItsLineHeight) {
  for (auto appearanceName : {platform::Appearance::aqua, platform::Appearance::darkAqua}) {
    auto appearance = platform::Appearance::named(appearanceName);
    // 6 points above the first line and 6 at the end. The eleven line heights add up to 200 and
    // the gaps of 4 to 44, so the bitmap is 256 points high.
    double height = 12;
    for (auto style : QorTextStyles::allCases) height += QorTextStyles::metrics(style).lineHeight + 4;
    // At scale 2 the 320 by 256 points become 640 by 512 pixels.
    auto bitmap = platform::BitmapContext::make(platform::Size{320, height}, 2);
    ASSERT_TRUE(bitmap);
    platform::GraphicsContext& g = bitmap->context();
    g.setFillColor(QorWindowColors::groupBackground().resolved(*appearance));
    g.fillAll();
    // The ink is resolved against the same appearance as the fill, since the loop does not make
    // that appearance the current one.
    platform::Color ink = platform::DynamicColor::label().resolved(*appearance);
    double y = 6;
    for (auto style : QorTextStyles::allCases) {
      QorTextMetrics m = QorTextStyles::metrics(style);
      platform::AttributedString line(std::string(QorTextStyles::rawValue(style)) + " ",
                                      {QorTextStyles::font(style), ink, 0});
      line.append("emphasized", {QorTextStyles::font(style, true), ink, 0});
      platform::TextLayout layout(line);
      // Inter's ascent and descent come to 1.21 em, so the largest styles' boxes reach up to
      // two thirds of a point past their line; the ink stays inside.
      EXPECT_LE(layout.size().height, m.lineHeight + 1) << QorTextStyles::rawValue(style);
      // Centres the box in its line. A box up to one point too tall gives a negative offset and
      // moves up by at most half a point.
      layout.draw(g, {8, y + (m.lineHeight - layout.size().height) / 2});
      // This must be the same step as in the height sum above, or the last lines would run off the
      // bitmap.
      y += m.lineHeight + 4;
    }
    if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
      std::filesystem::create_directories(folder);
      std::string name = appearanceName == platform::Appearance::aqua ? "light" : "dark";
      (void)bitmap->makeImage()->writePNG(std::filesystem::path(folder) / ("text-styles-" + name + ".png"));
    }
  }
}

}  // namespace
}  // namespace qor
