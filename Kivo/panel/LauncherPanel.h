#pragma once

#include <functional>
#include <optional>

#include "core/search/SearchResult.h"
#include "platform/ui/Window.h"

namespace kivo {

// The floating, borderless panel of the launcher. It takes the keyboard without activating
// the program, and turns the panel's own chords into callbacks before the field sees them.
class LauncherPanel final : public platform::Panel {
 public:
  LauncherPanel();

  bool canBecomeKeyWindow() const override { return true; }
  void sendEvent(const platform::Event& event) override;
  void cancelOperation() override;
  // Ordering out also forgets a choice held by Command-digit.
  void orderOut() override;
  void resignKeyWindow() override;

  // Escape reached the panel.
  std::function<void()> onCancel;
  // Command-digit (1-9): the result now in that visible row, held until Command is released.
  std::function<std::optional<SearchResult>(int digit)> onShortcut;
  std::function<void(const std::optional<SearchResult>& held)> onShortcutRelease;
  std::function<void()> onSettings;
  std::function<bool()> onCopy;
  std::function<bool()> onActions;
  // The panel stopped being the key window.
  std::function<void()> onResignKey;

  const std::optional<std::optional<SearchResult>>& heldChoice() const { return heldChoice_; }
  void clearHeldChoice() { heldChoice_.reset(); }

 private:
  // Outer: whether Command-digit holds a choice; inner: the result it chose, if any.
  std::optional<std::optional<SearchResult>> heldChoice_;
};

}  // namespace kivo
