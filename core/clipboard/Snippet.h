#pragma once

// A text snippet as launcher rows carry it. Only the value is defined here so far; the snippet
// model adds its settings, matching and expansion beside it.

#include <string>

#include "core/search/Hashing.h"

namespace kivo {

struct Snippet {
  std::string name;
  std::string trigger;
  std::string text;

  friend bool operator==(const Snippet&, const Snippet&) = default;
  std::size_t hash() const {
    std::size_t seed = std::hash<std::string>{}(name);
    hashAppend(seed, trigger);
    hashAppend(seed, text);
    return seed;
  }
};

}  // namespace kivo
