#pragma once

#include "design/QorColorContext.h"
#include "platform/graphics/Color.h"

namespace qor {

// A colour with a light and a dark value, chosen by the appearance each time it is resolved:
// dark only in a dark appearance, light otherwise.
struct QorWindowColor {
  platform::Color light;
  platform::Color dark;
  const platform::Color& resolved(QorAppearance appearance) const {
    return appearance == QorAppearance::moon ? dark : light;
  }
  friend bool operator==(const QorWindowColor&, const QorWindowColor&) = default;
};

// The settings window's own colours, made once on first use.
namespace QorWindowColors {

const QorWindowColor& surfaceDeep();
const QorWindowColor& hairline();
const QorWindowColor& canvasDeep();
// The settings chrome's surface.
const QorWindowColor& chromeSurface();
// Behind the pages.
const QorWindowColor& backdrop();
// The fill of a settings group.
const QorWindowColor& groupBackground();
// The border and row separators of a settings group.
const QorWindowColor& groupBorder();

QorWindowColor dynamic(const platform::Color& light, const platform::Color& dark);
QorWindowColor blackAlpha(double lightAlpha, double darkAlpha);

}  // namespace QorWindowColors
}  // namespace qor
