/*
 * Computes the panel's measurements from the user's layout and the form. The emoji grid and the
 * column split derive from the width, so a change to the width's terms moves them too.
 */
#include "Kivo/panel/PanelShape.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivo {

double PanelShape::width() const {
  double w = layout.width.extra + layout.paneHeight.points + 179 + 11 + 28;
  return form == Form::clipboard ? w + 320 : w;
}

double PanelShape::headerHeight() const { return form == Form::launcher ? layout.paneHeight.points + 14 + 11 : 97; }

platform::Size PanelShape::size() const { return {width(), 9 * rowHeight() + headerHeight() + 32}; }

int PanelShape::emojiColumns() const { return std::max(1, static_cast<int>((width() - 28) / 45)); }

// Rounded down so that the columns together never exceed the room they share.
double PanelShape::emojiColumnWidth() const { return std::floor((width() - 28) / emojiColumns()); }

double PanelShape::columnSplit() const { return std::round((width() - 28 - 14) * 0.5) + 28; }

const PanelShape& PanelShape::standard() {
  static const PanelShape shape{};
  return shape;
}

const PanelShape& PanelShape::largest() {
  static const PanelShape shape = [] {
    PanelShape s;
    s.layout.width = PanelWidth(240);
    s.layout.paneHeight = PaneHeight(179);
    s.layout.rowHeight = RowHeight(48);
    return s;
  }();
  return shape;
}

// Halved before rounding and doubled after, so the side is always even: a pane of 179 gives 104.1,
// half of that rounds to 52, and the side is 104.
int PanelShape::cardIconSide(int paneHeight) {
  // std::round rounds halves away from zero, as the card's even icon sides want.
  return 2 * static_cast<int>(std::round(paneHeight * (32.0 / 55.0) * 0.5));
}

const std::vector<int>& PanelShape::cardIconPoints() {
  static const std::vector<int> sides = [] {
    std::vector<int> out;
    for (int h : PaneHeight::allowedValues()) out.push_back(cardIconSide(h));
    return out;
  }();
  return sides;
}

}  // namespace kivo
