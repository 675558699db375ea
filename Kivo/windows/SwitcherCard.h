#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace kivo {

// One window as the switcher's panel shows it, in display order. The panel reads the title,
// aspect, icon and place; pid, window and Spaces ride along for the activation.
struct SwitcherCard {
  std::int32_t pid = 0;
  std::uint32_t window = 0;
  std::string title;
  std::vector<std::uint64_t> spaces;
  double aspect = 1;  // already clamped to the layout's range
  std::optional<platform::Image> icon;
  std::optional<std::string> place;
};

}  // namespace kivo
