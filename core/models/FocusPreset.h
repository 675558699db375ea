#pragma once

// The focus timer's preset and phase.

#include <cstdint>
#include <optional>
#include <string_view>
#include <string>

#include "core/search/Hashing.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

enum class FocusPhase { work, shortBreak, longBreak };

namespace FocusPhases {
inline constexpr FocusPhase all[] = {FocusPhase::work, FocusPhase::shortBreak, FocusPhase::longBreak};
std::string_view rawValue(FocusPhase phase);  // "work", "shortBreak", "longBreak"
std::optional<FocusPhase> fromRawValue(std::string_view name);
}  // namespace FocusPhases

// "Work", "Break", "Long break".
inline const char* focusPhaseLabel(FocusPhase phase) {
  switch (phase) {
    case FocusPhase::work: return "Work";
    case FocusPhase::shortBreak: return "Break";
    case FocusPhase::longBreak: return "Long break";
  }
  return "Work";
}

struct FocusPreset {
  std::string name;
  std::int64_t workSeconds = 0;
  std::optional<std::int64_t> breakSeconds;
  std::optional<std::int64_t> longBreakSeconds;
  std::int64_t rounds = 0;

  friend bool operator==(const FocusPreset&, const FocusPreset&) = default;

  // `rounds` when 2 or more, else 1.
  std::int64_t effectiveRounds() const { return rounds >= 2 ? rounds : 1; }
  // A name that is not blank and a positive work length.
  bool isUsable() const;
  // The length of a phase; 0 for an absent or non-positive one.
  std::int64_t seconds(FocusPhase phase) const;

  // {"name", "work", "rounds" (effective), "break" and "longBreak" when present}.
  platform::PlistDictionary dictionary() const;
  static std::optional<FocusPreset> fromDictionary(const platform::PlistValue& value);

  std::size_t hash() const {
    std::size_t seed = std::hash<std::string>{}(name);
    hashAppend(seed, workSeconds);
    hashCombine(seed, breakSeconds ? std::hash<std::int64_t>{}(*breakSeconds) + 1 : 0);
    hashCombine(seed, longBreakSeconds ? std::hash<std::int64_t>{}(*longBreakSeconds) + 1 : 0);
    hashAppend(seed, rounds);
    return seed;
  }
};

}  // namespace kivo
