#pragma once

// The night-light launcher row's value. Only the value is defined here so far; the
// night-light model adds its settings and schedule beside it.

#include <variant>

#include "core/search/Hashing.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

struct NightLightRow {
  struct Resume {
    platform::PlistDate until;  // night light is off until then
    friend bool operator==(const Resume&, const Resume&) = default;
  };
  struct Pause {
    friend bool operator==(const Pause&, const Pause&) = default;
  };
  std::variant<Resume, Pause> value;

  static NightLightRow resume(platform::PlistDate until) { return {Resume{until}}; }
  static NightLightRow pause() { return {Pause{}}; }

  friend bool operator==(const NightLightRow&, const NightLightRow&) = default;
  std::size_t hash() const {
    std::size_t seed = value.index();
    if (const auto* resume = std::get_if<Resume>(&value)) {
      hashAppend(seed, resume->until.secondsSinceReferenceDate);
    }
    return seed;
  }
};

}  // namespace kivo
