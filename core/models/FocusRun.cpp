/*
 * Steps a focus set from one period to the next and words the notice for a period's end. A run is
 * a value: `next` leaves it unchanged and returns a new run with the same preset and note.
 */
#include "core/models/FocusRun.h"

#include "core/models/ModelValues.h"

namespace kivo {

FocusRun::FocusRun(FocusPreset preset, std::string note, FocusPhase phase, std::int64_t round,
                   std::optional<std::int64_t> remaining)
    : preset(std::move(preset)), note(std::move(note)), phase(phase), round(round) {
  // The parameter `preset` hides the member and has already been moved from, so the length must be
  // read through `this->preset`.
  this->remaining = remaining ? *remaining : this->preset.seconds(phase);
}

// With 2 rounds and both breaks set, the order is work 1, short break 1, work 2, long break 2,
// then none.
std::optional<FocusRun> FocusRun::next() const {
  FocusPhase passed = phase;
  if (phase == FocusPhase::work) {
    // The raw rounds decide, so 0 rounds behave as one.
    bool moreRounds = preset.rounds > 0 ? round < preset.rounds : round <= 0;
    FocusPhase candidate = moreRounds ? FocusPhase::shortBreak : FocusPhase::longBreak;
    if (std::int64_t length = preset.seconds(candidate); length > 0) {
      return FocusRun(preset, note, candidate, round, length);
    }
    // The break has no length, so it counts as already passed: a short one falls through to the
    // next work round, a long one ends the set.
    passed = candidate;
  }
  if (passed == FocusPhase::shortBreak) {
    if (preset.workSeconds > 0) return FocusRun(preset, note, FocusPhase::work, round + 1, preset.workSeconds);
    return std::nullopt;
  }
  return std::nullopt;  // after the long break the set is complete
}

std::size_t FocusRun::hash() const {
  std::size_t seed = preset.hash();
  hashAppend(seed, note);
  hashAppend(seed, std::string(FocusPhases::rawValue(phase)));
  hashAppend(seed, round);
  hashAppend(seed, remaining);
  return seed;
}

std::optional<FocusNotice> FocusNotice::make(std::string_view presetName, FocusPhase ended,
                                             std::optional<FocusPhase> following, bool wanted) {
  if (!wanted) return std::nullopt;
  std::string title = ModelValues::trimmedOfSpacesAndTabs(presetName);
  if (title.empty()) return std::nullopt;
  std::string tail = following ? std::string(focusPhaseLabel(*following)) + " is next" : "Set complete";
  return FocusNotice{title, std::string(focusPhaseLabel(ended)) + " finished · " + tail};
}

}  // namespace kivo
