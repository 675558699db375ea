#pragma once

// The focus-timer preset and phase as launcher rows carry them. Only the values are defined
// here so far; the focus timer model adds its rules beside them.

#include <cstdint>
#include <optional>
#include <string>

#include "core/search/Hashing.h"

namespace kivo {

enum class FocusPhase { work, shortBreak, longBreak };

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
