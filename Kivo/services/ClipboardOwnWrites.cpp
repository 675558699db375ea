/*
 * Remembers, per pasteboard name, the change counts of our own writes and how many writes are
 * still open, and sorts a given change into own, in progress or foreign. The State methods take no
 * lock, so callers reach them through withState; beginWriting locks by itself.
 */
#include "Kivo/services/ClipboardOwnWrites.h"

#include <algorithm>

namespace kivo {

void ClipboardOwnWrites::State::recordWritten(std::int64_t changeCount, const std::string& name) {
  auto& counts = written[name];
  counts.push_back(changeCount);
  // Drops from the front, where the oldest counts are: a 17th entry pushes out the first.
  if (counts.size() > keptCounts) counts.erase(counts.begin(), counts.end() - keptCounts);
}

void ClipboardOwnWrites::State::endWriting(const std::string& name) {
  auto found = writing.find(name);
  if (found == writing.end()) return;
  // Writes to one name can overlap, so the entry goes only with the last of them; check() takes
  // its mere presence as a write in progress.
  if (found->second <= 1) {
    writing.erase(found);
  } else {
    --found->second;
  }
}

ClipboardOwnWrites::Check ClipboardOwnWrites::State::check(const std::string& name, std::int64_t changeCount) const {
  if (writing.contains(name)) return Check::inProgress;
  auto found = written.find(name);
  if (found != written.end() && std::ranges::find(found->second, changeCount) != found->second.end()) return Check::own;
  return Check::foreign;
}

ClipboardOwnWrites& ClipboardOwnWrites::shared() {
  static ClipboardOwnWrites registry;
  return registry;
}

void ClipboardOwnWrites::beginWriting(const std::string& name) {
  std::lock_guard lock(mutex_);
  ++state_.writing[name];
}

}  // namespace kivo
