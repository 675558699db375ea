/*
 * Stacks pages, chrome, title and tab bar in one view and fits the window to the pages plus the
 * chrome. The pages' top edge hangs below the chrome by a constant that follows the bar and edge
 * styles. Their lower end has two states: tied to the view's bottom edge at rest, or held at a
 * fixed height while the window animates to a new page. animateResize() enters the second state,
 * and unpin() returns to the first from the resize observer, the animation's completion or the
 * start of the next change.
 */
#include "QorApp/QorSettingsRootController.h"

#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/DisplayServer.h"

namespace qor {

using platform::LayoutConstraint;

std::shared_ptr<QorSettingsRootController> QorSettingsRootController::make(
    std::shared_ptr<QorSettingsPageController> pages) {
  return std::make_shared<QorSettingsRootController>(std::move(pages));
}

QorSettingsRootController::QorSettingsRootController(std::shared_ptr<QorSettingsPageController> pages)
    : pages_(std::move(pages)),
      chrome_(std::make_shared<QorSettingsChromeView>()),
      titleLabel_(platform::TextField::label("Settings")) {}

QorSettingsRootController::~QorSettingsRootController() {
  // The window is held by a raw pointer and may be gone before this controller, so the application
  // is asked whether it still exists.
  if (resizeObserver_ && observedWindow_ && platform::Application::shared().hasWindow(observedWindow_)) {
    observedWindow_->removeResizeObserver(*resizeObserver_);
  }
}

void QorSettingsRootController::loadView() { setView(std::make_shared<QorSettingsBackdropView>()); }

void QorSettingsRootController::viewDidLoad() {
  platform::View& root = *view();
  // Becoming the parent is what lets the page controller find this object when a tab is selected.
  addChildViewController(pages_);
  platform::ViewRef pagesView = pages_->viewRef();
  pagesView->setTranslatesAutoresizingMaskIntoConstraints(false);
  root.addSubview(pagesView);
  chrome_->setAutoresizingMask(platform::Autoresizing::widthSizable | platform::Autoresizing::minYMargin);
  // Added after the pages so that the chrome lies over them; the title and tab bar follow for the
  // same reason.
  root.addSubview(chrome_);
  titleLabel_->setFont(platform::SystemFont::titleBarFont(platform::SystemFont::systemFontSize));
  titleLabel_->setTextColor(platform::DynamicColor::label());
  titleLabel_->setAlignment(platform::TextAlignment::center);
  titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // A settings window has a close button: where the desktop frames such windows, its title bar
  // shows the title, and the row above the tabs shrinks to a margin.
  titleLabel_->setHidden(platform::Application::shared().displayServer().framesTitledWindows());
  root.addSubview(titleLabel_);
  auto tabBar = pages_->tabBarRef();
  tabBar->setAutoresizingMask(platform::Autoresizing::widthSizable | platform::Autoresizing::minYMargin);
  root.addSubview(tabBar);

  LayoutConstraint::activate({platform::centerXAnchor(*titleLabel_).equalTo(platform::centerXAnchor(root)),
                              platform::centerYAnchor(*titleLabel_).equalTo(platform::topAnchor(root), 16),
                              platform::leadingAnchor(*pagesView).equalTo(platform::leadingAnchor(root)),
                              platform::trailingAnchor(*pagesView).equalTo(platform::trailingAnchor(root))});
  pagesTop_ = platform::topAnchor(*pagesView).equalTo(platform::topAnchor(root), chromeHeight());
  pagesTop_->setActive(true);
  // The tab bar can outlive this controller, since the page controller shares it, so the closure
  // holds a weak pointer.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  tabBar->onBarHeightChange = [weak] {
    if (auto self = weak.lock()) static_cast<QorSettingsRootController&>(*self).relayout();
  };
  pagesBottom_ = platform::bottomAnchor(*pagesView).equalTo(platform::bottomAnchor(root));
  pagesBottom_->setActive(true);
  // Created inactive, with a placeholder constant that pinPagesHeight() replaces. Priority 999 is
  // just short of required, so this height gives way rather than conflict with required
  // constraints.
  pagesHeight_ = platform::heightAnchor(*pagesView).equalToConstant(0);
  pagesHeight_->setPriority(999);
  layoutChrome();
}

double QorSettingsRootController::titleRow() {
  return platform::Application::shared().displayServer().framesTitledWindows() ? framedTitleRowHeight : titleRowHeight;
}

double QorSettingsRootController::chromeHeight(QorSettingsTabBar::SymbolStyle style, QorSettingsWave::Style edge,
                                               double titleRow) {
  // With a bar 52 high, a framed window gets 8 + 52 + 7 = 67, and 70 under a wave edge.
  return titleRow + QorSettingsTabBar::barHeight(style) + 7 + (edge == QorSettingsWave::Style::wave ? 3 : 0);
}

double QorSettingsRootController::chromeHeight() const {
  return chromeHeight(pages_->tabBar().symbolStyle(), chrome_->edgeStyle, titleRow());
}

double QorSettingsRootController::floorChromeHeight() const {
  return chromeHeight(pages_->tabBar().symbolStyle(), chrome_->edgeStyle, titleRowHeight);
}

void QorSettingsRootController::layoutChrome() {
  if (!isViewLoaded()) return;
  platform::Rect b = view()->bounds();
  double bar = pages_->tabBar().barHeight();
  double edge = QorSettingsWave::styleHeight(chrome_->edgeStyle);
  double row = titleRow();
  double c = 7 + row + bar + edge + QorSettingsWave::baselineInset;
  // The origin is at the bottom left, so distances from the top are subtracted from the height. In
  // a view 600 high with a 32 title row and a 52 bar, the bar starts at y = 516 and ends at 568,
  // 32 below the top.
  chrome_->setFrame({0, b.height() - c, b.width(), c});
  pages_->tabBar().setFrame({0, b.height() - (row + bar), b.width(), bar});
}

void QorSettingsRootController::relayout() {
  if (pagesTop_) pagesTop_->setConstant(chromeHeight());
  layoutChrome();
  // The chrome's height has changed, so the window is resized at once, without animation, to keep
  // the pages' own height.
  if (isViewLoaded() && view()->window()) view()->window()->setContentSize(fittingContentSize());
}

void QorSettingsRootController::setEdgeStyle(QorSettingsWave::Style style) {
  if (style == chrome_->edgeStyle) return;
  chrome_->edgeStyle = style;
  chrome_->setNeedsDisplay();
  // Before loading there is nothing to move; viewDidLoad() reads the style when it creates the top
  // constraint.
  if (isViewLoaded()) relayout();
}

void QorSettingsRootController::setTopGrain(std::optional<QorSettingsTopGrain> grain) {
  chrome_->setTopGrain(grain);
  pages_->tabBar().setTopGrain(grain);
}

void QorSettingsRootController::setShowsSelectedTabAsTitle(bool on) {
  if (on == showsSelectedTabAsTitle_) return;
  showsSelectedTabAsTitle_ = on;
  updateTitle();
}

std::string QorSettingsRootController::titleText() const {
  if (showsSelectedTabAsTitle_) {
    // No selected tab, or one with an empty label, falls back to the fixed title.
    if (auto* item = pages_->selectedTabViewItem(); item && !item->label.empty()) return item->label;
  }
  return "Settings";
}

void QorSettingsRootController::updateTitle() {
  std::string text = titleText();
  titleLabel_->setStringValue(text);
  if (isViewLoaded() && view()->window()) view()->window()->setTitle(text);
}

platform::Size QorSettingsRootController::contentFloor() const {
  platform::Size floor = pages_->contentFloor();
  return {floor.width, floor.height + floorChromeHeight()};
}

void QorSettingsRootController::setContentFloor(platform::Size floor) {
  // Callers count the floor with chrome, pages without it: with a chrome of 91, a floor of 400
  // leaves the pages 309. A floor below the chrome becomes 0 for the pages, so contentFloor() then
  // returns 91.
  pages_->setContentFloor({floor.width, std::max(0.0, floor.height - floorChromeHeight())});
}

platform::Size QorSettingsRootController::fittingContentSize() {
  platform::Size preferred = pages_->preferredSize();
  // Uses the chrome as it really is on this desktop, unlike the floors, which count the full title
  // row.
  return {preferred.width, preferred.height + chromeHeight()};
}

void QorSettingsRootController::unpin() {
  heightTarget_.reset();
  // One constraint is released before the other is set, so that the bottom edge and the fixed
  // height never compete. The null checks cover calls made before the view is loaded.
  if (pagesHeight_) pagesHeight_->setActive(false);
  if (pagesBottom_) pagesBottom_->setActive(true);
}

void QorSettingsRootController::pinPagesHeight(double height) {
  pagesBottom_->setActive(false);
  pagesHeight_->setConstant(height);
  pagesHeight_->setActive(true);
}

void QorSettingsRootController::animateResize(const std::function<void()>& change) {
  // A height still pinned by an earlier animation would otherwise enter the fitting size measured
  // below.
  unpin();
  platform::Window* window = isViewLoaded() ? view()->window() : nullptr;
  // On this path the change still runs, but the window's frame is left to the caller and the
  // change itself.
  if (!window || !window->isVisible() || platform::displayOptions().reduceMotion) {
    change();
    return;
  }
  platform::Rect from = window->frame();
  change();
  platform::Size fitting = view()->fittingSize();
  platform::Rect frame = window->frameRectForContentRect({0, 0, fitting.width, fitting.height});
  // The change may have resized the window already, and the window may have moved to keep it
  // on the screen: the top edge it has now is the one to keep, not the one from before.
  platform::Rect now = window->frame();
  // With the top edge at 800 and a new height of 500, the target starts at y = 300.
  platform::Rect target{now.minX(), now.maxY() - frame.height(), frame.width(), frame.height()};
  if (target == from || target == now) return;
  // The pages take their final height at once, so they are not squeezed or stretched while the
  // window's lower edge moves. A fitting height of 591 under a chrome of 91 pins them at 500.
  pinPagesHeight(fitting.height - chromeHeight());
  heightTarget_ = target;
  if (!resizeObserver_) {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    observedWindow_ = window;
    resizeObserver_ = window->observeResize([weak, window] {
      auto self = std::static_pointer_cast<QorSettingsRootController>(weak.lock());
      // Without a target no animation is in progress, and ordinary resizes pass by.
      if (!self || !platform::Application::shared().hasWindow(window) || !self->heightTarget_) return;
      platform::Rect now = window->frame(), t = *self->heightTarget_;
      // Half a point of tolerance absorbs rounding of the frame. Height and top edge decide; the
      // width is not compared.
      if (std::abs(now.height() - t.height()) < 0.5 && std::abs(now.maxY() - t.maxY()) < 0.5) self->unpin();
    });
  }
  // Each run takes a new number. If run 4 starts before run 3 has finished, the completion of run
  // 3 sees 4 and returns, leaving the newer pin in place.
  std::int64_t generation = ++heightAnimation_;
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  platform::AnimationContext::runAnimationGroup(
      [&](platform::AnimationContext& context) {
        context.duration = animationDuration;
        context.timingFunction = platform::TimingFunction::easeInEaseOut();
        window->animateFrame(target);
      },
      [weak, generation] {
        auto self = std::static_pointer_cast<QorSettingsRootController>(weak.lock());
        if (!self || self->heightAnimation_ != generation) return;
        // Releases the pages even if the observer never saw the window reach its target.
        self->unpin();
      });
}

}  // namespace qor
