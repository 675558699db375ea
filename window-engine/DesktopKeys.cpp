#include "window-engine/DesktopKeys.h"

namespace vrel {

DesktopKeys DesktopKeys::from(const std::optional<Modifier>& chord) {
  DesktopKeys keys;
  keys.modifiers = chord.value_or(Modifier{});
  if (!chord || chord->isEmpty() || chord->contains(Modifier::function)) {
    keys.required = ~std::uint64_t{0};
  } else {
    keys.required = chord->eventFlags();
  }
  return keys;
}

std::optional<int> DesktopKeys::index(std::uint16_t keyCode, std::uint64_t eventFlags) const {
  if ((eventFlags & 0x1E0000) != required) return std::nullopt;
  switch (keyCode) {
    case 18: return 0;
    case 19: return 1;
    case 20: return 2;
    case 21: return 3;
    case 23: return 4;
    case 22: return 5;
    case 26: return 6;
    case 28: return 7;
    case 25: return 8;
    default: return std::nullopt;
  }
}

}  // namespace vrel
