/*
 * Hands out the panel's fonts by reference from function-local statics, so each font is asked for
 * once and shared by its callers. The references stay good until the program's statics are
 * destroyed.
 */
#include "shared/PanelFonts.h"

#include "design/QorTextStyle.h"

namespace kivo::PanelFonts {

using qor::QorTextStyle;

const platform::Font& searchField() {
  static const platform::Font f = platform::Font::system(18);
  return f;
}
const platform::Font& title() {
  static const platform::Font f = qor::QorTextStyles::font(QorTextStyle::body);
  return f;
}
const platform::Font& titleMatch() {
  static const platform::Font f = qor::QorTextStyles::font(QorTextStyle::body, true);
  return f;
}
const platform::Font& subtitle() {
  static const platform::Font f = qor::QorTextStyles::font(QorTextStyle::subheadline);
  return f;
}
const platform::Font& caption() {
  static const platform::Font f = qor::QorTextStyles::font(QorTextStyle::caption1);
  return f;
}
// Sizes outside 11 to 13 go to the nearest of the three: 9 gives the 11 pt font, 20 the 13 pt one.
// The first call makes all three, whichever is asked for.
const platform::Font& smallHint(int points) {
  static const platform::Font f11 = platform::Font::system(11, platform::FontWeight::medium);
  static const platform::Font f12 = platform::Font::system(12, platform::FontWeight::medium);
  static const platform::Font f13 = platform::Font::system(13, platform::FontWeight::medium);
  if (points <= 11) return f11;
  return points == 12 ? f12 : f13;
}

}  // namespace kivo::PanelFonts
