/*
 * Splits a set of modifier bits into single modifiers in one fixed order.
 */
#include "core/settings/ModifierKeys.h"

namespace kivo {

const std::array<ModifierKeys, 4>& ModifierKeys::singles() {
  static constexpr std::array<ModifierKeys, 4> order = {control(), option(), shift(), command()};
  return order;
}

std::vector<ModifierKeys> ModifierKeys::members() const {
  std::vector<ModifierKeys> result;
  // Order comes from singles, not from the bits: rawValue 9 (command 1 + shift 8) gives shift,
  // then command.
  for (ModifierKeys single : singles()) {
    if (contains(single)) {
      result.push_back(single);
    }
  }
  return result;
}

ModifierKeys ModifierKeys::firstMember() const {
  for (ModifierKeys single : singles()) {
    if (contains(single)) {
      return single;
    }
  }
  return control();
}

}  // namespace kivo
