/*
 * Works out where a sticker of a given size, and sometimes an arrow, goes next to a target
 * rectangle. The entry point, place, turns the anchor into a reference rectangle, picks the screen
 * for it, and then hands over to a strategy: beside a target with an arrow, beside a window
 * without one, or centred. For the arrow strategy, placement computes one side and fits decides
 * whether the opposite side must be tried. Nothing is stored; each result depends on the arguments
 * alone.
 */
#include "core/models/TourLayout.h"

#include <algorithm>

namespace kivo {

namespace {

double minX(const IntroRect& r) { return r.x; }
double maxX(const IntroRect& r) { return r.x + r.width; }
double midX(const IntroRect& r) { return r.x + r.width / 2; }
double minY(const IntroRect& r) { return r.y; }
double maxY(const IntroRect& r) { return r.y + r.height; }
double midY(const IntroRect& r) { return r.y + r.height / 2; }

// Raised to at least `low`, then lowered to at most `high` (so `high` wins when they cross).
double clampInto(double value, double low, double high) { return std::min(std::max(value, low), high); }

// Empty rectangles intersect nothing, and the strict comparisons mean that rectangles merely
// sharing an edge do not count as overlapping.
bool intersects(const IntroRect& a, const IntroRect& b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && minX(a) < maxX(b) && minX(b) < maxX(a) &&
         minY(a) < maxY(b) && minY(b) < maxY(a);
}

}  // namespace

TourSide opposite(TourSide side) {
  switch (side) {
    case TourSide::left: return TourSide::right;
    case TourSide::right: return TourSide::left;
    case TourSide::above: return TourSide::below;
    case TourSide::below: return TourSide::above;
  }
  return side;
}

bool isVertical(TourSide side) { return side == TourSide::above || side == TourSide::below; }

// The cast relies on both enums listing their values in matching order: left, the first side,
// becomes right, the first direction. Reordering either enum alone would turn the arrows the wrong
// way.
TourArrowDirection arrowDirection(TourSide side) { return static_cast<TourArrowDirection>(static_cast<int>(side)); }

namespace TourLayout {

// Lays out target, gap, arrow, gap and sticker in a row towards the given side. Only the axis
// across that row is clamped to the screen; the axis along it is left as computed, so that fits
// can tell whether the side has room. For a target whose top is at 100, the side above puts the
// arrow at 104 and the sticker at 104 + 76 + 6 = 186.
Placement placement(TourSide side, double w, double h, const IntroRect& target, const IntroRect& screen) {
  const double half = arrowWidth / 2;
  if (isVertical(side)) {
    // The arrow's centre stays half an arrow width from the screen's edges, so the whole arrow
    // shows. It is clamped separately from the sticker and keeps pointing at the target: on a
    // screen from 0 to 1000, a target centred at 980 keeps its arrow there while a 300 wide
    // sticker moves back to x = 700.
    const double cx = clampInto(midX(target), minX(screen) + half, maxX(screen) - half);
    double ay, stickerY;
    if (side == TourSide::above) {
      ay = maxY(target) + targetGap;
      stickerY = ay + arrowLength + stickerGap;
    } else {
      // Rectangles start at their lower edge, so going down also subtracts the arrow's length, and
      // then the sticker's height.
      ay = minY(target) - targetGap - arrowLength;
      stickerY = ay - stickerGap - h;
    }
    const double stickerX = clampInto(cx - w / 2, minX(screen), maxX(screen) - w);
    return {{stickerX, stickerY, w, h}, IntroRect{cx - half, ay, arrowWidth, arrowLength}, side};
  }
  const double cy = clampInto(midY(target), minY(screen) + half, maxY(screen) - half);
  double ax, stickerX;
  if (side == TourSide::right) {
    ax = maxX(target) + targetGap;
    stickerX = ax + arrowLength + stickerGap;
  } else {
    ax = minX(target) - targetGap - arrowLength;
    stickerX = ax - stickerGap - w;
  }
  const double stickerY = clampInto(cy - h / 2, minY(screen), maxY(screen) - h);
  // A sideways arrow lies flat, so its length becomes the rectangle's width.
  return {{stickerX, stickerY, w, h}, IntroRect{ax, cy - half, arrowLength, arrowWidth}, side};
}

// Tests only the axis along which the sticker was moved away from its target; the callers have
// already clamped the other one.
bool fits(TourSide side, const IntroRect& sticker, const IntroRect& screen) {
  if (isVertical(side)) return minY(sticker) >= minY(screen) && maxY(sticker) <= maxY(screen);
  return minX(sticker) >= minX(screen) && maxX(sticker) <= maxX(screen);
}

Placement placeWithFallback(TourSide side, double w, double h, const IntroRect& target, const IntroRect& screen) {
  Placement first = placement(side, w, h, target, screen);
  if (fits(side, first.sticker, screen)) return first;
  Placement second = placement(opposite(side), w, h, target, screen);
  if (fits(opposite(side), second.sticker, screen)) return second;
  // Neither side has room, so the preferred side is kept and the sticker slides back along its own
  // axis. The arrow is not moved with it.
  if (isVertical(side)) {
    first.sticker.y = clampInto(minY(first.sticker), minY(screen), maxY(screen) - h);
  } else {
    first.sticker.x = clampInto(minX(first.sticker), minX(screen), maxX(screen) - w);
  }
  return first;
}

// Tries above the window, then below it. With a window from 300 to 900, a screen up to 1000 and a
// height of 200, above would reach 1116, so the sticker goes below at 300 - 16 - 200 = 84. If both
// fail, it is pushed down from above and may cover part of the window.
Placement besideWindow(double w, double h, const IntroRect& window, const IntroRect& screen) {
  const double x = clampInto(midX(window) - w / 2, minX(screen), maxX(screen) - w);
  IntroRect above{x, maxY(window) + windowGap, w, h};
  if (fits(TourSide::above, above, screen)) return {above, std::nullopt, TourSide::above};
  IntroRect below{x, minY(window) - windowGap - h, w, h};
  if (fits(TourSide::below, below, screen)) return {below, std::nullopt, TourSide::below};
  above.y = clampInto(above.y, minY(screen), maxY(screen) - h);
  return {above, std::nullopt, TourSide::above};
}

Placement centred(double w, double h, const IntroRect& target, const IntroRect& screen) {
  const double x = clampInto(midX(target) - w / 2, minX(screen), maxX(screen) - w);
  const double y = clampInto(midY(target) - h / 2, minY(screen), maxY(screen) - h);
  // Without an arrow the side carries no position; it is the same value as the struct's default.
  return {{x, y, w, h}, std::nullopt, TourSide::right};
}

std::optional<Placement> place(const TourAnchor& anchor, const TourTargets& targets,
                               const std::optional<TourWindowFrames>& window, const std::vector<IntroRect>& screens,
                               double w, double h) {
  // The reference rectangle selects the screen, and a missing one means no placement at all. A
  // window anchor uses the whole window here, even if the sticker later goes beside a tab or the
  // slider.
  std::optional<IntroRect> reference;
  if (std::holds_alternative<TourAnchor::Window>(anchor.value)) {
    if (!window) return std::nullopt;
    reference = window->window;
  } else if (std::holds_alternative<TourAnchor::InvitationRow>(anchor.value)) {
    reference = targets.tourRow;
  } else if (std::holds_alternative<TourAnchor::Panel>(anchor.value)) {
    reference = targets.searchField;
  } else {
    reference = targets.panel;
  }
  if (!reference) return std::nullopt;

  // With no screens known, an area reaching 2000 beyond the reference on each side serves as the
  // screen; the extra 4000 in size covers both margins.
  IntroRect screen{reference->x - 2000, reference->y - 2000, reference->width + 4000, reference->height + 4000};
  if (!screens.empty()) {
    // The first overlapping screen in list order wins, not the one with the largest overlap; with
    // no overlap, the first screen is used.
    auto found = std::ranges::find_if(screens, [&](const IntroRect& s) { return intersects(s, *reference); });
    screen = found != screens.end() ? *found : screens.front();
  }

  if (const auto* onWindow = std::get_if<TourAnchor::Window>(&anchor.value)) {
    if (const auto* tab = std::get_if<TourWindowTarget::Tab>(&onWindow->target.value)) {
      auto frame = window->tabs.find(tab->tab);
      // A tab without a known frame falls through to the placement beside the whole window.
      if (frame != window->tabs.end()) return placeWithFallback(TourSide::above, w, h, frame->second, screen);
    } else if (window->widthSlider) {
      return placeWithFallback(TourSide::above, w, h, *window->widthSlider, screen);
    }
    return besideWindow(w, h, window->window, screen);
  }
  if (std::holds_alternative<TourAnchor::InvitationRow>(anchor.value)) {
    return placeWithFallback(TourSide::right, w, h, *reference, screen);
  }
  if (std::holds_alternative<TourAnchor::Panel>(anchor.value)) {
    return placeWithFallback(TourSide::left, w, h, *reference, screen);
  }
  return centred(w, h, *reference, screen);
}

}  // namespace TourLayout
}  // namespace kivo
