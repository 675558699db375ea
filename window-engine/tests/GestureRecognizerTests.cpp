/*
 * Feeds a recognizer held modifiers, a pointer position and a time through update, and bare
 * pointer positions through move, and compares the outcome each call returns. A chord arms a
 * gesture where the pointer is, enough travel engages it, later positions come back as moves, and
 * leaving the chord disarms. This state carries over from call to call, so the order of the calls
 * and their times are part of a test.
 */
#include "window-engine/GestureRecognizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vrel {
namespace {

using R = GestureRecognizer;

const Modifier cmd = Modifier::command, ctrl = Modifier::control, shift = Modifier::shift;

// The window manager's default chords: move = command+control, resize = command+shift, retap
// key control (so command is held alone while the key is up).
GestureBinding defaults(std::set<Gesture> enabled = {Gesture::move, Gesture::resize, Gesture::snap}) {
  return GestureBinding{cmd | ctrl, cmd | shift, ctrl, 0.5, std::move(enabled)};
}

TEST(GestureBindingTests, ModifierSetFromEventFlagsIgnoresOtherBits) {
  // The five chord flags fold into the five low bits, 1 + 2 + 4 + 8 + 16 = 31.
  EXPECT_EQ(Modifier::fromFlags(0x100000 | 0x40000 | 0x80000 | 0x20000 | 0x800000), Modifier(31));
  // Caps lock (0x10000), numeric pad (0x200000) and help (0x400000) are no chord keys.
  EXPECT_EQ(Modifier::fromFlags(0x10000 | 0x200000 | 0x400000), Modifier());
  EXPECT_EQ(defaults().snapHold(), cmd);
  EXPECT_EQ(defaults().gesture(cmd | ctrl | shift), std::nullopt);  // sets are equal, not contained
}

TEST(GestureRecognizerTests, WorkedExampleOfTheDefaultChords) {
  R r(defaults(), 6);
  Point o{100, 100};
  EXPECT_EQ(r.update(cmd, o, 9.0), R::Outcome(R::None{}));
  EXPECT_EQ(r.update(cmd | ctrl, o, 9.1), R::Outcome(R::Arm{Gesture::move, o}));
  // Three right and three down is about 4.2 in a straight line, below the threshold of 6; adding
  // the axes would give 6 and engage too early.
  EXPECT_EQ(r.move({103, 103}), R::Outcome(R::None{}));
  EXPECT_EQ(r.move({107, 100}), R::Outcome(R::Engage{Gesture::move, o}));
  EXPECT_EQ(r.move({110, 100}), R::Outcome(R::Move{{110, 100}}));
  Point p{110, 100};
  EXPECT_EQ(r.update(cmd, p, 10.00), R::Outcome(R::Disarm{}));
  // Control came up at 10.00 and is back at 10.30, inside the 0.5 interval, so the same chord now
  // arms a snap, with its origin at the new position.
  EXPECT_EQ(r.update(cmd | ctrl, p, 10.30), R::Outcome(R::Arm{Gesture::snap, p}));
  // A snap is engaged from its arming on.
  EXPECT_EQ(r.move({111, 100}), R::Outcome(R::Move{{111, 100}}));
  // Once a snap is armed, the retap key may go up and down freely; it lasts until command, the
  // hold, is released.
  EXPECT_EQ(r.update(cmd, p, 10.5), R::Outcome(R::None{}));
  EXPECT_EQ(r.update(cmd | ctrl, p, 10.6), R::Outcome(R::None{}));
  EXPECT_EQ(r.update(Modifier(), p, 11), R::Outcome(R::Disarm{}));
}

TEST(GestureRecognizerTests, RetapOutsideTheIntervalOrWithoutSnapIsAMove) {
  struct Case {
    const char* name;
    std::set<Gesture> enabled;
    double pressedAgainAt;
    Gesture expected;
  };
  for (const auto& c : std::vector<Case>{
           {"after the interval", {Gesture::move, Gesture::resize, Gesture::snap}, 10.60, Gesture::move},
           {"exactly at the interval", {Gesture::move, Gesture::resize, Gesture::snap}, 10.50, Gesture::snap},
           {"snap not enabled", {Gesture::move}, 10.10, Gesture::move},
       }) {
    R r(defaults(c.enabled), 6);
    (void)r.update(cmd, {}, 9);
    (void)r.update(cmd | ctrl, {}, 9.5);
    EXPECT_EQ(r.update(cmd, {}, 10.0), R::Outcome(R::Disarm{})) << c.name;
    // The interval runs from the release at 10.0, not from the first press at 9.5, and includes
    // its end: 10.50 still snaps.
    EXPECT_EQ(r.update(cmd | ctrl, {5, 5}, c.pressedAgainAt), R::Outcome(R::Arm{c.expected, {5, 5}})) << c.name;
  }
}

TEST(GestureRecognizerTests, ChangingChordsRearmsWithoutDisarm) {
  R r(defaults(), 6);
  (void)r.update(cmd | ctrl, {1, 1}, 1);
  EXPECT_EQ(r.update(cmd | shift, {4, 4}, 2), R::Outcome(R::Arm{Gesture::resize, {4, 4}}));
  EXPECT_FALSE(r.engaged);
  // One key too many recognizes nothing and disarms.
  EXPECT_EQ(r.update(cmd | shift | ctrl, {4, 4}, 3), R::Outcome(R::Disarm{}));
}

TEST(GestureRecognizerTests, ThresholdIsInclusiveAndNaNNeverEngages) {
  R r(defaults(), 6);
  (void)r.update(cmd | ctrl, {0, 0}, 1);
  EXPECT_EQ(r.move({5.999, 0}), R::Outcome(R::None{}));
  // Comparisons with a NaN distance are false, so the threshold is not reached, and the next real
  // position still engages from the old origin.
  EXPECT_EQ(r.move({std::nan(""), 0}), R::Outcome(R::None{}));
  EXPECT_EQ(r.move({0, 6}), R::Outcome(R::Engage{Gesture::move, {0, 0}}));
}

TEST(GestureRecognizerTests, EmptyHoldNeverSnapsAndEmptyEnabledOnlyDisarms) {
  // The retap key covers the whole move chord: lifting it simply disarms.
  GestureBinding whole{ctrl, cmd | shift, ctrl, 0.5, {Gesture::move, Gesture::snap}};
  R r(whole, 6);
  (void)r.update(ctrl, {}, 1);
  EXPECT_EQ(r.update(Modifier(), {}, 1.1), R::Outcome(R::Disarm{}));
  // This press comes 0.1 after the release, yet it is a move: without the retap key the hold is
  // empty, and holding no key must not count as holding the chord.
  EXPECT_EQ(r.update(ctrl, {}, 1.2), R::Outcome(R::Arm{Gesture::move, {}}));

  R s(defaults(), 6);
  (void)s.update(cmd | ctrl, {}, 1);
  s.binding = defaults({});
  // The binding is swapped while a move is armed. The old gesture still has to end, so the first
  // update disarms and the next has nothing left to report.
  EXPECT_EQ(s.update(cmd | shift, {}, 2), R::Outcome(R::Disarm{}));
  EXPECT_EQ(s.update(cmd | ctrl, {}, 3), R::Outcome(R::None{}));
}

TEST(GestureRecognizerTests, EqualMoveAndResizeChordsMeanMoveOnly) {
  GestureBinding same{cmd | ctrl, cmd | ctrl, ctrl, 0.5, {Gesture::move, Gesture::resize}};
  EXPECT_EQ(same.gesture(cmd | ctrl), Gesture::move);
  same.enabled = {Gesture::resize};
  // Resize does not inherit the shared chord when move is disabled.
  EXPECT_EQ(same.gesture(cmd | ctrl), std::nullopt);
}

TEST(GestureRecognizerTests, OutcomesDescribeThemselvesForTheLog) {
  EXPECT_EQ(describe(R::Arm{Gesture::move, {10, 20.5}}), "arm(move, origin: (10.0, 20.5))");
  EXPECT_EQ(describe(R::Move{{1, 2}}), "move(to: (1.0, 2.0))");
  EXPECT_EQ(describe(R::Disarm{}), "disarm");
}

}  // namespace
}  // namespace vrel
