#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/settings/Shortcut.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// One feature's shortcut in user defaults, kept as two integers. The fallback applies while
// nothing acceptable is stored; `accepts` decides which shortcuts the feature takes.
struct ShortcutStore {
  platform::UserDefaults* defaults = nullptr;
  Shortcut fallback;
  std::string keyCodeName;
  std::string modifiersName;
  std::function<bool(const Shortcut&)> accepts;

  // The launcher's own store: "shortcutKeyCode"/"shortcutModifiers", Control-Space by default,
  // any shortcut with at least one modifier and a key code below 65536.
  static ShortcutStore launcher(platform::UserDefaults& defaults);

  // The stored shortcut, whether or not the feature accepts it; none unless both keys hold
  // something. Reading never writes.
  std::optional<Shortcut> load() const;
  // The shortcut in force: the stored one when accepted, else the fallback.
  Shortcut shortcut() const;
  // Stores the shortcut when accepted; a refused one leaves the stored keys as they were.
  bool save(const Shortcut& shortcut) const;
};

}  // namespace kivo
