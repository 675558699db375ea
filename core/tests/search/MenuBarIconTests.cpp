/*
 * Checks the menu bar icon's on/off setting and its geometry in an 18 point square. Edges are
 * expected to fall on whole device pixels at each scale, so the shapes shift slightly from one
 * scale to another.
 */
#include "core/search/MenuBarIcon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kivo;
using MenuBarIcon::Rect;

TEST(MenuBarIcon, ShownSwitch) {
  auto defaults = platform::makeMemoryDefaults();
  EXPECT_TRUE(MenuBarIcon::isShown(*defaults));
  // A stored value that is not a boolean counts as no choice, so the icon stays shown.
  defaults->set("menuBarIcon", "no");
  EXPECT_TRUE(MenuBarIcon::isShown(*defaults));
  MenuBarIcon::setShown(false, *defaults);
  EXPECT_FALSE(MenuBarIcon::isShown(*defaults));
}

TEST(MenuBarIcon, GlyphsSnapToPixels) {
  struct Case {
    double scale;
    MenuBarIcon::Glyph glyph;
  };
  // At 1.5 the card starts at 4/3 points, which is 2 pixels, and is 46/3 wide, which is 23. A
  // scale below 1 gives the same glyph as 1. The radius is 0.225 of the card's width and need not
  // land on a pixel.
  const Case cases[] = {
      {1, {{1, 1, 16, 16}, 3.6, {8, 4, 2, 10}}},
      {1.5, {{4.0 / 3, 4.0 / 3, 46.0 / 3, 46.0 / 3}, 3.45, {26.0 / 3, 14.0 / 3, 2.0 / 3, 26.0 / 3}}},
      {2, {{1.5, 1.5, 15, 15}, 3.375, {8.5, 4.5, 1, 9}}},
      {3, {{4.0 / 3, 4.0 / 3, 46.0 / 3, 46.0 / 3}, 3.45, {25.0 / 3, 14.0 / 3, 4.0 / 3, 26.0 / 3}}},
      {0.5, {{1, 1, 16, 16}, 3.6, {8, 4, 2, 10}}},
  };
  auto near = [](const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.width - b.width) < 1e-9 &&
           std::abs(a.height - b.height) < 1e-9;
  };
  for (const auto& item : cases) {
    auto glyph = MenuBarIcon::glyph(item.scale);
    EXPECT_TRUE(near(glyph.card, item.glyph.card)) << item.scale;
    EXPECT_TRUE(near(glyph.caret, item.glyph.caret)) << item.scale;
    EXPECT_NEAR(glyph.cardRadius, item.glyph.cardRadius, 1e-9) << item.scale;
    double s = std::max(1.0, item.scale);
    for (double value : {glyph.card.x, glyph.card.width, glyph.caret.x, glyph.caret.y, glyph.caret.width,
                         glyph.caret.height}) {
      EXPECT_NEAR(value * s, std::round(value * s), 1e-9) << item.scale;
    }
    // Equal margins on opposite sides.
    EXPECT_NEAR(glyph.card.x * 2 + glyph.card.width, 18, 1e-9);
    EXPECT_NEAR(glyph.caret.y * 2 + glyph.caret.height, 18, 1e-9);
  }
}

}  // namespace
