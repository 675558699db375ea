/*
 * Picks the first selected card and moves the selection around a ring.
 */
#include "core/switcher/SwitcherSession.h"

namespace kivo {

std::optional<SwitcherSession> SwitcherSession::make(int count, bool backwards, bool skipFront) {
  if (count <= 0) return std::nullopt;
  if (count == 1) return SwitcherSession{1, 0};
  return SwitcherSession{count, backwards ? count - 1 : skipFront ? 1 : 0};
}

void SwitcherSession::step(bool backwards) {
  // Adding count - 1 keeps the dividend from going negative: with 3 cards, back from 0 is 2 % 3 =
  // 2.
  selection = backwards ? (selection + count - 1) % count : (selection + 1) % count;
}

}  // namespace kivo
