/*
 * Keeps the launcher's chord and the features' chords registered in step with what is stored and
 * wanted. Each change runs through reconcile(), which takes one snapshot with chords(), asks it
 * for every feature's claim, and moves the slots to match. The launcher stands apart: its hot key
 * lives in hotKey_, is made only by registerMain(), and is created before any feature claims a
 * chord. A slot is the record of what a feature holds, so whatever takes a chord away has to go
 * through releaseSlot().
 */
#include "Kivo/app/ShortcutManager.h"

namespace kivo {

namespace {

// Exclusive bound: 65535 is the highest key code accepted, the largest that fits in 16 bits.
constexpr std::uint32_t keyCodeLimit = 65536;

// Any single modifier is enough here, Shift alone included; a bare key is turned down.
bool acceptsFeatureChord(const Shortcut& shortcut) {
  return shortcut.keyCode < keyCodeLimit && shortcut.modifiers != 0;
}

// Needs at least one of Command, Option or Control and no Shift. The fallback, key 50 with
// Command, passes; the same key with Shift and Command fails, though acceptsFeatureChord would
// take it.
bool acceptsSwitcherChord(const Shortcut& shortcut) {
  const std::uint32_t needed = Shortcut::command | Shortcut::option | Shortcut::control;
  return shortcut.keyCode < keyCodeLimit && (shortcut.modifiers & needed) != 0 &&
         (shortcut.modifiers & Shortcut::shift) == 0;
}

}  // namespace

ShortcutStore ShortcutManager::featureStore(ShortcutOwner owner, platform::UserDefaults& defaults) {
  switch (owner) {
    case ShortcutOwner::launcher:
      return ShortcutStore::launcher(defaults);
    case ShortcutOwner::clipboardHistory:
      return {&defaults, Shortcut{9, Shortcut::control | Shortcut::command}, "clipboardHistoryKeyCode",
              "clipboardHistoryModifiers", acceptsFeatureChord};
    case ShortcutOwner::menuSearch:
      return {&defaults, Shortcut{49, Shortcut::control | Shortcut::shift}, "menuSearchKeyCode",
              "menuSearchModifiers", acceptsFeatureChord};
    case ShortcutOwner::instantSend:
      return {&defaults, Shortcut{49, Shortcut::control | Shortcut::option | Shortcut::command}, "instantSendKeyCode",
              "instantSendModifiers", acceptsFeatureChord};
    case ShortcutOwner::windowSwitcher:
      return {&defaults, Shortcut{50, Shortcut::command}, "windowSwitcherKeyCode", "windowSwitcherModifiers",
              acceptsSwitcherChord};
  }
  // Reached only for a value outside the enumerators; the switch has no default label.
  return ShortcutStore::launcher(defaults);
}

ShortcutManager::ShortcutManager(ShortcutStore store, std::function<void()> action,
                                 std::map<ShortcutOwner, Module> modules)
    : store_(std::move(store)), action_(std::move(action)) {
  for (auto& [owner, module] : modules) {
    // The launcher's chord is held in store_ and hotKey_. A second entry here would let
    // reconcile() claim it as if it were a feature's.
    if (owner == ShortcutOwner::launcher) continue;
    modules_.emplace(owner, Registration{std::move(module), false, Idle{}, std::nullopt});
  }
}

ShortcutManager::~ShortcutManager() = default;

// Lists every feature's stored chord, wanted or not, but puts only wanted features in the wanted
// set. The launcher is never added to that set.
GlobalShortcuts ShortcutManager::chords() const {
  GlobalShortcuts result;
  result.shortcuts[ShortcutOwner::launcher] = store_.shortcut();
  for (const auto& [owner, registration] : modules_) {
    result.shortcuts[owner] = registration.module.store.shortcut();
    if (registration.isWanted) result.wanted.insert(owner);
  }
  return result;
}

// Undoes a slot by the way it was taken: a live hot key is unregistered, and a capturing feature
// is handed an empty chord so that it stops catching. Idle and taken slots hold nothing, so they
// only become idle.
void ShortcutManager::releaseSlot(Registration& registration) {
  if (auto* live = std::get_if<Live>(&registration.slot)) {
    live->hotKey->unregister();
  } else if (std::holds_alternative<Captured>(registration.slot)) {
    if (auto* capture = std::get_if<Module::CaptureTrigger>(&registration.module.trigger)) capture->capture(std::nullopt);
  }
  registration.slot = Idle{};
}

void ShortcutManager::reconcile() {
  // All claims come from this one snapshot, before any slot changes, so the outcome does not
  // depend on how far the loops below have come.
  GlobalShortcuts current = chords();
  std::map<ShortcutOwner, ShortcutClaim> claims;
  for (const auto& [owner, registration] : modules_) claims[owner] = current.claim(owner);

  // Every release comes before any claim, so a chord one owner lets go of can go to another in
  // the same pass.
  for (auto& [owner, registration] : modules_) {
    const ShortcutClaim& claim = claims[owner];
    // Refreshed on every pass, also when the slot stays as it is, because shadowingOwner() only
    // reads this field.
    registration.shadowedBy = claim.shadowingOwner();
    std::optional<Shortcut> held;
    if (auto* live = std::get_if<Live>(&registration.slot)) held = live->shortcut;
    if (auto* captured = std::get_if<Captured>(&registration.slot)) held = captured->shortcut;
    if (held) {
      // An empty claim also differs from a held chord, so a feature that is no longer wanted lets
      // go here, just as one whose chord was changed does.
      if (claim.registeredShortcut() != held) releaseSlot(registration);
    } else {
      // A chord the system refused is tried again at every reconciliation.
      registration.slot = Idle{};
    }
  }

  for (auto& [owner, registration] : modules_) {
    auto chord = claims[owner].registeredShortcut();
    // A slot that is not idle by now holds exactly the chord it claims. Skipping it keeps an
    // unchanged hot key registered without a gap.
    if (!chord || !std::holds_alternative<Idle>(registration.slot)) continue;
    if (auto* capture = std::get_if<Module::CaptureTrigger>(&registration.module.trigger)) {
      // Handing over a chord has no failure result, so a capturing feature never ends up as taken.
      capture->capture(*chord);
      registration.slot = Captured{*chord};
    } else {
      auto& trigger = std::get<Module::HotKeyTrigger>(registration.module.trigger);
      auto hotKey = HotKey::create(chord->keyCode, chord->modifiers, trigger.action);
      if (hotKey) {
        registration.slot = Live{std::move(hotKey), *chord};
      } else {
        registration.slot = Taken{};
      }
    }
  }
}

// Leaves isWanted untouched, so the next reconcile() claims the same features again.
void ShortcutManager::unregisterAll() {
  if (hotKey_) {
    hotKey_->unregister();
    hotKey_.reset();
  }
  for (auto& [owner, registration] : modules_) releaseSlot(registration);
}

// Lets go of everything first, so the launcher can take a chord that a feature was holding.
// Features then claim theirs anew in reconcile(); a capturing feature sees an empty chord followed
// by its own.
bool ShortcutManager::registerMain() {
  unregisterAll();
  Shortcut chord = store_.shortcut();
  hotKey_ = HotKey::create(chord.keyCode, chord.modifiers, action_);
  isTaken_ = hotKey_ == nullptr;
  reconcile();
  return !isTaken_;
}

void ShortcutManager::setWanted(bool isWanted, ShortcutOwner owner) {
  auto found = modules_.find(owner);
  // The launcher is not in modules_ and ends here too. Repeating the current value does not
  // reconcile, so it does not retry a taken chord.
  if (found == modules_.end() || found->second.isWanted == isWanted) return;
  found->second.isWanted = isWanted;
  reconcile();
}

bool ShortcutManager::setMainShortcut(const Shortcut& shortcut) {
  // Cleared before any test, so a false result with refusedShortcut() empty means the chord was
  // not assignable or not saved, not that the system refused it.
  refused_.reset();
  if (!chords().canAssign(shortcut, ShortcutOwner::launcher)) return false;
  // What the keys held before, to put back exactly (nothing stored means the fallback).
  std::optional<platform::PlistValue> keyCode = store_.defaults->object(store_.keyCodeName);
  std::optional<platform::PlistValue> modifiers = store_.defaults->object(store_.modifiersName);
  // Read before save(), which would otherwise make it the new chord.
  Shortcut previous = store_.shortcut();
  if (!store_.save(shortcut)) return false;
  if (registerMain()) return true;
  // Another program holds the new chord. Storing it would leave the launcher with no key at
  // all, this run and every later one, with no keyboard way back to the settings: the chord
  // that was in force stays, and the new one is reported as taken.
  refused_ = shortcut;
  // When the refused chord is the one already in force, going back would only repeat the same
  // attempt.
  if (shortcut != previous) {
    auto restore = [this](const std::string& key, const std::optional<platform::PlistValue>& value) {
      if (value) {
        store_.defaults->set(key, *value);
      } else {
        // Removing the key brings back the fallback; writing the fallback's value instead would
        // leave a stored choice that was not there before.
        store_.defaults->remove(key);
      }
    };
    restore(store_.keyCodeName, keyCode);
    restore(store_.modifiersName, modifiers);
    // Sets isTaken_ anew for the restored chord. The result is still false, since the requested
    // chord was not kept.
    registerMain();
  }
  return false;
}

// Unlike setMainShortcut(), this keeps a chord the system refuses: it stays saved, the result is
// true, and isSlotTaken() tells of the refusal. The launcher as owner gets false.
bool ShortcutManager::setShortcut(const Shortcut& shortcut, ShortcutOwner owner) {
  auto found = modules_.find(owner);
  if (found == modules_.end()) return false;
  if (!chords().canAssign(shortcut, owner)) return false;
  if (!found->second.module.store.save(shortcut)) return false;
  reconcile();
  return true;
}

// The stored chord, whether or not it is registered; heldChord() tells what is held.
std::optional<Shortcut> ShortcutManager::shortcut(ShortcutOwner owner) const {
  if (owner == ShortcutOwner::launcher) return store_.shortcut();
  auto found = modules_.find(owner);
  if (found == modules_.end()) return std::nullopt;
  return found->second.module.store.shortcut();
}

// For the launcher this is always false; isTaken() answers for it.
bool ShortcutManager::isSlotTaken(ShortcutOwner owner) const {
  auto found = modules_.find(owner);
  return found != modules_.end() && std::holds_alternative<Taken>(found->second.slot);
}

std::optional<ShortcutOwner> ShortcutManager::shadowingOwner(ShortcutOwner owner) const {
  auto found = modules_.find(owner);
  if (found == modules_.end()) return std::nullopt;
  return found->second.shadowedBy;
}

std::optional<Shortcut> ShortcutManager::heldChord(ShortcutOwner owner) const {
  auto found = modules_.find(owner);
  if (found == modules_.end()) return std::nullopt;
  if (auto* live = std::get_if<Live>(&found->second.slot)) return live->shortcut;
  if (auto* captured = std::get_if<Captured>(&found->second.slot)) return captured->shortcut;
  return std::nullopt;
}

}  // namespace kivo
