#pragma once

#include <string_view>

#include "platform/foundation/UserDefaults.h"

namespace kivo::MenuBarIcon {

inline constexpr std::string_view defaultsKey = "menuBarIcon";
inline constexpr double canvasSize = 18;
inline constexpr double cardSize = 15;
inline constexpr double cornerRatio = 0.225;
// What the status item draws with.
inline constexpr double caretHeightFraction = 0.58;
inline constexpr double caretWidthFraction = 2.0 / 17.0;

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The icon's shapes in points, origin at the lower left of the 18-point square.
struct Glyph {
  Rect card;
  double cardRadius = 0;
  Rect caret;
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

// Shown unless a Boolean false is stored.
bool isShown(const platform::UserDefaults& defaults);
void setShown(bool shown, platform::UserDefaults& defaults);

// The glyph snapped to whole device pixels at the backing scale, so that it stays sharp.
Glyph glyph(double scale, double caretHeight = caretHeightFraction, double caretWidth = caretWidthFraction);

}  // namespace kivo::MenuBarIcon
