#pragma once

#include <cstddef>

#include "core/search/PanelLayout.h"
#include "platform/ui/Geometry.h"

namespace kivo {

// The panel's size and arrangement: the user's layout and what the card holds.
struct PanelShape {
  enum class Form { launcher, clipboard, emoji };

  PanelLayout layout;
  Form form = Form::launcher;

  friend bool operator==(const PanelShape&, const PanelShape&) = default;

  // Margins of 14 on the card's sides, a search pane of 179 + extra, 11 between pane and
  // card, a square card of the pane height.
  double width() const;
  double headerHeight() const;
  double rowHeight() const { return layout.rowHeight.points; }
  double paneHeight() const { return layout.paneHeight.points; }
  // Nine rows always: the content view shrinks the launcher form to the rows shown.
  platform::Size size() const;
  int emojiColumns() const;
  double emojiColumnWidth() const;
  double columnSplit() const;
  bool showsCard() const { return layout.showsResultCard && form == Form::launcher; }

  static const PanelShape& standard();
  static const PanelShape& largest();
  // The icon sides the result card asks for at every pane height: 58, 70, 80, 92, 104.
  static const std::vector<int>& cardIconPoints();
  static int cardIconSide(int paneHeight);
};

}  // namespace kivo
