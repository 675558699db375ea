#include "platform/graphics/TextLayout.h"

#include <gtest/gtest.h>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/tests/Artifacts.h"

namespace platform {
namespace {

AttributedString text(std::string s, Font font = Font::system(13), double kern = 0) {
  return AttributedString(std::move(s), {font, Color::black(), kern});
}

TEST(Font, TheOneFamilyIsChosenDeterministically) {
  // DejaVu Sans: 2048 units per em, ascender 1901, descender 483, capitals 1493 high.
  FontMetrics m = Font::system(13).metrics();
  EXPECT_NEAR(m.ascent, 13 * 1901.0 / 2048, 1e-9);
  EXPECT_NEAR(m.descent, 13 * 483.0 / 2048, 1e-9);
  EXPECT_NEAR(m.capHeight, 13 * 1493.0 / 2048, 1e-9);
  EXPECT_EQ(m.leading, 0);
  EXPECT_NEAR(Font::system(26).metrics().ascent, 2 * m.ascent, 1e-9);
  // A line is as tall as the font's ascent and descent, and the first baseline sits at its ascent.
  TextLayout line(text("Kivo"));
  EXPECT_NEAR(line.size().height, m.ascent + m.descent, 0.05);
  EXPECT_NEAR(line.firstBaseline(), m.ascent, 0.05);
}

TEST(TextLayout, WidthGrowsWithWeightKernAndSize) {
  double regular = TextLayout::measure(text("Settings")).width;
  EXPECT_GT(regular, 30);
  EXPECT_GT(TextLayout::measure(text("Settings", Font::system(13, FontWeight::bold))).width, regular);
  // Kerning spaces the characters apart: seven gaps between eight letters.
  EXPECT_NEAR(TextLayout::measure(text("Settings", Font::system(13), 1)).width, regular + 7, 0.05);
  EXPECT_NEAR(TextLayout::measure(text("Settings", Font::system(26))).width, 2 * regular, 0.1);
  // Measuring does not depend on where or at what scale text is drawn: no hinting.
  EXPECT_EQ(TextLayout::measure(text("Settings")).width, regular);
}

TEST(TextLayout, BrokenUTF8IsShownNotDropped) {
  Size broken = TextLayout::measure(text(std::string("ab\xff\xfe") + "cd"));
  EXPECT_GT(broken.width, TextLayout::measure(text("abcd")).width);
  EXPECT_EQ(TextLayout::measure(text("")).width, 0);
}

TEST(TextLayout, RunsKeepTheirOwnFonts) {
  AttributedString s = text("ab");
  s.append("cd", {Font::system(26), Color::black(), 0});
  EXPECT_EQ(s.runs().size(), 2u);
  double mixed = TextLayout::measure(s).width;
  EXPECT_NEAR(mixed, TextLayout::measure(text("ab")).width + TextLayout::measure(text("cd", Font::system(26))).width,
              0.1);
  EXPECT_NEAR(TextLayout::measure(s).height, TextLayout::measure(text("cd", Font::system(26))).height, 0.05);
}

TEST(TextLayout, TruncatesAtTheTailOrInTheMiddle) {
  const std::string longText = "A rather long title that cannot fit";
  for (TextTruncation t : {TextTruncation::tail, TextTruncation::middle}) {
    TextLayout cut(text(longText), {.width = 80, .truncation = t});
    EXPECT_TRUE(cut.isTruncated());
    EXPECT_EQ(cut.lineCount(), 1);
    EXPECT_LE(cut.usedWidth(), 80);
    EXPECT_EQ(cut.size().width, 80);
  }
  TextLayout fits(text("Short"), {.width = 80, .truncation = TextTruncation::tail});
  EXPECT_FALSE(fits.isTruncated());
  TextLayout wrapped(text(longText), {.width = 80, .wraps = true});
  EXPECT_GT(wrapped.lineCount(), 1);
  EXPECT_GT(wrapped.lastBaseline(), wrapped.firstBaseline());
}

TEST(TextLayout, DrawsUprightWhicheverWayTheAxisPoints) {
  // A "T": its bar is at the top of the glyph, so the first inked row is its widest.
  for (Origin origin : {Origin::topLeft, Origin::bottomLeft}) {
    auto b = BitmapContext::make(60, 40, 1, origin);
    TextLayout layout(text("T", Font::system(30)));
    double y = origin == Origin::topLeft ? 2 : 40 - 2 - layout.size().height;
    layout.draw(b->context(), {5, y});
    testing::writeArtifact(*b, origin == Origin::topLeft ? "graphics-text-top-left" : "graphics-text-bottom-left");
    int firstRow = -1, lastRow = -1;
    auto inked = [&](int row) {
      int n = 0;
      for (int x = 0; x < 60; ++x) n += b->pixel(x, row).alpha > 128;
      return n;
    };
    for (int row = 0; row < 40; ++row)
      if (inked(row) > 0) {
        if (firstRow < 0) firstRow = row;
        lastRow = row;
      }
    ASSERT_GE(firstRow, 0);
    EXPECT_GT(inked(firstRow + 1), inked(lastRow - 1));
    // The bar's top lies at the cap height below the baseline, measured from the box's top.
    double capTop = 2 + layout.firstBaseline() - Font::system(30).metrics().capHeight;
    EXPECT_NEAR(firstRow, capTop, 1.5);
  }
}

TEST(TextLayout, ColoursAreWrittenInTheContextsSpace) {
  auto b = BitmapContext::make(40, 40, 1, Origin::topLeft, ColorSpace::displayP3);
  // A full block fills its cell with ink.
  TextLayout block(AttributedString("\u2588", {Font::system(30), Color::sRGB(1, 0, 0), 0}));
  block.draw(b->context(), {2, 2});
  Rgba8 p = b->pixel(10, 20);
  EXPECT_EQ(p.alpha, 255);
  EXPECT_NEAR(p.red, 234, 1);
  EXPECT_NEAR(p.green, 51, 1);
}

TEST(TextLayout, AlignsWithinItsWidth) {
  auto b = BitmapContext::make(100, 20);
  TextLayout layout(text("I"), {.width = 100, .alignment = TextAlignment::right});
  layout.draw(b->context(), {0, 0});
  int leftmost = 100;
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 20; ++y)
      if (b->pixel(x, y).alpha > 0) leftmost = std::min(leftmost, x);
  EXPECT_GT(leftmost, 90);
}

}  // namespace
}  // namespace platform
