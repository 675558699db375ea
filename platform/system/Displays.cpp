/*
 * Builds and resizes per-channel gamma ramps, and answers display lookups by filtering the list
 * that displays() returns. Each lookup calls displays() anew and keeps no result between calls.
 */
#include "platform/system/Displays.h"

#include <algorithm>

namespace platform {

GammaChannels GammaChannels::identity(std::size_t n) {
  GammaChannels table;
  for (std::size_t i = 0; i < n; ++i) {
    // A single-entry ramp is 1.0, which also avoids dividing by zero; n = 3 gives 0, 0.5, 1.
    float level = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 1.0f;
    table.red.push_back(level);
    table.green.push_back(level);
    table.blue.push_back(level);
  }
  return table;
}

GammaChannels GammaChannels::resampled(std::size_t n) const {
  if (n == size() || size() == 0) return *this;
  auto channel = [&](const std::vector<float>& source) {
    std::vector<float> result(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Maps the first and last entries onto the source's ends: from 3 samples to 5, i = 1 lands
      // at 0.5, halfway between samples 0 and 1.
      double at = n > 1 ? static_cast<double>(i) * static_cast<double>(source.size() - 1) / static_cast<double>(n - 1) : 0;
      std::size_t low = static_cast<std::size_t>(at);
      // At the last sample low + 1 would be past the end, so it is clamped.
      std::size_t high = std::min(low + 1, source.size() - 1);
      double part = at - static_cast<double>(low);
      result[i] = static_cast<float>(source[low] * (1 - part) + source[high] * part);
    }
    return result;
  };
  return GammaChannels{channel(red), channel(green), channel(blue)};
}

std::vector<DisplayID> Displays::activeDisplays() {
  std::vector<DisplayID> ids;
  for (auto& display : displays()) ids.push_back(display.id);
  return ids;
}

std::optional<DisplayDescription> Displays::display(DisplayID id) {
  for (auto& display : displays()) {
    if (display.id == id) return display;
  }
  return std::nullopt;
}

std::optional<DisplayID> Displays::mainDisplay() {
  auto all = displays();
  for (auto& display : all) {
    if (display.isMain) return display.id;
  }
  // With no display marked main, the first listed stands in; only an empty list gives nullopt.
  if (!all.empty()) return all.front().id;
  return std::nullopt;
}

std::vector<DisplayID> Displays::displaysContaining(Point point, std::size_t maximum) {
  std::vector<DisplayID> ids;
  for (auto& display : displays()) {
    // Checked before adding, so a maximum of 0 yields nothing.
    if (ids.size() >= maximum) break;
    if (display.frame.contains(point)) ids.push_back(display.id);
  }
  return ids;
}

}  // namespace platform
