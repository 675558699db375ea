/*
 * Keeps undo and redo as two stacks of groups. registerUndo collects into the open group or the
 * running step, and run moves a step's inverse to the other stack.
 */
#include "platform/foundation/UndoManager.h"

#include <utility>

namespace platform {

void UndoManager::registerUndo(Action action) {
  if (!action) return;
  if (undoing_ || redoing_ || depth_ > 0) {
    collecting_.push_back(std::move(action));
    return;
  }
  undo_.push_back(Group{std::move(action)});
  redo_.clear();
}

void UndoManager::beginUndoGrouping() {
  if (depth_++ == 0 && !undoing_ && !redoing_) collecting_.clear();
}

void UndoManager::endUndoGrouping() {
  if (depth_ == 0) return;
  if (--depth_ > 0 || undoing_ || redoing_) return;
  // An empty group adds no step and leaves the redo stack alone.
  if (collecting_.empty()) return;
  undo_.push_back(std::move(collecting_));
  collecting_.clear();
  redo_.clear();
}

void UndoManager::run(std::vector<Group>& from, bool& flag) {
  if (from.empty() || undoing_ || redoing_ || depth_ > 0) return;
  Group step = std::move(from.back());
  from.pop_back();
  collecting_.clear();
  flag = true;
  // The last change of a step is taken back first.
  for (auto it = step.rbegin(); it != step.rend(); ++it) (*it)();
  flag = false;
  // Running [A, B] calls B, then A, which register B' and A'. The inverse [B', A'] also runs
  // backwards, so the changes return in their first order.
  Group inverse = std::move(collecting_);
  collecting_.clear();
  if (inverse.empty()) return;
  (&from == &undo_ ? redo_ : undo_).push_back(std::move(inverse));
}

void UndoManager::undo() { run(undo_, undoing_); }
void UndoManager::redo() { run(redo_, redoing_); }

void UndoManager::removeAllActions() {
  undo_.clear();
  redo_.clear();
  collecting_.clear();
}

}  // namespace platform
