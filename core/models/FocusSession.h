#pragma once

// A finished focus session and what choosing its row does.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/models/FocusPreset.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

struct FocusSession {
  std::string preset;
  std::string note;
  std::int64_t workedSeconds = 0;
  bool completed = false;
  platform::PlistDate endedAt;

  friend bool operator==(const FocusSession&, const FocusSession&) = default;
  std::size_t hash() const;

  // The note trimmed of spaces and tabs when not empty, else the preset's name.
  std::string title() const;
  // {"preset", "note", "worked", "completed", "ended" (seconds since 1970)}.
  platform::PlistDictionary dictionary() const;
  static std::optional<FocusSession> fromDictionary(const platform::PlistValue& value);
};

struct FocusSessionTarget {
  struct Start {
    FocusPreset preset;
    friend bool operator==(const Start&, const Start&) = default;
  };
  struct ModuleOff {
    friend bool operator==(const ModuleOff&, const ModuleOff&) = default;
  };
  struct PresetGone {
    friend bool operator==(const PresetGone&, const PresetGone&) = default;
  };
  std::variant<Start, ModuleOff, PresetGone> value;

  static FocusSessionTarget start(FocusPreset preset) { return {Start{std::move(preset)}}; }
  static FocusSessionTarget moduleOff() { return {ModuleOff{}}; }
  static FocusSessionTarget presetGone() { return {PresetGone{}}; }

  friend bool operator==(const FocusSessionTarget&, const FocusSessionTarget&) = default;
  std::size_t hash() const;
  // "Turned off", "Entry deleted", none for start.
  std::optional<std::string> label() const;
};

namespace FocusTimer {
// "m:ss" below an hour, "h:mm:ss" from an hour; negative counts as 0.
std::string countdown(std::int64_t seconds);
// "Focus timer", the target's label, the preset (when the session has a note) and the worked
// time, joined by " · ".
std::string rowSubtitle(const FocusSession& session, const FocusSessionTarget& target);
}  // namespace FocusTimer

}  // namespace kivo
