/*
 * Keeps one on/off setting in the user defaults and maps a single typed control character to an
 * arrow direction.
 */
#include "core/settings/ControlKeyNavigation.h"

namespace kivo::ControlKeyNavigation {

bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(defaultsKey).value_or(false); }

void setEnabled(platform::UserDefaults& defaults, bool enabled) { defaults.set(defaultsKey, enabled); }

std::optional<Arrow> arrow(std::string_view characters) {
  if (characters.size() != 1) {
    return std::nullopt;
  }
  // Control characters count from A = 1: H is the 8th letter and types '\b' (8), L the 12th and
  // types '\f' (12).
  switch (characters[0]) {
    case '\b': return Arrow::left;
    case '\n': return Arrow::down;
    case '\v': return Arrow::up;
    case '\f': return Arrow::right;
    default: return std::nullopt;
  }
}

}  // namespace kivo::ControlKeyNavigation
