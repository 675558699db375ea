#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace platform {

// Undo and redo as a person sees them: each step undoes one group of changes, the last change
// first. Whoever changes something registers how to take the change back; while an undo runs,
// what it registers becomes the redo of that step, and while a redo runs, the undo again. A new
// change (outside undo and redo) forgets what could be redone.
class UndoManager final {
 public:
  using Action = std::function<void()>;

  void registerUndo(Action action);
  // Everything registered between the two calls is one step. Calls nest; outside a group
  // every registration is a step of its own.
  void beginUndoGrouping();
  void endUndoGrouping();

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  bool isUndoing() const { return undoing_; }
  bool isRedoing() const { return redoing_; }
  void undo();
  void redo();
  void removeAllActions();
  // How many steps can be undone; a change of it tells a registrant that its step is no longer
  // the last one.
  std::size_t undoCount() const { return undo_.size(); }

 private:
  using Group = std::vector<Action>;
  void run(std::vector<Group>& from, bool& flag);
  std::vector<Group> undo_;
  std::vector<Group> redo_;
  // The step being collected by an open group, or by an undo or redo that runs.
  Group collecting_;
  int depth_ = 0;
  bool undoing_ = false;
  bool redoing_ = false;
};

}  // namespace platform
