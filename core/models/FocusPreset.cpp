/*
 * Holds the focus preset's rules for usable values and converts it to and from a property-list
 * dictionary. Reading requires only the name and replaces bad numbers with neutral ones, so
 * callers use `isUsable` to tell whether a decoded preset can run.
 */
#include "core/models/FocusPreset.h"

#include "core/models/ModelValues.h"

namespace kivo {

namespace FocusPhases {

std::string_view rawValue(FocusPhase phase) {
  switch (phase) {
    case FocusPhase::work: return "work";
    case FocusPhase::shortBreak: return "shortBreak";
    case FocusPhase::longBreak: return "longBreak";
  }
  return "work";
}

std::optional<FocusPhase> fromRawValue(std::string_view name) {
  for (FocusPhase phase : all) {
    if (rawValue(phase) == name) return phase;
  }
  return std::nullopt;
}

}  // namespace FocusPhases

bool FocusPreset::isUsable() const { return !ModelValues::trimmedOfSpacesAndTabs(name).empty() && workSeconds > 0; }

std::int64_t FocusPreset::seconds(FocusPhase phase) const {
  // Folds an absent, zero or negative length into 0, so callers need one test for a phase that
  // does not run.
  auto positive = [](std::optional<std::int64_t> value) { return value && *value > 0 ? *value : 0; };
  switch (phase) {
    case FocusPhase::work: return workSeconds > 0 ? workSeconds : 0;
    case FocusPhase::shortBreak: return positive(breakSeconds);
    case FocusPhase::longBreak: return positive(longBreakSeconds);
  }
  return 0;
}

platform::PlistDictionary FocusPreset::dictionary() const {
  // Rounds are written in effective form: a preset with 0 rounds is stored as 1 and no longer
  // compares equal once read back.
  platform::PlistDictionary form{{"name", name}, {"work", workSeconds}, {"rounds", effectiveRounds()}};
  if (breakSeconds) form["break"] = *breakSeconds;
  if (longBreakSeconds) form["longBreak"] = *longBreakSeconds;
  return form;
}

std::optional<FocusPreset> FocusPreset::fromDictionary(const platform::PlistValue& value) {
  const std::string* name = ModelValues::text(value, "name");
  if (name == nullptr) return std::nullopt;
  FocusPreset preset;
  preset.name = *name;
  auto work = ModelValues::integerValue(value.find("work"));
  // A missing or non-positive work length becomes 0 and the preset is still returned; `isUsable`
  // then rejects it.
  preset.workSeconds = work && *work >= 1 ? *work : 0;
  auto positive = [&](std::string_view key) -> std::optional<std::int64_t> {
    auto length = ModelValues::integerValue(value.find(key));
    return length && *length > 0 ? length : std::nullopt;
  };
  preset.breakSeconds = positive("break");
  preset.longBreakSeconds = positive("longBreak");
  auto rounds = ModelValues::integerValue(value.find("rounds"));
  preset.rounds = rounds && *rounds >= 1 ? *rounds : 1;
  return preset;
}

}  // namespace kivo
