/*
 * Works out, from a panel's shape, the rounded rectangles and the caret that make up its outline.
 * make() adds the whole panel, the search field, the card with its icon when shown, the first row,
 * and nine row icons, in that order.
 */
#include "Kivo/launcher/IntroOutlines.h"

#include <cmath>

#include "design/QorTextStyle.h"
#include "platform/graphics/TextLayout.h"

namespace kivo::IntroOutlines {

namespace {

double roundHalfAway(double value) { return std::round(value); }

IntroRect inset(IntroRect r, double by) { return {r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by}; }

}  // namespace

double nameHeight() {
  // Measured on the first call and kept for the rest of the run.
  static const double height = [] {
    platform::TextAttributes attributes;
    attributes.font = qor::QorTextStyles::font(qor::QorTextStyle::body);
    return std::ceil(platform::TextLayout::measure(platform::AttributedString("Kivo", attributes)).height);
  }();
  return height;
}

IntroRect resultCardIconFrame(const PanelShape& shape, const IntroRect& card) {
  double pane = shape.paneHeight();
  // Rounding the half and doubling it keeps the box even. A pane of 110 gives a box of 64, an
  // inset of 6 and an icon side of 52.
  double box = 2 * roundHalfAway(pane * 0.5818181818181818 / 2);
  double insetBy = roundHalfAway(box * 0.09375);
  double side = box - 2 * insetBy;
  double block = insetBy / 2 + side + nameHeight();
  double top = roundHalfAway((card.height - block) / 2 - insetBy);
  double left = roundHalfAway((card.width - box) / 2);
  return {card.x + left + insetBy, card.y + top + insetBy, side, side};
}

IntroOutline make(const PanelShape& shape) {
  const double pane = shape.paneHeight();
  const double row = shape.rowHeight();
  const auto size = shape.size();
  const bool launcherForm = shape.form == PanelShape::Form::launcher;
  const bool card = shape.showsCard();

  IntroOutline outline;
  auto add = [&](IntroRect rect, double radius, bool isSearch = false) {
    outline.frames.push_back({rect, radius, isSearch});
  };
  add({0, 0, size.width, size.height}, 22);
  // Margins of 14 on both sides, and a gap of 11 before the card when there is one.
  IntroRect search{14, 14, card ? size.width - 28 - 11 - pane : size.width - 28, launcherForm ? pane : 72};
  add(search, 16, true);
  if (card) {
    IntroRect cardRect{14 + search.width + 11, 14, pane, pane};
    add(cardRect, 16);
    auto icon = resultCardIconFrame(shape, cardRect);
    add(icon, roundHalfAway(icon.width * 0.227));
  }
  // The same margin and gap downwards: 14 + 72 + 11 = 97, or pane + 25.
  const double listTop = launcherForm ? pane + 25 : 97;
  add({14, listTop, size.width - 28, row}, 9);
  // Makes the side odd: a row of 40 gives 11, so side 23 and offset 8.5. The inset of 0.5 then
  // yields a 22-wide icon 9 below the row's top.
  const double half = roundHalfAway((23 * row / 40 - 1) / 2);
  const double side = 2 * half + 1;
  const double offset = (row - side) / 2;
  for (int i = 0; i < 9; ++i) {
    auto icon = inset({23, listTop + i * row + offset, side, side}, 0.5);
    add(icon, roundHalfAway(icon.width * 0.227));
  }
  double midX = search.x + search.width / 2, midY = search.y + search.height / 2;
  outline.caret = {midX - 2, midY - 22, 4, 44};
  return outline;
}

}  // namespace kivo::IntroOutlines
