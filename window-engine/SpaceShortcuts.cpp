#include "window-engine/SpaceShortcuts.h"

#include <limits>

namespace vrel {

std::optional<SystemHotkey> SystemHotkey::parse(const platform::PlistValue& entry) {
  const auto* dictionary = entry.dictionary();
  if (!dictionary) return std::nullopt;
  const auto* enabled = entry.find("enabled");
  if (!enabled || !enabled->boolean() || !*enabled->boolean()) return std::nullopt;
  const auto* value = entry.find("value");
  if (!value || !value->dictionary()) return std::nullopt;
  const auto* parameters = value->find("parameters");
  if (!parameters || !parameters->array() || parameters->array()->size() < 3) return std::nullopt;
  std::int64_t numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    const auto* n = (*parameters->array())[static_cast<std::size_t>(i)].integer();
    if (!n) return std::nullopt;
    numbers[i] = *n;
  }
  for (std::size_t i = 3; i < parameters->array()->size(); ++i) {
    if (!(*parameters->array())[i].integer()) return std::nullopt;
  }
  if (numbers[1] < 0 || numbers[1] > std::numeric_limits<std::uint16_t>::max() || numbers[2] < 0) return std::nullopt;
  return SystemHotkey{static_cast<std::uint16_t>(numbers[1]), static_cast<std::uint64_t>(numbers[2])};
}

bool SpaceShortcuts::Pair::matches(std::uint16_t keyCode, Modifier modifiers) const {
  Modifier event = modifiers.subtracting(Modifier::function);
  for (const auto& hotkey : {primary, shifted}) {
    if (hotkey && hotkey->keyCode == keyCode &&
        Modifier::fromFlags(hotkey->flags).subtracting(Modifier::function) == event) {
      return true;
    }
  }
  return false;
}

SpaceShortcuts SpaceShortcuts::defaults() {
  constexpr std::uint16_t leftArrow = 123, rightArrow = 124;
  constexpr std::uint64_t control = 0x40000, controlShift = 0x60000;
  return {{SystemHotkey{leftArrow, control}, SystemHotkey{leftArrow, controlShift}},
          {SystemHotkey{rightArrow, control}, SystemHotkey{rightArrow, controlShift}}};
}

SpaceShortcuts SpaceShortcuts::current() { return from(std::nullopt); }

SpaceShortcuts SpaceShortcuts::from(const std::optional<platform::PlistValue>& symbolicHotKeys) {
  SpaceShortcuts result = defaults();
  if (!symbolicHotKeys || !symbolicHotKeys->dictionary()) return result;
  auto take = [&](const char* key, std::optional<SystemHotkey>& slot) {
    if (const auto* entry = symbolicHotKeys->find(key)) slot = SystemHotkey::parse(*entry);
  };
  take("79", result.left.primary);
  take("80", result.left.shifted);
  take("81", result.right.primary);
  take("82", result.right.shifted);
  return result;
}

std::optional<SpaceDirection> SpaceShortcuts::direction(std::uint16_t keyCode, std::uint64_t eventFlags) const {
  Modifier modifiers = Modifier::fromFlags(eventFlags);
  if (left.matches(keyCode, modifiers)) return SpaceDirection::left;
  if (right.matches(keyCode, modifiers)) return SpaceDirection::right;
  return std::nullopt;
}

}  // namespace vrel
