#pragma once

// A menu item of an app as the launcher can press it. Only the value is defined here so far;
// the menu reader adds the rest beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/search/Hashing.h"

namespace kivo {

struct MenuStep {
  std::string title;
  int index = 0;  // position among its siblings
  friend bool operator==(const MenuStep&, const MenuStep&) = default;
};

struct MenuCommand {
  std::int32_t pid = 0;
  std::string bundleID;
  std::vector<MenuStep> steps;
  std::optional<std::string> shortcut;  // as shown; none when the item has none

  friend bool operator==(const MenuCommand&, const MenuCommand&) = default;
  std::size_t hash() const {
    std::size_t seed = std::hash<std::int32_t>{}(pid);
    hashAppend(seed, bundleID);
    for (const auto& step : steps) {
      hashAppend(seed, step.title);
      hashAppend(seed, step.index);
    }
    hashCombine(seed, shortcut ? std::hash<std::string>{}(*shortcut) + 1 : 0);
    return seed;
  }
};

}  // namespace kivo
