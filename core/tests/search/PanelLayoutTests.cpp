/*
 * Checks that stored panel sizes snap to fixed grids, that a layout survives saving and loading,
 * and that the pose, placement and thumbnail rules give exact results. Two readers turn stored
 * data into a layout: load replaces an absent or mistyped key with its default, while
 * fromPropertyList refuses the whole dictionary. Both snap their numbers, so a value off the grid
 * is moved rather than rejected.
 */
#include "core/search/PanelLayout.h"

#include <gtest/gtest.h>

namespace {

using namespace kivo;

TEST(PanelLayout, SizesSnapToTheirGrid) {
  struct Case {
    std::int64_t stored;
    int width, pane, row, grain;
  };
  // A tie between two steps goes up: 10 lies midway between widths 0 and 20 and gives 20, and 109
  // lies midway between panes 99 and 119 and gives 119. Beyond the grid the nearest end counts, so
  // 155 becomes grain 150, while 125 becomes 130.
  const Case cases[] = {
      {250, 240, 179, 48, 150}, {9, 0, 99, 36, 10},   {10, 20, 99, 36, 10},  {100, 100, 99, 48, 100},
      {109, 100, 119, 48, 110}, {108, 100, 99, 48, 110}, {37, 40, 99, 36, 40}, {38, 40, 99, 40, 40},
      {42, 40, 99, 44, 40},     {125, 120, 119, 48, 130}, {-5, 0, 99, 36, 0},   {155, 160, 159, 48, 150},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(PanelWidth(item.stored).extra, item.width) << item.stored;
    EXPECT_EQ(PaneHeight(item.stored).points, item.pane) << item.stored;
    EXPECT_EQ(RowHeight(item.stored).points, item.row) << item.stored;
    EXPECT_EQ(PanelGrain(item.stored).percent, item.grain) << item.stored;
  }
  EXPECT_EQ(PaneHeight(500).points, 179);
  EXPECT_EQ(PanelWidth::allowedValues().size(), 13u);
  EXPECT_EQ(PaneHeight::allowedValues(), (std::vector<int>{99, 119, 139, 159, 179}));
  EXPECT_EQ(RowHeight::allowedValues().size(), 4u);
  EXPECT_EQ(PanelGrain::allowedValues().size(), 16u);
  // Adding half a step before limiting the value would overflow a signed 64-bit integer here.
  EXPECT_EQ(PanelWidth(INT64_MAX).extra, 240);
}

TEST(PanelLayout, LoadsWithFallbacksAndRoundTrips) {
  auto defaults = platform::makeMemoryDefaults();
  EXPECT_EQ(PanelLayout::load(*defaults), PanelLayout{});
  defaults->set("panelExtraWidth", 250);
  defaults->set("panelPaneHeight", 109.0);
  defaults->set("panelRowHeight", "44");  // a string counts as absent
  // The text "no" is not read as false: animates keeps its default of true.
  defaults->set("panelAnimates", "no");
  defaults->set("panelShowsResultCard", false);
  PanelLayout loaded = PanelLayout::load(*defaults);
  EXPECT_EQ(loaded.width.extra, 240);
  EXPECT_EQ(loaded.paneHeight.points, 119);
  EXPECT_EQ(loaded.rowHeight.points, 36);
  EXPECT_TRUE(loaded.animates);
  EXPECT_FALSE(loaded.showsResultCard);

  PanelLayout layout;
  layout.width = PanelWidth(180);
  layout.rowHeight = RowHeight(48);
  layout.grain = PanelGrain(0);
  layout.animates = false;
  auto fresh = platform::makeMemoryDefaults();
  PanelLayout::save(layout, *fresh);
  // Six keys although four fields were assigned: save also writes the fields left at their
  // defaults.
  EXPECT_EQ(fresh->dictionaryRepresentation().size(), 6u);
  EXPECT_EQ(PanelLayout::load(*fresh), layout);
  platform::PlistValue dictionary(PanelLayout::propertyList(layout));
  EXPECT_EQ(PanelLayout::fromPropertyList(&dictionary), layout);
}

TEST(PanelLayout, BridgeDictionaryNeedsEveryKeyTyped) {
  auto complete = PanelLayout::propertyList(PanelLayout{});
  for (const auto& [key, value] : complete) {
    auto missing = complete;
    missing.erase(key);
    platform::PlistValue without(missing);
    EXPECT_FALSE(PanelLayout::fromPropertyList(&without)) << key;
    auto mistyped = complete;
    // No key holds text, so a string is the wrong type for each of them.
    mistyped[key] = "1";
    platform::PlistValue wrong(mistyped);
    EXPECT_FALSE(PanelLayout::fromPropertyList(&wrong)) << key;
  }
  platform::PlistValue notADictionary("x");
  EXPECT_FALSE(PanelLayout::fromPropertyList(&notADictionary));
  EXPECT_FALSE(PanelLayout::fromPropertyList(nullptr));
  auto outOfRange = complete;
  outOfRange["panelGrain"] = 155;
  platform::PlistValue snapped(outOfRange);
  EXPECT_EQ(PanelLayout::fromPropertyList(&snapped)->grain.percent, 150);
}

TEST(PanelLayout, MotionPlacementAndThumbnails) {
  using namespace PanelMotion;
  EXPECT_EQ(openingPose(0, hiddenPose), hiddenPose);
  EXPECT_EQ(openingPose(1, hiddenPose), restPose);
  // The third keyframe's progress goes past 1, so the scale overshoots the rest pose while the
  // opacity is held at 1.
  Pose overshoot = openingPose(openingKeyframes[2].progress, hiddenPose);
  EXPECT_GT(overshoot.scale, 1);
  EXPECT_EQ(overshoot.opacity, 1);  // clamped
  EXPECT_DOUBLE_EQ(openingPose(0.5, Pose{1, 1, 10}).drop, 5);
  EXPECT_DOUBLE_EQ(closingPose(ClosingStyle::save, 1).drop, 95);
  EXPECT_DOUBLE_EQ(closingPose(ClosingStyle::cancel, 1).drop, 0);
  EXPECT_DOUBLE_EQ(closingPose(ClosingStyle::save, -0.25).opacity, 1);
  EXPECT_DOUBLE_EQ(closingPose(ClosingStyle::save, 1).scale, 0.95);
  EXPECT_DOUBLE_EQ(closingDuration(ClosingStyle::save), 16.0 / 60);
  EXPECT_DOUBLE_EQ(closingDuration(ClosingStyle::cancel), 0.15006666666666665);
  EXPECT_DOUBLE_EQ(openingDuration, openingKeyframes.back().time);

  // The frame is centred across, (1600 - 700) / 2 = 450, and its upper edge lies 220 below the
  // area's 1000, which gives y = 1000 - 220 - 400 = 380.
  auto frame = PanelPlacement::frame({0, 0, 1600, 1000}, 700, 400, PanelPlacement::launcherFraction);
  EXPECT_EQ(frame, (PanelPlacement::Rect{450, 380, 700, 400}));
  EXPECT_EQ(frame.maxY(), 780);
  EXPECT_EQ(PanelPlacement::frame({0, 0, 1001, 1000}, 700, 400, 0.22).x, 151);  // 150.5 rounds away

  for (const char* yes : {"/a/photo.JPG", "b.jpeg", "c.pdf", "d.epub", "e.heic", "f.png"}) {
    EXPECT_TRUE(PaneThumbnail::supports(yes)) << yes;
  }
  // A dot in a folder name, at the very end or at the start of the file name gives no extension,
  // so ".png" is a bare name.
  for (const char* no : {"notes.txt", "README", "/a.b/c", "archive.zip", "trailing.", ".png"}) {
    EXPECT_FALSE(PaneThumbnail::supports(no)) << no;
  }
}

}  // namespace
