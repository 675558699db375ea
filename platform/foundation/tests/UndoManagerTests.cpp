#include "platform/foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// A text that records its changes the way an editor does: each change registers its inverse.
struct Document {
  UndoManager undo;
  std::string text;
  void set(std::string next) {
    std::string old = text;
    text = std::move(next);
    undo.registerUndo([this, old] { set(old); });
  }
};

TEST(UndoManager, StepsUndoLastFirstAndRedoWhatWasUndone) {
  Document d;
  d.set("a");
  d.set("ab");
  // A group is one step, whose changes are taken back last first.
  d.undo.beginUndoGrouping();
  d.set("abc");
  d.undo.beginUndoGrouping();  // nested: still the same step
  d.set("abcd");
  d.undo.endUndoGrouping();
  d.undo.endUndoGrouping();
  EXPECT_EQ(d.undo.undoCount(), 3u);
  d.undo.undo();
  EXPECT_EQ(d.text, "ab");
  EXPECT_TRUE(d.undo.canRedo());
  d.undo.redo();
  EXPECT_EQ(d.text, "abcd");
  d.undo.undo();
  d.undo.undo();
  EXPECT_EQ(d.text, "a");
  // A new change forgets what could be redone.
  d.set("x");
  EXPECT_FALSE(d.undo.canRedo());
  d.undo.undo();
  d.undo.undo();
  EXPECT_EQ(d.text, "");
  EXPECT_FALSE(d.undo.canUndo());
  d.undo.undo();  // nothing left: nothing happens
  EXPECT_EQ(d.text, "");
  // An empty group is no step; an unbalanced end is ignored.
  d.undo.beginUndoGrouping();
  d.undo.endUndoGrouping();
  d.undo.endUndoGrouping();
  EXPECT_EQ(d.undo.undoCount(), 0u);
  d.undo.redo();
  d.undo.removeAllActions();
  EXPECT_FALSE(d.undo.canRedo());
}

}  // namespace
}  // namespace platform
