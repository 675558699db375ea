#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/models/FocusPreset.h"

namespace kivo {

// The focus period that runs now.
struct FocusRun {
  FocusPreset preset;
  std::string note;
  FocusPhase phase = FocusPhase::work;
  std::int64_t round = 1;
  std::int64_t remaining = 0;  // seconds left

  FocusRun() = default;
  // Without `remaining` the period's full length.
  FocusRun(FocusPreset preset, std::string note, FocusPhase phase, std::int64_t round,
           std::optional<std::int64_t> remaining = std::nullopt);

  // The period that follows, or none when the set is over. Breaks of no length pass at once.
  std::optional<FocusRun> next() const;

  std::size_t hash() const;
  friend bool operator==(const FocusRun&, const FocusRun&) = default;
};

// The notice shown when a period ends.
struct FocusNotice {
  std::string title;
  std::string body;

  // None when notices are not wanted or the name is blank.
  static std::optional<FocusNotice> make(std::string_view presetName, FocusPhase ended,
                                         std::optional<FocusPhase> following, bool wanted);
  friend bool operator==(const FocusNotice&, const FocusNotice&) = default;
};

}  // namespace kivo
