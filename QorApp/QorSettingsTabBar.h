#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QorApp/QorSettingsTopGrain.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/HapticFeedback.h"
#include "platform/ui/View.h"

namespace qor {

class QorSettingsTabBar;

// Fills a path with a colour under a soft shadow that drops `drop` points, as the settings views
// draw their raised surfaces.
void fillWithShadow(platform::GraphicsContext& context, const platform::Path& path, const platform::Color& fill,
                    const platform::Color& shadow, double drop, double blur);

// The drawn row of tabs at the top of a settings window: a symbol above a short title per tab,
// the selected one on a grain-textured pill in the accent colour. It is centred in its width
// and works with the mouse, the left and right arrow keys (with a focus ring under full
// keyboard access) and accessibility, as a tab group of radio buttons.
class QorSettingsTabBar final : public platform::View {
 public:
  enum class SymbolStyle { standard, prominent, large };

  struct Item {
    std::string title;
    std::string symbolName;
    std::optional<std::string> toolTip;
    friend bool operator==(const Item&, const Item&) = default;
  };

  struct ItemLayout {
    platform::AttributedString label;
    platform::Point labelOrigin;
    std::optional<platform::Image> symbol;
    platform::Rect symbolBox;
    double symbolAlpha = 1;
  };

  // One tab as the accessibility tree sees it.
  class TabElement final : public platform::AccessibilityElement {
   public:
    explicit TabElement(int index) : index(index) {}
    const int index;
    bool isAccessibilityElement() const override { return true; }
    bool accessibilityPerformPress() override;
  };

  static constexpr double itemSpacing = 4;
  static constexpr double itemPadding = 12;
  static constexpr double iconSize = 18;
  static constexpr double iconLabelGap = 3;
  static constexpr double pillInset = 4;
  static constexpr double pillRadius = 8;
  static constexpr double pillBorderWidth = 1;
  static constexpr double titleSize = 11;

  explicit QorSettingsTabBar(platform::Rect frame);

  std::function<void()> onBarHeightChange;
  std::function<void(int)> onSelect;

  const std::vector<Item>& items() const { return items_; }
  void setItems(std::vector<Item> items, int selectedIndex);
  int selectedIndex() const { return selectedIndex_; }
  void select(int index);

  const platform::DynamicColor& accent() const { return accent_; }
  void setAccent(platform::DynamicColor accent);
  SymbolStyle symbolStyle() const { return symbolStyle_; }
  void setSymbolStyle(SymbolStyle style);
  bool pillCastsShadow() const { return pillCastsShadow_; }
  void setPillCastsShadow(bool on);
  const std::optional<QorSettingsTopGrain>& topGrain() const { return topGrain_; }
  void setTopGrain(std::optional<QorSettingsTopGrain> grain);
  const platform::Color& pillSurface() const { return pillSurface_; }
  bool showsFocusRing() const { return showsFocusRing_; }
  const std::vector<platform::Rect>& toolTipFrames() const { return toolTipFrames_; }
  void setHapticPerformer(platform::HapticFeedbackPerformer& performer) { haptics_ = &performer; }

  static double barHeight(SymbolStyle style) { return style == SymbolStyle::large ? 56 : 52; }
  double barHeight() const { return barHeight(symbolStyle_); }
  // The tab frames in the bar's bounds.
  std::vector<platform::Rect> tabFrames() const;
  ItemLayout itemLayout(std::size_t index, platform::Rect frame, const platform::Color& colour) const;
  // The tool tip for a point of the bar: the tab's under it, else empty.
  std::string toolTipForPoint(platform::Point point) const;

  // The colours of the pill and the default accent, each made once.
  static const platform::DynamicColor& defaultAccent();
  static const platform::DynamicColor& pillFillColor();
  static const platform::DynamicColor& pillBorderColor();
  static const platform::DynamicColor& pillShadowColor();

  platform::Size intrinsicContentSize() const override { return {noIntrinsicMetric, barHeight()}; }
  void setFrameSize(platform::Size size) override;
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
  bool acceptsFirstResponder() const override { return true; }
  bool canBecomeKeyView() const override;
  void keyDown(const platform::Event& event) override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  platform::Rect focusRingMaskBounds() const override;
  void drawFocusRingMask(platform::GraphicsContext& context) override;
  void mouseDown(const platform::Event& event) override;
  void viewDidChangeEffectiveAppearance() override;
  void viewDidChangeBackingProperties() override;
  void viewDidMoveToWindow() override;

  std::string accessibilityRole() const override { return platform::AccessibilityRole::tabGroup; }
  bool isAccessibilityElement() const override { return true; }
  std::vector<platform::AccessibilityElement*> accessibilityChildren() override;

  // How many times the pill's grain surface has been made, for checking that redraws reuse it.
  int pillSurfaceRefreshes() const { return pillRefreshes_; }

 private:
  void refreshPillSurface();
  void rebuildToolTips();
  struct SymbolMetrics {
    double pointSize;
    platform::FontWeight weight;
  };
  static SymbolMetrics symbolMetrics(SymbolStyle style);

  std::vector<Item> items_;
  int selectedIndex_ = 0;
  platform::DynamicColor accent_ = defaultAccent();
  SymbolStyle symbolStyle_ = SymbolStyle::standard;
  bool pillCastsShadow_ = true;
  platform::Color pillSurface_ = platform::Color::clear();
  std::optional<QorSettingsTopGrain> topGrain_;
  std::vector<platform::Rect> toolTipFrames_;
  bool showsFocusRing_ = false;
  platform::HapticFeedbackPerformer* haptics_ = &platform::defaultHapticPerformer();
  std::vector<std::unique_ptr<TabElement>> tabElements_;
  int pillRefreshes_ = 0;
};

}  // namespace qor
