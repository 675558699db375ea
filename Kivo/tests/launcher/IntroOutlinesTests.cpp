/*
 * Pins down the numbers IntroOutlines::make gives for a PanelShape: the panel's own frame, the
 * search box, the result card and its icon where shown, one row at the top of the list and nine
 * row icons.
 */
#include <gtest/gtest.h>

#include "Kivo/launcher/IntroOutlines.h"

namespace kivo {
namespace {

TEST(IntroOutlinesTests, TheDefaultLauncherPanelAsOutlines) {
  auto outline = IntroOutlines::make(PanelShape{PanelLayout{}, PanelShape::Form::launcher});
  ASSERT_EQ(outline.frames.size(), 14u);
  auto rect = [&](std::size_t i) { return outline.frames[i].rect; };
  EXPECT_EQ(rect(0), (IntroRect{0, 0, 397, 500}));
  EXPECT_EQ(outline.frames[0].radius, 22);
  EXPECT_EQ(rect(1), (IntroRect{14, 14, 239, 119}));
  EXPECT_TRUE(outline.frames[1].isSearch);
  EXPECT_EQ(rect(2), (IntroRect{264, 14, 119, 119}));
  // A 70-point box inset by 7: the icon is 56 points square, centred across the card.
  EXPECT_EQ(rect(3).width, 56);
  EXPECT_EQ(rect(3).height, 56);
  EXPECT_EQ(rect(3).x, 264 + 25 + 7);  // (119 - 70) / 2 rounds away from zero
  EXPECT_EQ(outline.frames[3].radius, 13);
  EXPECT_EQ(rect(4), (IntroRect{14, 144, 369, 36}));
  EXPECT_EQ(outline.frames[4].radius, 9);
  for (int i = 0; i < 9; ++i) {
    auto icon = rect(5 + i);
    EXPECT_EQ(icon.x, 23.5);
    EXPECT_EQ(icon.width, 20);
    // Each icon is centred in its 36-point row: (36 - 20) / 2 = 8, so the nine run from y 152 to y
    // 440.
    EXPECT_EQ(icon.y, 144 + i * 36 + 7.5 + 0.5);
    EXPECT_EQ(outline.frames[5 + i].radius, 5);
  }
  // Centred down the search box: 14 + (119 - 44) / 2 = 51.5.
  EXPECT_EQ(outline.caret, (IntroRect{131.5, 51.5, 4, 44}));
  for (std::size_t i = 0; i < outline.frames.size(); ++i) EXPECT_EQ(outline.frames[i].isSearch, i == 1);
}

TEST(IntroOutlinesTests, WithoutTheCardOrInTheOtherFormsThereIsNoCard) {
  PanelLayout noCard;
  noCard.showsResultCard = false;
  auto outline = IntroOutlines::make(PanelShape{noCard, PanelShape::Form::launcher});
  // The card and its icon are gone, 14 - 2 = 12, and the search box takes the whole width between
  // the margins.
  ASSERT_EQ(outline.frames.size(), 12u);
  EXPECT_EQ(outline.frames[1].rect.width, 397 - 28);

  auto clipboard = IntroOutlines::make(PanelShape{PanelLayout{}, PanelShape::Form::clipboard});
  ASSERT_EQ(clipboard.frames.size(), 12u);
  EXPECT_EQ(clipboard.frames[1].rect.height, 72);
  // The list keeps its 11-point distance from the lower search box: 14 + 72 + 11 = 97.
  EXPECT_EQ(clipboard.frames[2].rect.y, 97);
}

}  // namespace
}  // namespace kivo
