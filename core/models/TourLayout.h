#pragma once

#include <map>
#include <optional>
#include <vector>

#include "core/models/IntroOutline.h"
#include "core/models/IntroTourState.h"

namespace kivo {

// Where the sticker lies relative to its target; y grows upwards, as on screen.
enum class TourSide { left, right, above, below };
// The arrow's direction at the same position as a side: from the sticker towards its target.
enum class TourArrowDirection { right, left, down, up };

TourSide opposite(TourSide side);
bool isVertical(TourSide side);
TourArrowDirection arrowDirection(TourSide side);

struct TourWindowFrames {
  IntroRect window;
  std::map<TourTab, IntroRect> tabs;
  std::optional<IntroRect> widthSlider;
  friend bool operator==(const TourWindowFrames&, const TourWindowFrames&) = default;
};

// Where the tour's sticker and its arrow go: beside the target, on the other side when that
// side has no room, and always inside the screen.
namespace TourLayout {

inline constexpr double arrowLength = 76;
inline constexpr double arrowWidth = 36;
inline constexpr double targetGap = 4;
inline constexpr double stickerGap = 6;
inline constexpr double windowGap = 16;

struct Placement {
  IntroRect sticker;
  std::optional<IntroRect> arrow;
  TourSide side = TourSide::right;
  friend bool operator==(const Placement&, const Placement&) = default;
};

std::optional<Placement> place(const TourAnchor& anchor, const TourTargets& targets,
                               const std::optional<TourWindowFrames>& window, const std::vector<IntroRect>& screens,
                               double width, double height);
Placement placement(TourSide side, double width, double height, const IntroRect& target, const IntroRect& screen);
bool fits(TourSide side, const IntroRect& sticker, const IntroRect& screen);
Placement placeWithFallback(TourSide side, double width, double height, const IntroRect& target,
                            const IntroRect& screen);
Placement besideWindow(double width, double height, const IntroRect& window, const IntroRect& screen);
Placement centred(double width, double height, const IntroRect& target, const IntroRect& screen);

}  // namespace TourLayout
}  // namespace kivo
