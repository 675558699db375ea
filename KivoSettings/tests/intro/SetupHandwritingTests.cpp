#include <gtest/gtest.h>

#include <cmath>

#include "KivoSettings/intro/SetupHandwriting.h"
#include "KivoSettings/intro/SetupRestartNote.h"
#include "KivoSettings/tests/intro/IntroTestSupport.h"

namespace kivo {
namespace {

TEST(SetupHandwritingTests, PenPositionsAndWidths) {
  auto pen = SetupHandwriting::penPositions("abc");
  ASSERT_EQ(pen.size(), 3u);
  EXPECT_NEAR(pen[1], 10.83, 1e-9);
  EXPECT_NEAR(pen[2], 21.47, 1e-9);
  EXPECT_NEAR(SetupHandwriting::width("abc"), 31.35, 1e-9);
  // The space draws nothing and still moves the pen.
  EXPECT_NEAR(SetupHandwriting::width(" "), 5.13, 1e-9);
  auto space = SetupHandwriting::paths("a b");
  ASSERT_EQ(space.size(), 3u);
  EXPECT_TRUE(space[1].empty());
  EXPECT_EQ(space[0].size(), 2u);
  // No glyph: no strokes and no pen movement, though the measure counts its spacing.
  EXPECT_EQ(SetupHandwriting::penPositions("aqa")[2], SetupHandwriting::penPositions("aa")[1]);
  EXPECT_NEAR(SetupHandwriting::width("q"), 1.14, 1e-9);
  EXPECT_NEAR(SetupHandwriting::width(SetupRestartNote::text), 334.97, 1e-9);
  EXPECT_EQ(SetupHandwriting::glyphs().size(), 25u);
}

TEST(SetupHandwritingTests, TheWobbleRepeatsEveryNinetyCharacters) {
  // The same letter at positions 0 and 90 (a run of "i"s) is drawn alike, moved by the pen.
  std::string text(91, 'i');
  auto all = SetupHandwriting::paths(text);
  auto pen = SetupHandwriting::penPositions(text);
  auto first = all[0][0].bounds(), far = all[90][0].bounds(), other = all[18][0].bounds();
  EXPECT_NEAR(far.minX() - first.minX(), pen[90], 1e-9);
  EXPECT_NEAR(far.minY(), first.minY(), 1e-9);
  EXPECT_NEAR(far.height(), first.height(), 1e-9);
  // 18 apart they share lift and tilt but not size.
  EXPECT_NE(other.height(), first.height());
}

TEST(SetupRestartNoteTests, InkFitsTheBoundsAndTheDotsTakeTurns) {
  testing::IntroEnvironment env;
  SetupRestartNote note;
  auto b = note.bounds();
  platform::Rect ink = note.textLayer()->path()->bounds();
  for (auto& d : note.dotLayers()) ink = ink.unionWith(d->path()->bounds());
  EXPECT_GE(ink.minX(), 3 - 1e-9);
  EXPECT_GE(ink.minY(), 3 - 1e-9);
  EXPECT_LE(ink.maxX(), b.width() - 3 + 1e-9);
  EXPECT_LE(ink.maxY(), b.height() - 3 + 1e-9);
  EXPECT_LT(ink.maxX(), b.width() - 2);  // rounded out by less than a point
  EXPECT_EQ(note.textLayer()->frame(), b);
  EXPECT_EQ(note.dotLayers()[2]->frame(), b);
  EXPECT_GT(note.baselineOffset(), 0);
  EXPECT_EQ(note.accessibilityLabel(), "just restarted, checking permissions...");

  EXPECT_FALSE(note.isAnimatingDots());
  note.startDots();
  EXPECT_TRUE(note.isAnimatingDots());
  auto visible = [&] {
    std::string shown;
    for (auto& d : note.dotLayers()) shown += d->presentation().opacity > 0.5 ? '.' : ' ';
    return shown;
  };
  struct Moment {
    double at;
    const char* dots;
  } moments[] = {{0.1, ".  "}, {0.5, ".. "}, {0.9, "..."}, {1.3, "   "}, {1.7, ".  "}, {2.1, ".. "}, {3.3, ".  "}};
  double start = platform::mediaTime();
  for (const auto& m : moments) {
    env.runUntil(start + m.at, 0.2);
    EXPECT_EQ(visible(), m.dots) << m.at;
  }
  // Recolouring for the dark appearance keeps the dots running.
  note.setAppearance(platform::Appearance::named(platform::Appearance::darkAqua));
  note.layout();
  EXPECT_TRUE(note.isAnimatingDots());
  EXPECT_EQ(*note.textLayer()->strokeColor(), platform::Color::rgb255(239, 106, 95));
  note.stopDots();
  EXPECT_FALSE(note.isAnimatingDots());
  EXPECT_EQ(visible(), "...");
}

}  // namespace
}  // namespace kivo
