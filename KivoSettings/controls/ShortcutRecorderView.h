#pragma once

#include <functional>
#include <optional>
#include <string>

#include "KivoSettings/controls/RecorderField.h"
#include "core/settings/Shortcut.h"

namespace kivo {

// Records one key with its modifiers. It does not keep what it recorded: the page shows the
// new shortcut once Kivo has answered, by setting `shortcut`. A key without a position on the
// keyboard (KeyCode::unpositioned) is never recorded, whatever `accepts` says.
class ShortcutRecorderView final : public RecorderField {
 public:
  ShortcutRecorderView();

  std::function<bool(Shortcut)> onRecord;
  // Whether a pressed key ends the recording; by default one with a modifier and a 16-bit code.
  std::function<bool(Shortcut)> accepts;
  std::string prompt = "Type a shortcut";

  const std::optional<Shortcut>& shortcut() const { return shortcut_; }
  void setShortcut(std::optional<Shortcut> shortcut);

  static bool defaultAccepts(Shortcut shortcut);
  // The stored modifier bits of an event's flags; the function key and Caps Lock are dropped.
  static std::uint32_t carbonModifiers(std::uint64_t modifierFlags);

  std::string displayText(bool isRecording) const override;
  void keyDown(const platform::Event& event) override;
  bool performKeyEquivalent(const platform::Event& event) override;

 private:
  void handleKey(const platform::Event& event);
  std::optional<Shortcut> shortcut_;
};

}  // namespace kivo
