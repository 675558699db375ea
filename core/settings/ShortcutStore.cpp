/*
 * Keeps a feature's shortcut in user defaults behind an accept test: load reads it unfiltered,
 * shortcut filters it or falls back, and save refuses what shortcut would not return.
 */
#include "core/settings/ShortcutStore.h"

namespace kivo {

ShortcutStore ShortcutStore::launcher(platform::UserDefaults& defaults) {
  return ShortcutStore{
      .defaults = &defaults,
      .fallback = Shortcut{49, Shortcut::control},
      .keyCodeName = "shortcutKeyCode",
      .modifiersName = "shortcutModifiers",
      .accepts = [](const Shortcut& shortcut) {
        return shortcut.modifiers != 0 && shortcut.keyCode < 0x10000;
      },
  };
}

std::optional<Shortcut> ShortcutStore::load() const {
  // Both halves must be there, or a lone key code would be paired with modifiers that were not
  // stored.
  if (defaults == nullptr || !defaults->hasObject(keyCodeName) || !defaults->hasObject(modifiersName)) {
    return std::nullopt;
  }
  return Shortcut{static_cast<std::uint32_t>(defaults->integerReading(keyCodeName)),
                  static_cast<std::uint32_t>(defaults->integerReading(modifiersName))};
}

Shortcut ShortcutStore::shortcut() const {
  // Calling an empty std::function throws, so accepts is tested first; without one, the fallback
  // applies and save stores nothing.
  if (auto stored = load(); stored && accepts && accepts(*stored)) {
    return *stored;
  }
  return fallback;
}

bool ShortcutStore::save(const Shortcut& shortcut) const {
  if (defaults == nullptr || !accepts || !accepts(shortcut)) {
    return false;
  }
  defaults->set(keyCodeName, static_cast<std::int64_t>(shortcut.keyCode));
  defaults->set(modifiersName, static_cast<std::int64_t>(shortcut.modifiers));
  return true;
}

}  // namespace kivo
