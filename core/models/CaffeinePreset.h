#pragma once

// The keep-awake preset as launcher rows carry it. Only the value is defined here so far; the
// keep-awake model adds its settings and storage beside it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/search/Hashing.h"

namespace kivo {

enum class CaffeineTarget { display, system, disk };

struct CaffeinePreset {
  std::string name;
  std::set<CaffeineTarget> targets;
  std::optional<std::int64_t> seconds;  // none: until stopped

  friend bool operator==(const CaffeinePreset&, const CaffeinePreset&) = default;

  std::size_t hash() const {
    std::size_t seed = std::hash<std::string>{}(name);
    std::size_t targetBits = 0;  // the set's hash is independent of order
    for (CaffeineTarget target : targets) {
      targetBits |= std::size_t{1} << static_cast<int>(target);
    }
    hashCombine(seed, targetBits);
    hashCombine(seed, seconds ? std::hash<std::int64_t>{}(*seconds) + 1 : 0);
    return seed;
  }
};

}  // namespace kivo
