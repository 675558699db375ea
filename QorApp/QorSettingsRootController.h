#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QorApp/QorSettingsBackdropView.h"
#include "QorApp/QorSettingsChromeView.h"
#include "QorApp/QorSettingsPageController.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace qor {

// The content view controller of every settings window. Its view is the backdrop; over it lie
// the pages, the chrome with its grain and lower edge, the title and the tab bar. It keeps the
// pages below the chrome and animates the window's height to each new page, top edge fixed.
class QorSettingsRootController final : public platform::ViewController {
 public:
  static constexpr double titleRowHeight = 32;
  // Where the desktop frames the window its title bar carries the title: the row above the tabs
  // keeps only a margin.
  static constexpr double framedTitleRowHeight = 8;
  static constexpr double animationDuration = 0.22;

  static std::shared_ptr<QorSettingsRootController> make(std::shared_ptr<QorSettingsPageController> pages);
  explicit QorSettingsRootController(std::shared_ptr<QorSettingsPageController> pages);
  ~QorSettingsRootController() override;

  QorSettingsPageController& pages() { return *pages_; }
  QorSettingsChromeView& chrome() { return *chrome_; }
  platform::TextField& titleLabel() { return *titleLabel_; }

  QorSettingsWave::Style edgeStyle() const { return chrome_->edgeStyle; }
  void setEdgeStyle(QorSettingsWave::Style style);
  const std::optional<QorSettingsTopGrain>& topGrain() const { return chrome_->topGrain(); }
  void setTopGrain(std::optional<QorSettingsTopGrain> grain);
  bool showsSelectedTabAsTitle() const { return showsSelectedTabAsTitle_; }
  void setShowsSelectedTabAsTitle(bool on);
  std::string titleText() const;
  void updateTitle();

  // 91 for the standard and prominent tab bars, 95 for the large one, 3 more under a wave edge.
  double chromeHeight() const;
  static double chromeHeight(QorSettingsTabBar::SymbolStyle style, QorSettingsWave::Style edge, double titleRow);
  // The title row's height on this desktop.
  static double titleRow();
  // The chrome as content floors count it: with the full title row, so that a window the
  // desktop frames is no taller on screen, title bar included, than one that draws its own.
  double floorChromeHeight() const;
  platform::Size contentFloor() const;
  void setContentFloor(platform::Size floor);
  platform::Size fittingContentSize();

  // Runs `change` and, where allowed, animates the window to the height that fits the result.
  void animateResize(const std::function<void()>& change);
  bool isAnimatingHeight() const { return heightTarget_.has_value(); }
  const std::optional<platform::Rect>& heightTarget() const { return heightTarget_; }
  std::int64_t heightAnimation() const { return heightAnimation_; }
  const platform::ConstraintRef& pagesTop() const { return pagesTop_; }
  const platform::ConstraintRef& pagesBottom() const { return pagesBottom_; }
  const platform::ConstraintRef& pagesHeight() const { return pagesHeight_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayout() override { layoutChrome(); }

 private:
  void layoutChrome();
  void relayout();
  void unpin();
  void pinPagesHeight(double height);

  std::shared_ptr<QorSettingsPageController> pages_;
  std::shared_ptr<QorSettingsChromeView> chrome_;
  std::shared_ptr<platform::TextField> titleLabel_;
  platform::ConstraintRef pagesBottom_;
  platform::ConstraintRef pagesTop_;
  bool showsSelectedTabAsTitle_ = false;
  platform::ConstraintRef pagesHeight_;
  std::int64_t heightAnimation_ = 0;
  std::optional<platform::Rect> heightTarget_;
  platform::Window* observedWindow_ = nullptr;
  std::optional<platform::Window::ObserverToken> resizeObserver_;
};

}  // namespace qor
