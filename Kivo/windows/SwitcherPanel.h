#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "Kivo/windows/SwitcherCard.h"
#include "Kivo/windows/SwitcherView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace kivo {

// The switcher's floating panel. It never takes the keyboard or the mouse: the chord is read by
// the switcher's taps and clicks pass through to the windows below.
class SwitcherPanel final : public platform::Panel {
 public:
  // The panel keeps 60 points off each side of the screen's visible width.
  static constexpr double screenMargin = 120;

  SwitcherPanel();

  bool canBecomeKeyWindow() const override { return false; }
  bool canBecomeMainWindow() const override { return false; }

  SwitcherView& view() const { return *view_; }

  // Lays out the cards and centres the panel on the screen's visible frame; ordering it in is
  // the caller's.
  void show(const std::vector<SwitcherCard>& cards, int selected, const platform::Screen& screen);
  // How many cards from the front fit on the screen at the smallest preview height.
  static int fittingCount(const std::vector<SwitcherCard>& cards, const platform::Screen& screen);
  // The pixel size of each card's preview, and the screen's backing scale.
  static std::pair<std::vector<platform::Size>, double> thumbnailSizes(const std::vector<SwitcherCard>& cards,
                                                                       const platform::Screen& screen);

 private:
  std::shared_ptr<SwitcherView> view_;
};

}  // namespace kivo
