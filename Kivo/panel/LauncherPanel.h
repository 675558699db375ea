#pragma once

#include <functional>
#include <optional>

#include "core/search/SearchResult.h"
#include "core/settings/ControlKeyNavigation.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

namespace kivo {

// The floating, borderless panel of the launcher. It takes the keyboard without activating
// the program, and turns the panel's own chords into callbacks before the field sees them.
// With Control-key navigation switched on in `defaults`, Control-H, -J, -K and -L are the
// arrow keys (so Control-K is then Up, not the actions chord).
class LauncherPanel final : public platform::Panel {
 public:
  explicit LauncherPanel(platform::UserDefaults& defaults);

  bool canBecomeKeyWindow() const override { return true; }
  void sendEvent(const platform::Event& event) override;
  // The panel's own chords (Command or Control alone): answers whether one was consumed.
  // Every chord drops a held choice first.
  bool performKeyEquivalent(const platform::Event& event) override;
  // The arrow key a Control-H/J/K/L press stands for, when navigation is on and no input
  // method is composing in the field.
  std::optional<platform::Event> controlNavigationEvent(const platform::Event& event) const;
  static std::optional<std::uint16_t> arrowKey(ControlKeyNavigation::Arrow arrow);
  void cancelOperation() override;
  // Ordering out also forgets a choice held by Command-digit.
  void orderOut() override;
  void resignKeyWindow() override;

  // Escape reached the panel.
  std::function<void()> onCancel;
  // Command-digit (1-9): the result now in that visible row, held until Command is released.
  std::function<std::optional<SearchResult>(int digit)> onShortcut;
  std::function<void(const SearchResult& held)> onShortcutRelease;
  std::function<void()> onSettings;
  std::function<bool()> onCopy;
  std::function<bool()> onActions;
  // The panel stopped being the key window.
  std::function<void()> onResignKey;

  const std::optional<SearchResult>& heldChoice() const { return heldChoice_; }
  void clearHeldChoice() { heldChoice_.reset(); }

 private:
  platform::UserDefaults& defaults_;
  std::optional<SearchResult> heldChoice_;
};

}  // namespace kivo
