/*
 * Lays out a card centred on a square canvas and a caret centred on the card, and keeps the
 * setting for showing the icon. Sizes are chosen in whole pixels, then divided by the scale.
 */
#include "core/search/MenuBarIcon.h"

#include <algorithm>
#include <cmath>

namespace kivo::MenuBarIcon {
namespace {

long long rounded(double value) { return std::llround(value); }
long long parity(long long pixels) { return pixels % 2 == 0 ? 0 : 1; }
long long leastSize(long long forParity) { return forParity == 0 ? 2 : 1; }

// The nearest size with the given parity, at least the least size for it.
long long sizeWithParity(double wanted, long long forParity) {
  // For 13.4 wanted, odd parity gives 2 × 6 + 1 = 13 and even parity gives 2 × 7 = 14.
  long long size = 2 * rounded((wanted - static_cast<double>(forParity)) / 2) + forParity;
  return std::max(size, leastSize(forParity));
}

}  // namespace

// Shown until a value has been stored.
bool isShown(const platform::UserDefaults& defaults) { return defaults.boolean(defaultsKey).value_or(true); }

void setShown(bool shown, platform::UserDefaults& defaults) { defaults.set(defaultsKey, shown); }

Glyph glyph(double scale, double caretHeight, double caretWidth) {
  double s = scale < 1 || std::isnan(scale) ? 1 : scale;
  long long canvas = rounded(canvasSize * s);
  long long canvasParity = parity(canvas);
  long long card = sizeWithParity(cardSize * s, canvasParity);
  // Equal parity makes the difference even, so the margin is a whole pixel count: 36 and 28 leave
  // 4, while 36 and 27 would leave 4.5.
  double cardOrigin = static_cast<double>(canvas - card) / 2;

  Glyph out;
  out.card = Rect{cardOrigin / s, cardOrigin / s, static_cast<double>(card) / s, static_cast<double>(card) / s};
  out.cardRadius = cornerRatio * out.card.width;

  long long cardParity = parity(card);
  long long height = sizeWithParity(caretHeight * static_cast<double>(card), cardParity);
  long long width = sizeWithParity(caretWidth * static_cast<double>(height), cardParity);
  out.caret = Rect{static_cast<double>(canvas - width) / 2 / s, static_cast<double>(canvas - height) / 2 / s,
                   static_cast<double>(width) / s, static_cast<double>(height) / s};
  return out;
}

}  // namespace kivo::MenuBarIcon
