/*
 * Builds the shortcut pairs for moving one Space left or right and tests key events against them.
 * The pairs come either from the desktop's chord lists, through fromSwitches, or from a symbolic
 * hot-key dictionary laid over the defaults. direction() then turns an event's flags into
 * modifiers once and asks the left pair, then the right, for a match.
 */
#include "window-engine/SpaceShortcuts.h"

#include <limits>

#include "platform/foundation/VirtualKeys.h"
#include "platform/system/DesktopKeybindings.h"

namespace vrel {

std::optional<SystemHotkey> SystemHotkey::parse(const platform::PlistValue& entry) {
  const auto* dictionary = entry.dictionary();
  if (!dictionary) return std::nullopt;
  const auto* enabled = entry.find("enabled");
  // A missing or non-Boolean "enabled" counts as switched off, the same as false.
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
  // Later parameters are not used, yet one that is not an integer rejects the whole entry.
  for (std::size_t i = 3; i < parameters->array()->size(); ++i) {
    if (!(*parameters->array())[i].integer()) return std::nullopt;
  }
  // Checked before the narrowing casts: key code 65536 would otherwise wrap to 0, and negative
  // flags would turn into a huge unsigned value.
  if (numbers[1] < 0 || numbers[1] > std::numeric_limits<std::uint16_t>::max() || numbers[2] < 0) return std::nullopt;
  return SystemHotkey{static_cast<std::uint16_t>(numbers[1]), static_cast<std::uint64_t>(numbers[2])};
}

bool SpaceShortcuts::Pair::matches(std::uint16_t keyCode, Modifier modifiers) const {
  Modifier event = modifiers.subtracting(Modifier::function);
  // An empty slot is skipped, so a pair with no chords matches nothing.
  for (const auto& hotkey : {primary, shifted}) {
    if (hotkey && hotkey->keyCode == keyCode &&
        Modifier::fromFlags(hotkey->flags).subtracting(Modifier::function) == event) {
      return true;
    }
  }
  return false;
}

namespace {

SpaceShortcuts fromSwitches(const platform::DesktopKeybindings::WorkspaceSwitches& switches) {
  auto pair = [](const std::vector<platform::DesktopKeybindings::Chord>& chords) {
    // Chords past the second are dropped, and an empty list leaves both slots empty.
    SpaceShortcuts::Pair result;
    if (!chords.empty()) result.primary = SystemHotkey{chords[0].keyCode, chords[0].flags};
    if (chords.size() > 1) result.shifted = SystemHotkey{chords[1].keyCode, chords[1].flags};
    return result;
  };
  return {pair(switches.left), pair(switches.right)};
}

}  // namespace

SpaceShortcuts SpaceShortcuts::defaults() { return fromSwitches(platform::DesktopKeybindings::ownWorkspaceSwitches()); }

SpaceShortcuts SpaceShortcuts::current() { return fromSwitches(platform::DesktopKeybindings::workspaceSwitches()); }

SpaceShortcuts SpaceShortcuts::fromAccelerators(const std::vector<std::string>& left,
                                                const std::vector<std::string>& right) {
  return fromSwitches(platform::DesktopKeybindings::workspaceSwitches(left, right));
}

SpaceShortcuts SpaceShortcuts::from(const std::optional<platform::PlistValue>& symbolicHotKeys) {
  SpaceShortcuts result = defaults();
  if (!symbolicHotKeys || !symbolicHotKeys->dictionary()) return result;
  auto take = [&](const char* key, std::optional<SystemHotkey>& slot) {
    // An absent key keeps the default in the slot; a present one overwrites it even when parse
    // gives none, which is how a disabled shortcut loses its default.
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
  // A chord present in both pairs resolves to left.
  if (left.matches(keyCode, modifiers)) return SpaceDirection::left;
  if (right.matches(keyCode, modifiers)) return SpaceDirection::right;
  return std::nullopt;
}

}  // namespace vrel
