#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kivo {

// The modifier set of the window-management chords: command 1, control 2, option 4, shift 8,
// function 16. A different encoding from the Carbon masks of `Shortcut`; the two never mix.
struct ModifierKeys {
  std::int64_t rawValue = 0;

  static constexpr std::int64_t commandBit = 1;
  static constexpr std::int64_t controlBit = 2;
  static constexpr std::int64_t optionBit = 4;
  static constexpr std::int64_t shiftBit = 8;
  static constexpr std::int64_t functionBit = 16;

  static constexpr ModifierKeys none() { return {0}; }
  static constexpr ModifierKeys command() { return {commandBit}; }
  static constexpr ModifierKeys control() { return {controlBit}; }
  static constexpr ModifierKeys option() { return {optionBit}; }
  static constexpr ModifierKeys shift() { return {shiftBit}; }
  static constexpr ModifierKeys function() { return {functionBit}; }

  // The four single modifiers in the order they are offered: control, option, shift, command.
  static const std::array<ModifierKeys, 4>& singles();

  // The single members, in the order of `singles`; the function key is never listed.
  std::vector<ModifierKeys> members() const;
  // The first member, or control when there is none.
  ModifierKeys firstMember() const;

  constexpr bool contains(ModifierKeys other) const { return (rawValue & other.rawValue) == other.rawValue; }
  constexpr bool isEmpty() const { return rawValue == 0; }
  constexpr ModifierKeys operator|(ModifierKeys other) const { return {rawValue | other.rawValue}; }

  friend constexpr bool operator==(const ModifierKeys&, const ModifierKeys&) = default;
};

}  // namespace kivo
