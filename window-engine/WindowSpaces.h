#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "window-engine/SpaceLayout.h"

namespace vrel {

// Which Spaces windows are on, as the window switcher and the launcher ask it.
namespace WindowSpaces {

struct Layout {
  std::vector<SpaceLayout::Display> displays;
  friend bool operator==(const Layout&, const Layout&) = default;
};

Layout layout();
std::set<std::uint64_t> currentSpaces(const std::vector<SpaceLayout::Display>& displays);
std::vector<std::pair<std::vector<std::uint64_t>, std::set<std::uint64_t>>> spacesByDisplay(
    const std::vector<SpaceLayout::Display>& displays);
// The Spaces holding a window; none when the server cannot say (an empty list: on none).
std::optional<std::vector<std::uint64_t>> spacesOfWindow(std::uint32_t window);
std::optional<bool> isOrderedIn(std::uint32_t window);

}  // namespace WindowSpaces

}  // namespace vrel
