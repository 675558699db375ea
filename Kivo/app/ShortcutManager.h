#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "Kivo/app/HotKey.h"
#include "core/settings/GlobalShortcuts.h"
#include "core/settings/Shortcut.h"
#include "core/settings/ShortcutOwner.h"
#include "core/settings/ShortcutStore.h"

namespace kivo {

// Keeps one chord for each owner of a global shortcut (the launcher and four features), decides
// which may be live at a time by the rules of GlobalShortcuts, and holds them: as system hot
// keys, or handed to a feature that catches its chord itself. Main thread only.
class ShortcutManager final {
 public:
  struct Module {
    struct HotKeyTrigger {
      std::function<void()> action;
    };
    struct CaptureTrigger {
      std::function<void(std::optional<Shortcut>)> capture;
    };
    using Trigger = std::variant<HotKeyTrigger, CaptureTrigger>;

    ShortcutStore store;
    Trigger trigger;
  };

  // A feature owner's store with its user-defaults keys, fallback chord and acceptance test.
  static ShortcutStore featureStore(ShortcutOwner owner, platform::UserDefaults& defaults);

  // An entry for the launcher among `modules` is dropped. Nothing is registered yet.
  ShortcutManager(ShortcutStore store, std::function<void()> action, std::map<ShortcutOwner, Module> modules);
  ShortcutManager(const ShortcutManager&) = delete;
  ShortcutManager& operator=(const ShortcutManager&) = delete;
  ~ShortcutManager();

  // (Re)registers the launcher's chord and reconciles the features; whether the launcher's
  // chord is live.
  bool registerMain();
  void unregisterAll();
  void setWanted(bool isWanted, ShortcutOwner owner);
  // A chord that the system refuses (another program holds it) is not kept: the launcher keeps
  // the chord it had, and refusedShortcut() names the one refused.
  bool setMainShortcut(const Shortcut& shortcut);
  bool setShortcut(const Shortcut& shortcut, ShortcutOwner owner);

  std::optional<Shortcut> shortcut(ShortcutOwner owner) const;
  bool isSlotTaken(ShortcutOwner owner) const;
  std::optional<ShortcutOwner> shadowingOwner(ShortcutOwner owner) const;
  GlobalShortcuts chords() const;
  bool isTaken() const { return isTaken_; }
  // The chord the last setMainShortcut could not register; none after any other outcome.
  const std::optional<Shortcut>& refusedShortcut() const { return refused_; }
  // The chord a feature holds now (live or captured), for the program and its tests.
  std::optional<Shortcut> heldChord(ShortcutOwner owner) const;

 private:
  struct Live {
    std::unique_ptr<HotKey> hotKey;
    Shortcut shortcut;
  };
  struct Captured {
    Shortcut shortcut;
  };
  struct Idle {};
  struct Taken {};
  using Slot = std::variant<Live, Captured, Idle, Taken>;

  struct Registration {
    Module module;
    bool isWanted = false;
    Slot slot = Idle{};
    std::optional<ShortcutOwner> shadowedBy;
  };

  void reconcile();
  void releaseSlot(Registration& registration);

  ShortcutStore store_;
  std::function<void()> action_;
  std::unique_ptr<HotKey> hotKey_;
  // Ordered by owner, which is the order the rules give precedence in.
  std::map<ShortcutOwner, Registration> modules_;
  bool isTaken_ = false;
  std::optional<Shortcut> refused_;
};

}  // namespace kivo
