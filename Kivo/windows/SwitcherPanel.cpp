/*
 * Hosts SwitcherView in a non-activating panel that ignores the mouse, and sizes it for a screen.
 * show lets the view lay out the cards within the visible width less screenMargin, then centres
 * the panel at the resulting size. fittingCount and thumbnailSizes start from that same width
 * limit, so card counts and image sizes are worked out for the room that show gives.
 */
#include "Kivo/windows/SwitcherPanel.h"

#include <cmath>

#include "core/switcher/SwitcherLayout.h"

namespace kivo {

SwitcherPanel::SwitcherPanel()
    : Panel({0, 0, 0, 0}, platform::WindowStyle::nonactivatingPanel), view_(std::make_shared<SwitcherView>()) {
  setTitle("Kivo");
  setLevel(platform::WindowLevel::popUpMenu);
  setCollectionBehavior(platform::WindowCollection::canJoinAllSpaces | platform::WindowCollection::stationary |
                        platform::WindowCollection::ignoresCycle |
                        platform::WindowCollection::fullScreenAuxiliary);
  setOpaque(false);
  setHasShadow(true);
  setHidesOnDeactivate(false);
  setIgnoresMouseEvents(true);
  setReleasedWhenClosed(false);
  setExcludedFromWindowsMenu(true);
  setContentView(view_);
}

void SwitcherPanel::show(const std::vector<SwitcherCard>& cards, int selected, const platform::Screen& screen) {
  const platform::Rect visible = screen.visibleFrame;
  platform::Size size = view_->layoutCards(cards, selected, visible.width() - screenMargin);
  // Centring can give a fraction of a point; rounding puts the origin on whole points.
  platform::Point origin{std::round(visible.midX() - size.width / 2), std::round(visible.midY() - size.height / 2)};
  setFrame({origin, size}, false);
  view_->setFrame({{0, 0}, size});
  if (!view_->bounds().isEmpty()) view_->drawGrain();
}

int SwitcherPanel::fittingCount(const std::vector<SwitcherCard>& cards, const platform::Screen& screen) {
  std::vector<double> aspects;
  for (const auto& card : cards) aspects.push_back(card.aspect);
  // One card's insets come off here, because n cards take n pairs of insets and n - 1 gaps, which
  // is one pair plus n - 1 times the spacing passed below.
  double width = screen.visibleFrame.width() - screenMargin - 2 * SwitcherView::outerMargin -
                 2 * SwitcherView::cardInset;
  return SwitcherLayout::fitCount(aspects, width, 2 * SwitcherView::cardInset + SwitcherView::cardGap,
                                  SwitcherView::minimumPreviewHeight);
}

std::pair<std::vector<platform::Size>, double> SwitcherPanel::thumbnailSizes(const std::vector<SwitcherCard>& cards,
                                                                             const platform::Screen& screen) {
  double h = SwitcherView::previewHeight(cards, screen.visibleFrame.width() - screenMargin);
  double s = screen.backingScaleFactor;
  std::vector<platform::Size> sizes;
  sizes.reserve(cards.size());
  // The width is rounded in points before scaling to pixels: with h 100, aspect 1.333 and scale 2
  // it is 133 * 2 = 266, and the height is 200.
  for (const auto& card : cards) sizes.push_back({std::round(card.aspect * h) * s, h * s});
  return {sizes, s};
}

}  // namespace kivo
