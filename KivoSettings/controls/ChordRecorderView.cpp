/*
 * Turns a stream of modifier events into one chord. While recording, flagsChanged gathers what is
 * held into peak_, which displayText shows as it grows, and the final release hands the set to
 * onChord. A recording never writes chord_: only setChord does, so the field goes back to its old
 * chord unless the onChord handler sets the new one.
 */
#include "KivoSettings/controls/ChordRecorderView.h"

#include "KivoSettings/controls/KeyNames.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/ui/Event.h"

namespace kivo {

ChordRecorderView::ChordRecorderView() {
  setFrameSize(naturalSize);
  refresh();
}

ModifierKeys ChordRecorderView::modifierKeys(std::uint64_t flags) {
  ModifierKeys keys;
  if (flags & platform::ModifierFlag::command) keys = keys | ModifierKeys::command();
  if (flags & platform::ModifierFlag::control) keys = keys | ModifierKeys::control();
  if (flags & platform::ModifierFlag::option) keys = keys | ModifierKeys::option();
  if (flags & platform::ModifierFlag::shift) keys = keys | ModifierKeys::shift();
  if (flags & platform::ModifierFlag::function) keys = keys | ModifierKeys::function();
  return keys;
}

void ChordRecorderView::setChord(ModifierKeys chord) {
  chord_ = chord;
  refresh();
}

void ChordRecorderView::setStandIn(std::optional<std::string> text) {
  if (standIn_ == text) return;
  standIn_ = std::move(text);
  refresh();
}

void ChordRecorderView::endRecording() {
  peak_ = {};
  // Read before setRecording clears it, so that a call while nothing is being recorded does not
  // reach onRecordingChanged.
  bool was = isRecording();
  setRecording(false);
  if (!was) return;
  refresh();
  if (onRecordingChanged) onRecordingChanged(false);
}

std::string ChordRecorderView::displayText(bool isRecording) const {
  if (isRecording) return peak_.isEmpty() ? "Press keys" : modifierNames(peak_);
  if (standIn_) return *standIn_;
  return chord_.isEmpty() ? "None" : modifierNames(chord_);
}

void ChordRecorderView::mouseDown(const platform::Event& event) {
  peak_ = {};
  RecorderField::mouseDown(event);
}

void ChordRecorderView::flagsChanged(const platform::Event& event) {
  if (!isRecording()) {
    RecorderField::flagsChanged(event);
    return;
  }
  ModifierKeys held = modifierKeys(event.modifierFlags);
  // Releasing a key takes nothing away: Ctrl down, Shift down, Ctrl up, Shift up still delivers
  // Ctrl+Shift.
  peak_ = peak_ | held;
  if (held.isEmpty() && !peak_.isEmpty()) {
    // The chord is everything that was held together, delivered on the final release.
    ModifierKeys recorded = peak_;
    // This empties peak_, which is why the set was copied first.
    endRecording();
    if (onChord) onChord(recorded);
    return;
  }
  refresh();
}

void ChordRecorderView::keyDown(const platform::Event& event) {
  if (!isRecording()) {
    RecorderField::keyDown(event);
    return;
  }
  // Escape leaves without calling onChord, and other keys are swallowed while the recording goes
  // on.
  if (event.keyCode == platform::KeyCode::escape) endRecording();
}

bool ChordRecorderView::performKeyEquivalent(const platform::Event& event) {
  if (!isRecording()) return RecorderField::performKeyEquivalent(event);
  // Claims every key equivalent, so that no shortcut fires in the middle of a recording.
  return true;
}

}  // namespace kivo
