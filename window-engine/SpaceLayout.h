#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vrel {

// The Spaces of each display as the window server reports them now (on X11 the desktop's EWMH
// desktops). Nothing is cached: every operation reads afresh, and a missing call gives the empty
// answer.
namespace SpaceLayout {

struct Display {
  std::string uuid;
  std::vector<std::uint64_t> spaces;  // left to right: a step right goes to the next index
  std::uint64_t currentSpace = 0;
  std::set<std::uint64_t> fullScreen;
  friend bool operator==(const Display&, const Display&) = default;
};

struct Position {
  int index = 0;
  int count = 0;
  bool isFirst() const { return index == 0; }
  bool isLast() const { return index + 1 == count; }
  friend bool operator==(const Position&, const Position&) = default;
};

std::vector<Display> displays();
std::optional<std::string> mouseDisplayUUID();
// The display under the pointer, else the first.
std::optional<Display> activeDisplay();
std::optional<Position> position();
std::optional<Display> display(const std::string& uuid);
std::optional<Position> positionOnDisplay(const std::string& uuid);
std::optional<std::string> displayUUIDShowing(std::uint64_t space);
// Where a display's current Space stands among its Spaces.
std::optional<Position> positionOf(const Display& display);

}  // namespace SpaceLayout

}  // namespace vrel
