/*
 * Turns the window server's record of displays and Spaces into Display values and answers lookups
 * on them. A lookup by UUID, by Space or by pointer starts from a new displays() snapshot, so two
 * calls in a row may disagree; positionOf works on a Display already in hand, which keeps index
 * and list consistent. The pointer's display comes from the platform's screen list instead and is
 * matched to the snapshot by UUID text.
 */
#include "window-engine/SpaceLayout.h"

#include <algorithm>

#include "platform/system/Displays.h"
#include "platform/system/SystemPlatform.h"
#include "window-engine/WindowServerCalls.h"

namespace vrel {

namespace SpaceLayout {

std::vector<Display> displays() {
  if (!WindowServerCalls::has(WindowServerCall::mainConnectionID) ||
      !WindowServerCalls::has(WindowServerCall::copyManagedDisplaySpaces)) {
    return {};
  }
  auto& server = WindowServerCalls::server();
  auto answer = server.copyManagedDisplaySpaces(server.mainConnectionID());
  if (!answer) return {};
  std::vector<Display> result;
  for (const auto& managed : *answer) {
    // A display without a current Space, or without Spaces, is a broken record.
    if (!managed.currentSpace) continue;
    Display d;
    d.uuid = managed.identifier;
    d.currentSpace = *managed.currentSpace;
    for (const auto& space : managed.spaces) {
      d.spaces.push_back(space.id);
      // A full-screen Space stays in the ordered list as well, so it counts in indexes and totals.
      if (space.type == 4) d.fullScreen.insert(space.id);
    }
    if (d.spaces.empty()) continue;
    result.push_back(std::move(d));
  }
  return result;
}

std::optional<std::string> mouseDisplayUUID() {
  auto& screens = platform::SystemPlatform::get<platform::Displays>();
  auto under = screens.displaysContaining(screens.cursorLocation(), 1);
  if (under.empty()) return std::nullopt;
  auto description = screens.display(under.front());
  if (!description || description->uuid.empty()) return std::nullopt;
  return description->uuid;
}

std::optional<Display> activeDisplay() {
  auto list = displays();
  if (list.empty()) return std::nullopt;
  // A pointer UUID that the snapshot does not hold, or no UUID at all, falls through to the first
  // display.
  if (auto mouse = mouseDisplayUUID()) {
    for (const auto& d : list) {
      if (d.uuid == *mouse) return d;
    }
  }
  return list.front();
}

std::optional<Position> positionOf(const Display& d) {
  auto found = std::find(d.spaces.begin(), d.spaces.end(), d.currentSpace);
  // With Spaces 5, 9, 12 and current Space 9 the answer is index 1 of 3; a current Space that is
  // not listed has no index to give.
  if (found == d.spaces.end()) return std::nullopt;
  return Position{static_cast<int>(found - d.spaces.begin()), static_cast<int>(d.spaces.size())};
}

std::optional<Position> position() {
  auto d = activeDisplay();
  if (!d) return std::nullopt;
  return positionOf(*d);
}

std::optional<Display> display(const std::string& uuid) {
  for (auto& d : displays()) {
    if (d.uuid == uuid) return d;
  }
  return std::nullopt;
}

std::optional<Position> positionOnDisplay(const std::string& uuid) {
  auto d = display(uuid);
  if (!d) return std::nullopt;
  return positionOf(*d);
}

std::optional<std::string> displayUUIDShowing(std::uint64_t space) {
  for (auto& d : displays()) {
    if (d.currentSpace == space) return d.uuid;
  }
  return std::nullopt;
}

}  // namespace SpaceLayout

}  // namespace vrel
