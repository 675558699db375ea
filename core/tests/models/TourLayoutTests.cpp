#include "core/models/TourLayout.h"

#include <gtest/gtest.h>

namespace {

using kivo::IntroRect;
using kivo::TourAnchor;
using kivo::TourSide;
using kivo::TourTab;
namespace TourLayout = kivo::TourLayout;

const IntroRect screen{0, 0, 1280, 800};
const TourAnchor tabAnchor{TourAnchor::Window{{kivo::TourWindowTarget::Tab{TourTab::appearance}}}};

TEST(TourLayout, PlacesBesideTheTargetOrOnTheOtherSide) {
  // A tab near the top of the screen: no room above, so below with its own arrow.
  kivo::TourWindowFrames frames{{300, 300, 600, 480}, {{TourTab::appearance, {400, 740, 80, 30}}}, std::nullopt};
  auto placed = TourLayout::place(tabAnchor, {}, frames, {screen}, 200, 100);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->side, TourSide::below);
  EXPECT_EQ(placed->arrow, (IntroRect{422, 740 - 4 - 76, 36, 76}));
  EXPECT_EQ(placed->sticker, (IntroRect{340, 740 - 4 - 76 - 6 - 100, 200, 100}));
  EXPECT_EQ(kivo::arrowDirection(placed->side), kivo::TourArrowDirection::up);

  // Without the tab's frame: over the whole window, centred, no arrow.
  frames.tabs.clear();
  placed = TourLayout::place(tabAnchor, {}, frames, {screen}, 200, 100);
  EXPECT_EQ(*placed, (TourLayout::Placement{{500, 300 - 16 - 100, 200, 100}, std::nullopt, TourSide::below}));
  frames.window = {300, 100, 600, 480};
  EXPECT_EQ(TourLayout::place(tabAnchor, {}, frames, {screen}, 200, 100)->sticker, (IntroRect{500, 596, 200, 100}));

  // A search field near the left edge: the sticker goes to its right.
  kivo::TourTargets targets{IntroRect{20, 400, 300, 40}, std::nullopt, std::nullopt};
  placed = TourLayout::place(TourAnchor{TourAnchor::Panel{}}, targets, std::nullopt, {screen}, 200, 100);
  EXPECT_EQ(placed->side, TourSide::right);
  EXPECT_EQ(placed->sticker.x, 320 + 4 + 76 + 6);
}

TEST(TourLayout, StaysInsideTheScreen) {
  // Too tall for either side: the first side's arrow stays and the sticker is pushed inside.
  auto tall = TourLayout::placeWithFallback(TourSide::above, 200, 100, {500, 50, 40, 700}, screen);
  EXPECT_EQ(tall.side, TourSide::above);
  EXPECT_EQ(tall.arrow, TourLayout::placement(TourSide::above, 200, 100, {500, 50, 40, 700}, screen).arrow);
  EXPECT_EQ(tall.sticker.y, 700);

  // A target whose middle is 5 points from the left edge: the arrow keeps 18 points off it.
  auto edge = TourLayout::placement(TourSide::above, 200, 100, {0, 300, 10, 20}, screen);
  EXPECT_EQ(edge.arrow->x + 18, 18);
  EXPECT_EQ(edge.sticker.x, 0);

  EXPECT_FALSE(TourLayout::place(TourAnchor{TourAnchor::Panel{}}, {}, std::nullopt, {screen}, 200, 100));
  EXPECT_FALSE(TourLayout::place(tabAnchor, {}, std::nullopt, {screen}, 200, 100));

  // No screens: the reference grown by 2000 points stands in, so nothing is pushed.
  kivo::TourTargets panel{std::nullopt, std::nullopt, IntroRect{100, 100, 600, 400}};
  EXPECT_EQ(TourLayout::place(TourAnchor{TourAnchor::PanelPlace{}}, panel, std::nullopt, {}, 200, 100)->sticker,
            (IntroRect{300, 250, 200, 100}));
  // The screen that holds the reference is the one used.
  const std::vector<IntroRect> two{screen, {1280, 0, 1920, 1080}};
  kivo::TourTargets row{std::nullopt, IntroRect{1300, 500, 400, 40}, std::nullopt};
  auto invitation = TourLayout::place(TourAnchor{TourAnchor::InvitationRow{}}, row, std::nullopt, two, 200, 100);
  EXPECT_EQ(invitation->side, TourSide::right);
  EXPECT_EQ(invitation->sticker.y, 470);
}

}  // namespace
