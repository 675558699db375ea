/*
 * Translates key by key between event flag bits and the engine's chord bits: command with shift,
 * 0x120000, becomes 1 + 8 = 9 and back again, while function is read but not written back.
 */
#include "window-engine/Modifier.h"

namespace vrel {

Modifier Modifier::fromFlags(std::uint64_t flags) {
  Modifier m;
  if (flags & EventFlag::command) m = m | command;
  if (flags & EventFlag::control) m = m | control;
  if (flags & EventFlag::option) m = m | option;
  if (flags & EventFlag::shift) m = m | shift;
  if (flags & EventFlag::function) m = m | function;
  return m;
}

std::uint64_t Modifier::eventFlags() const {
  std::uint64_t flags = 0;
  if (contains(command)) flags |= EventFlag::command;
  if (contains(control)) flags |= EventFlag::control;
  if (contains(option)) flags |= EventFlag::option;
  if (contains(shift)) flags |= EventFlag::shift;
  return flags;
}

}  // namespace vrel
