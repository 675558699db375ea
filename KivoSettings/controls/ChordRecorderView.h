#pragma once

#include <functional>
#include <optional>
#include <string>

#include "KivoSettings/controls/RecorderField.h"
#include "core/settings/ModifierKeys.h"

namespace kivo {

// Records a chord of modifier keys alone: every modifier held since the recording started,
// delivered when the last one is released.
class ChordRecorderView final : public RecorderField {
 public:
  static constexpr platform::Size naturalSize{100, 22};

  ChordRecorderView();

  std::function<void(ModifierKeys)> onChord;

  ModifierKeys chord() const { return chord_; }
  void setChord(ModifierKeys chord);
  // What the field says instead of its chord while none is chosen and the keys follow someone
  // else's (the desktop's own); nothing shows the chord itself.
  void setStandIn(std::optional<std::string> text);
  ModifierKeys peak() const { return peak_; }

  static ModifierKeys modifierKeys(std::uint64_t modifierFlags);

  void endRecording() override;
  std::string displayText(bool isRecording) const override;
  platform::Size intrinsicContentSize() const override { return naturalSize; }
  void mouseDown(const platform::Event& event) override;
  void flagsChanged(const platform::Event& event) override;
  void keyDown(const platform::Event& event) override;
  bool performKeyEquivalent(const platform::Event& event) override;

 private:
  ModifierKeys chord_;
  ModifierKeys peak_;
  std::optional<std::string> standIn_;
};

}  // namespace kivo
