/*
 * Pins down how the window chords are read, checked, repaired and saved, and how the feature
 * switches are read. A chord is a bit mask in which command is 1, control 2, option 4 and shift 8.
 * Loading and saving judge the set as a whole: one invalid chord makes load return the stock set
 * and makes save write nothing. The snap key is the exception, being repaired to fit the move
 * chord. The desktop chord also carries a flag telling a recorded choice from the stock value, and
 * that flag decides whether its key is stored.
 */
#include "core/settings/WindowKeys.h"

#include <gtest/gtest.h>

#include "core/settings/WindowFeatures.h"

namespace kivo {
namespace {

using Chord = WindowKeys::Chord;
using Problem = WindowKeys::Problem;

// Gives the expected value for a store that holds a desktop chord: having one recorded counts as a
// choice even when it equals the stock chord, 4.
WindowKeys chosen(WindowKeys keys) {
  keys.desktopChosen = true;
  return keys;
}

WindowKeys loaded(platform::PlistDictionary stored) {
  return WindowKeys::load(*platform::makeMemoryDefaults(std::move(stored)));
}

TEST(ModifierKeys, MembersComeInControlOptionShiftCommandOrder) {
  // 31 sets five bits but yields four members, as the bit 16 is not among them. That is why 16
  // alone, below, has no member to give and firstMember falls back to control.
  EXPECT_EQ(ModifierKeys{31}.members(), (std::vector<ModifierKeys>{ModifierKeys::control(), ModifierKeys::option(),
                                                                    ModifierKeys::shift(), ModifierKeys::command()}));
  EXPECT_EQ(ModifierKeys{9}.firstMember(), ModifierKeys::shift());
  EXPECT_EQ(ModifierKeys{16}.firstMember(), ModifierKeys::control());
}

TEST(WindowKeys, LoadRepairsTheSnapKeyOrFallsBackWhole) {
  struct Case {
    platform::PlistDictionary stored;
    WindowKeys expected;
  };
  const WindowKeys stock;
  // The sets that come back as stock fail in different ways: move 9 equals the stock resize chord,
  // desktop 8 is shift alone, 19 contains the bit 16, and the negative masks are out of range. A
  // value of an unusable type, such as the array, leaves the stock chord in place. Numbers written
  // as text are accepted.
  const Case cases[] = {
      {{}, stock},
      {{{"windowManagementMoveKeys", 5}, {"windowManagementSnapKey", 2}}, WindowKeys({5}, {9}, {4}, {4})},
      {{{"windowManagementMoveKeys", 6}, {"windowManagementSnapKey", 8}}, WindowKeys({6}, {9}, {2}, {4})},
      {{{"windowManagementMoveKeys", 9}, {"windowManagementSnapKey", 8}}, stock},
      {{{"windowManagementDesktopKeys", 8}}, stock},
      {{{"windowManagementMoveKeys", -1}, {"windowManagementResizeKeys", -2}, {"windowManagementDesktopKeys", -4}}, stock},
      {{{"windowManagementMoveKeys", 19}}, stock},
      {{{"windowManagementMoveKeys", "6"}}, WindowKeys({6}, {9}, {2}, {4})},
      // A chord written by hand as a real reads as its whole part, as the shortcut store reads it.
      {{{"windowManagementMoveKeys", 5.5}, {"windowManagementSnapKey", 4.0}}, WindowKeys({5}, {9}, {4}, {4})},
      {{{"windowManagementMoveKeys", "6.5"}, {"windowManagementDesktopKeys", 4.9}}, chosen(WindowKeys({6}, {9}, {2}, {4}))},
      {{{"windowManagementMoveKeys", platform::PlistArray{}}}, stock},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(loaded(test.stored), test.expected);
  }
  // Move 5 is option and command, 4 + 1, so the stored snap key 2, control, is not part of it. The
  // first member of the move chord takes its place, here option.
  EXPECT_EQ(loaded({{"windowManagementMoveKeys", 5}, {"windowManagementSnapKey", 2}}).snap, ModifierKeys::option());
}

TEST(WindowKeys, ProblemsAreCheckedInOrder) {
  const WindowKeys keys;  // move 3, resize 9, desktop 4
  struct Case {
    std::int64_t candidate;
    Chord chord;
    std::optional<Problem> problem;
  };
  // Move and resize need two keys where desktop does with one, unless that one is shift. A chord
  // is compared with the other two and not with itself, so 3 is fine for move. Only equality is a
  // clash: desktop 2 passes although control is also part of move 3.
  const Case cases[] = {
      {1, Chord::move, Problem::needsTwoKeys()},
      {17, Chord::move, Problem::function()},
      {0, Chord::desktop, Problem::needsAKey()},
      {8, Chord::desktop, Problem::shiftAlone()},
      {3, Chord::desktop, Problem::sameAs(Chord::move)},
      {9, Chord::desktop, Problem::sameAs(Chord::resize)},
      {3, Chord::resize, Problem::sameAs(Chord::move)},
      {9, Chord::move, Problem::sameAs(Chord::resize)},
      {3, Chord::move, std::nullopt},
      {6, Chord::move, std::nullopt},
      {2, Chord::desktop, std::nullopt},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(keys.problem({test.candidate}, test.chord), test.problem) << test.candidate;
  }
  WindowKeys twoKeyDesktop = keys.replacing(Chord::desktop, {6});
  EXPECT_EQ(twoKeyDesktop.problem({6}, Chord::move), Problem::sameAs(Chord::desktop));
}

TEST(WindowKeys, ReplacingRepairsSnapAgainstTheNewMove) {
  WindowKeys keys;
  // 12 is option and shift, which lacks the stock snap key control, so snap moves to option.
  // Changing resize leaves snap alone, and an empty move chord has no member to offer, which gives
  // control.
  EXPECT_EQ(keys.replacing(Chord::move, {12}).snap, ModifierKeys::option());
  EXPECT_EQ(keys.replacing(Chord::resize, {12}).snap, ModifierKeys::control());
  EXPECT_EQ(WindowKeys({0}, {9}, {2}, {4}).snap, ModifierKeys::control());
}

TEST(WindowKeys, SaveRefusesAnInvalidSetAndWritesAValidOneRepaired) {
  auto defaults = platform::makeMemoryDefaults({{"windowManagementMoveKeys", 6}});
  // Move equal to resize, then a negative mask: both are refused before anything is written, so
  // the stored 6 survives as the sole key.
  EXPECT_FALSE(WindowKeys::save(*defaults, WindowKeys({3}, {3}, {2}, {4})));
  EXPECT_FALSE(WindowKeys::save(*defaults, WindowKeys({-1}, {9}, {2}, {4})));
  EXPECT_EQ(defaults->dictionaryRepresentation(), (platform::PlistDictionary{{"windowManagementMoveKeys", 6}}));

  // Another chord changed: the stock desktop chord is not thereby the person's choice.
  EXPECT_TRUE(WindowKeys::save(*defaults, WindowKeys({5}, {10}, {1}, {4})));
  EXPECT_FALSE(defaults->hasObject("windowManagementDesktopKeys"));

  WindowKeys keys({5}, {10}, {1}, {2});
  EXPECT_TRUE(WindowKeys::save(*defaults, keys));
  // Command, 1, is part of move 5, so it is kept although option comes first among the members.
  // Repair acts only on a snap key outside the move chord.
  EXPECT_EQ(defaults->integer("windowManagementSnapKey"), 1);
  EXPECT_EQ(WindowKeys::load(*defaults), keys);
  // The stock chord recorded is a choice too, and stays one when loaded again.
  WindowKeys alt = WindowKeys({5}, {10}, {1}, {4}).replacing(Chord::desktop, ModifierKeys{4});
  EXPECT_TRUE(alt.desktopChosen);
  EXPECT_TRUE(WindowKeys::save(*defaults, alt));
  EXPECT_EQ(defaults->integer("windowManagementDesktopKeys"), 4);
  EXPECT_EQ(WindowKeys::load(*defaults), alt);
  // Restoring the defaults lets go of the choice: the desktop's keys apply again.
  EXPECT_TRUE(WindowKeys::save(*defaults, WindowKeys::defaults()));
  EXPECT_FALSE(defaults->hasObject("windowManagementDesktopKeys"));
  EXPECT_FALSE(WindowKeys::load(*defaults).desktopChosen);
}

TEST(WindowFeatures, StoredSwitchesCountOnlyAsBooleans) {
  auto defaults = platform::makeMemoryDefaults({{"windowManagementSnap", "off"}, {"windowManagementThrow", false}});
  // The text "off" is no Boolean, so snap keeps its default of true, while the real false turns
  // throwing off.
  WindowFeatures features = WindowFeatures::load(*defaults);
  EXPECT_TRUE(features.snap);
  EXPECT_FALSE(features.throwToSpace);

  features.setOn(WindowFeatures::Feature::menuBar, false);
  features.save(*defaults);
  WindowFeatures expected;
  expected.throwToSpace = false;
  expected.menuBar = false;
  EXPECT_EQ(WindowFeatures::load(*defaults), expected);
  // The raw value of a feature is its defaults key, so the enumerator's own name finds nothing.
  EXPECT_EQ(WindowFeatures::featureFromRawValue("windowManagementThrow"), WindowFeatures::Feature::throwToSpace);
  EXPECT_EQ(WindowFeatures::featureFromRawValue("throwToSpace"), std::nullopt);
}

}  // namespace
}  // namespace kivo
