/*
 * Answers which Spaces the displays have, which are showing and which hold a window, by reshaping
 * SpaceLayout's displays or asking the window server directly. The direct questions return none
 * when a call is missing or fails, which keeps not knowing apart from a real answer.
 */
#include "window-engine/WindowSpaces.h"

#include "window-engine/WindowServerCalls.h"

namespace vrel {

namespace WindowSpaces {

Layout layout() { return Layout{SpaceLayout::displays()}; }

std::set<std::uint64_t> currentSpaces(const std::vector<SpaceLayout::Display>& displays) {
  std::set<std::uint64_t> result;
  // Two displays reporting the same current Space give one entry.
  for (const auto& d : displays) result.insert(d.currentSpace);
  return result;
}

std::vector<std::pair<std::vector<std::uint64_t>, std::set<std::uint64_t>>> spacesByDisplay(
    const std::vector<SpaceLayout::Display>& displays) {
  std::vector<std::pair<std::vector<std::uint64_t>, std::set<std::uint64_t>>> result;
  // One pair for each display in the order given, so a result can be matched to its display by
  // index.
  for (const auto& d : displays) result.emplace_back(d.spaces, d.fullScreen);
  return result;
}

std::optional<std::vector<std::uint64_t>> spacesOfWindow(std::uint32_t window) {
  if (!WindowServerCalls::has(WindowServerCall::mainConnectionID) ||
      !WindowServerCalls::has(WindowServerCall::copySpacesForWindows)) {
    return std::nullopt;
  }
  auto& server = WindowServerCalls::server();
  auto answer = server.copySpacesForWindows(server.mainConnectionID(), 7, {window});
  if (!answer) return std::nullopt;
  return std::vector<std::uint64_t>(answer->begin(), answer->end());
}

std::optional<bool> isOrderedIn(std::uint32_t window) {
  if (!WindowServerCalls::has(WindowServerCall::mainConnectionID) ||
      !WindowServerCalls::has(WindowServerCall::windowIsOrderedIn)) {
    return std::nullopt;
  }
  auto& server = WindowServerCalls::server();
  bool orderedIn = false;
  // A nonzero result is taken as failure; returning the initial false instead would pass it off as
  // a window that is not ordered in.
  if (server.windowIsOrderedIn(server.mainConnectionID(), window, orderedIn) != 0) return std::nullopt;
  return orderedIn;
}

}  // namespace WindowSpaces

}  // namespace vrel
