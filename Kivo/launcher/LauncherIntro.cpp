// What the intro and the guided tour of the settings program ask of the launcher panel: where
// its parts are on screen, the idle list the tour starts from, the keyboard given back after
// the intro, and the card's pop when the intro hands over.

#include <array>

#include "Kivo/launcher/LauncherController.h"
#include "Kivo/launcher/LauncherEntries.h"
#include "Kivo/services/TextInsertion.h"
#include "platform/ui/TextView.h"

namespace kivo {

namespace {

IntroRect introRect(const platform::Rect& rect) { return {rect.minX(), rect.minY(), rect.width(), rect.height()}; }

// The card grows past its size and settles, from nothing: the intro's hand-over to the panel.
constexpr std::array<PanelMotion::Pose, 5> introPopPoses{{
    {0.95, 0, 0},
    {1.06, 1, 0},
    {0.985, 1, 0},
    {1.008, 1, 0},
    {1, 1, 0},
}};
constexpr std::array<double, 5> introPopTimes{0, 0.16, 0.30, 0.42, 0.52};

}  // namespace

AppEntry LauncherController::tourEntry() const {
  for (const auto& entry : env_.ownEntries) {
    if (entry.opens.is<Opening::IntroTour>()) return entry;
  }
  return LauncherEntries::introEntries(ownBundlePath()).back();
}

TourTargets LauncherController::outlineRects() const {
  TourTargets targets;
  if (!isPanelShown()) {
    // Where the card would open: the tour points there before the panel is up.
    std::optional<platform::Screen> screen = env_.screenWithMouse ? env_.screenWithMouse() : std::nullopt;
    if (!screen) screen = platform::Screen::main();
    if (screen) targets.panel = introRect(panelFrame(*screen));
    return targets;
  }
  if (field_->window() == panel_.get()) {
    targets.searchField = introRect(panel_->convertRectToScreen(field_->convertRectToView(field_->bounds(), nullptr)));
  }
  const ResultsView& results = content_->results();
  int row = results.selection();
  bool rowVisible = row >= results.firstVisibleRow() && row < results.firstVisibleRow() + ResultsView::visibleRowLimit;
  if (isTourRowSelected() && rowVisible && results.window() == panel_.get()) {
    targets.tourRow = introRect(panel_->convertRectToScreen(results.convertRectToView(results.rowRect(row), nullptr)));
  }
  targets.panel = introRect(visibleCardFrame());
  return targets;
}

void LauncherController::showIdleRows() {
  mode_ = Mode::apps;
  applyModeFooter();
  content_->applyShape(PanelShape{content_->shape().layout, PanelShape::Form::launcher});
  prepareIdleRows();
}

void LauncherController::prepareIdleRows() {
  leaveLayers();
  resetClipboardListing();
  historyEntries_.clear();
  emptyField();
  content_->results().setRows(idleResults_);
  selectionDidChange();
}

void LauncherController::fitKeepingTop() {
  platform::Rect card = visibleCardFrame();
  double height = content_->fittingHeight();
  platform::Rect fitted{card.minX(), card.maxY() - height, card.width(), height};
  // A previewed layout or a form glide keeps its window; only the card moves inside it.
  std::optional<platform::Rect> fixed;
  if (isPreviewingLayout_ || isGlidingForm_) fixed = panel_->frame();
  placePanel(fixed, true, fitted);
  resetCaret();
}

void LauncherController::refocusField() {
  if (!panel_->isVisible() || isClosing_) return;
  if (env_.insertion) env_.insertion->rememberFrontmostApp();
  if (panel_->isKeyWindow()) return;
  panel_->makeKeyAndOrderFront();
  panel_->makeFirstResponder(field_.get());
  if (auto* editor = field_->currentEditor()) {
    editor->setInsertionPointColor(platform::DynamicColor(platform::Color::clear()));
  }
  resetCaret();
}

void LauncherController::showIntroPanel() {
  showLauncher(false);
  if (!isPanelShown() || !content_->shape().layout.animates) return;
  host_->addCardAnimation(introPopPoses, introPopTimes, PanelHostView::cardAnimationKey, false);
}

void LauncherController::panelDidResignKey() {
  // Ordering the panel out (a close under way) resigns it too: that is no loss of the keyboard.
  if (!panel_->isVisible() || isClosing_) return;
  if (onResignKey) {
    onResignKey();
  } else {
    close(ClosingStyle::cancel);
  }
}

}  // namespace kivo
