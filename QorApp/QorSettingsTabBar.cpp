/*
 * Lays out, draws and operates the row of settings tabs. tabFrames() is the one source of
 * geometry: drawing, hit testing, tool tips, the focus ring and the accessibility frames derive
 * from it, and it measures the titles afresh on each call. Clicks, arrow keys and accessibility
 * presses end in select(), which changes selectedIndex_ and reports through onSelect. The pill's
 * grain is cached in pillSurface_ instead: draw() just reads it, so refreshPillSurface() has to
 * run when the appearance, backing scale, window or chosen grain changes. The y axis points up.
 */
#include "QorApp/QorSettingsTabBar.h"

#include <cmath>

#include "design/QorWindowColors.h"
#include "design/QorSidebarGrain.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/SymbolImage.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace qor {

using platform::Color;
using platform::Rect;

namespace {
double roundPoint(double v) { return std::round(v); }  // halves away from zero
}  // namespace

void fillWithShadow(platform::GraphicsContext& c, const platform::Path& path, const Color& fill, const Color& shadow,
                    double drop, double blur) {
  // The saved state confines the shadow to this one fill; without the restore, the border and
  // title drawn next would cast it too. The drop is negated because y points up.
  c.save();
  c.setShadow(platform::Shadow{{0, -drop}, blur, shadow});
  c.setFillColor(fill);
  c.fill(path);
  c.restore();
}

const platform::DynamicColor& QorSettingsTabBar::defaultAccent() {
  static const platform::DynamicColor c = platform::DynamicColor::withProvider(
      [](const platform::Appearance& a) {
        // Dark mode uses the label colour instead of the control accent. The choice sits in the
        // provider, so the shared static still follows each appearance it is resolved for.
        if (a.isDark()) {
          return platform::DynamicColor::label().resolved(a);
        }
        return platform::DynamicColor::controlAccent().resolved(a);
      },
      "qorSettingsTabAccent");
  return c;
}

const platform::DynamicColor& QorSettingsTabBar::pillFillColor() {
  static const platform::DynamicColor c = QorWindowColors::dynamic(Color::rgb255(250, 251, 252), Color::rgb255(68, 68, 68));
  return c;
}
const platform::DynamicColor& QorSettingsTabBar::pillBorderColor() {
  static const platform::DynamicColor c = QorWindowColors::dynamic(Color::rgb255(210, 213, 218), Color::rgb255(82, 82, 82));
  return c;
}
const platform::DynamicColor& QorSettingsTabBar::pillShadowColor() {
  static const platform::DynamicColor c = QorWindowColors::blackAlpha(0.16, 0.4);
  return c;
}

// Only the frame's width is used, raised to at least 1. The height starts at 52, which fits the
// standard and prominent styles; the large style asks for 56 through the intrinsic size.
QorSettingsTabBar::QorSettingsTabBar(Rect frame)
    : View(Rect{0, 0, std::max(1.0, frame.width()), 52}) {
  setAutoresizingMask(platform::Autoresizing::widthSizable);
  setFocusRingType(FocusRingType::exterior);
}

QorSettingsTabBar::SymbolMetrics QorSettingsTabBar::symbolMetrics(SymbolStyle style) {
  switch (style) {
    case SymbolStyle::standard: return {15, platform::FontWeight::regular};
    case SymbolStyle::prominent: return {16, platform::FontWeight::medium};
    case SymbolStyle::large: return {18, platform::FontWeight::medium};
  }
  return {15, platform::FontWeight::regular};
}

// Replaces the tabs without calling onSelect. An index out of range is clamped: 5 with three items
// selects 2.
void QorSettingsTabBar::setItems(std::vector<Item> items, int selectedIndex) {
  items_ = std::move(items);
  int count = static_cast<int>(items_.size());
  // With no items the upper bound would be -1, below the lower one, which std::clamp does not
  // allow, hence the separate case.
  selectedIndex_ = count == 0 ? 0 : std::clamp(selectedIndex, 0, count - 1);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
  noteFocusRingMaskChanged();
  rebuildToolTips();
}

// An index out of range or already selected is ignored, so onSelect fires only on a real change.
// The new index is stored before the callback, which therefore sees it in selectedIndex().
void QorSettingsTabBar::select(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size()) || index == selectedIndex_) return;
  selectedIndex_ = index;
  setNeedsDisplay();
  noteFocusRingMaskChanged();
  if (onSelect) onSelect(index);
}

void QorSettingsTabBar::setAccent(platform::DynamicColor accent) {
  accent_ = std::move(accent);
  setNeedsDisplay();
}

void QorSettingsTabBar::setSymbolStyle(SymbolStyle style) {
  double before = barHeight();
  symbolStyle_ = style;
  setNeedsDisplay();
  // Standard and prominent share a height of 52, so switching between them only redraws; going to
  // or from large (56) also tells the owner to lay out again.
  if (barHeight() != before) {
    invalidateIntrinsicContentSize();
    if (onBarHeightChange) onBarHeightChange();
  }
}

void QorSettingsTabBar::setPillCastsShadow(bool on) {
  if (on == pillCastsShadow_) return;
  pillCastsShadow_ = on;
  setNeedsDisplay();
}

void QorSettingsTabBar::setTopGrain(std::optional<QorSettingsTopGrain> grain) {
  if (grain == topGrain_) return;
  topGrain_ = grain;
  refreshPillSurface();
  setNeedsDisplay();
}

std::vector<Rect> QorSettingsTabBar::tabFrames() const {
  std::vector<Rect> frames;
  if (items_.empty()) return frames;
  platform::Font font = platform::Font::system(titleSize);
  std::vector<double> widths;
  double total = 0;
  for (const auto& item : items_) {
    double text = platform::TextLayout::measure(platform::AttributedString(item.title, {font, Color::black(), 0})).width;
    widths.push_back(roundPoint(text + 2 * itemPadding));
    total += widths.back();
  }
  total += static_cast<double>(items_.size() - 1) * itemSpacing;
  Rect b = bounds();
  // Negative when the row is wider than the bar, so it overhangs both ends equally.
  double x = (b.width() - total) * 0.5;
  for (double w : widths) {
    frames.push_back({roundPoint(x), 0, w, b.height()});
    x += w + itemSpacing;
  }
  return frames;
}

// Stacks the title at the bottom and the symbol above it, centred as a block. The block counts a
// fixed 18 for the icon, whatever the symbol's real height. With a frame 52 high and a label 14
// high the block is 35, base is 8.5, the title lands at y = 9 and the symbol at 26.
QorSettingsTabBar::ItemLayout QorSettingsTabBar::itemLayout(std::size_t index, Rect frame, const Color& colour) const {
  ItemLayout layout;
  platform::Font font = platform::Font::system(titleSize);
  layout.label = platform::AttributedString(items_[index].title, {font, colour, 0});
  platform::Size labelSize = platform::TextLayout::measure(layout.label);
  double contentHeight = iconSize + iconLabelGap + labelSize.height;
  double base = frame.midY() - contentHeight * 0.5;
  if (symbolStyle_ != SymbolStyle::standard) base -= 2;
  Color srgb = colour.converted(platform::ColorSpace::sRGB).value_or(colour);
  auto metrics = symbolMetrics(symbolStyle_);
  // The symbol is rendered opaque and the colour's alpha is handed on in symbolAlpha, so that
  // draw() applies a translucent colour just once.
  platform::SymbolConfiguration configuration{metrics.pointSize, metrics.weight, srgb.withAlpha(1), backingScaleFactor()};
  layout.symbol = platform::SymbolImage::named(items_[index].symbolName, configuration);
  if (layout.symbol) {
    platform::Size s = layout.symbol->size();
    layout.symbolBox = {roundPoint(frame.midX() - s.width * 0.5), roundPoint(base + labelSize.height + 3), s.width, s.height};
    layout.symbolAlpha = srgb.alpha;
  } else {
    // With no symbol found, the title keeps its place and draw() skips the image.
    layout.symbolBox = {};
    layout.symbolAlpha = 1;
  }
  layout.labelOrigin = {roundPoint(frame.midX() - labelSize.width * 0.5), roundPoint(base)};
  return layout;
}

void QorSettingsTabBar::draw(platform::GraphicsContext& c, const Rect&) {
  auto frames = tabFrames();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Color colour;
    if (static_cast<int>(i) == selectedIndex_) {
      // Inset only vertically: the pill is as wide as its tab and 4 points short of the bar's top
      // and bottom. It is painted first so that the symbol and title lie on top.
      platform::Path pill = platform::Path::roundedRect(frames[i].insetBy(0, pillInset), pillRadius, pillRadius);
      if (pillCastsShadow_) {
        fillWithShadow(c, pill, pillSurface_, pillShadowColor().resolved(), 1, 2.5);
      } else {
        c.setFillColor(pillSurface_);
        c.fill(pill);
      }
      c.setStrokeColor(pillBorderColor().resolved());
      c.setLineWidth(pillBorderWidth);
      c.stroke(pill);
      colour = accent_.resolved();
    } else {
      colour = platform::DynamicColor::secondaryLabel().resolved();
    }
    ItemLayout layout = itemLayout(i, frames[i], colour);
    platform::TextLayout(layout.label).draw(c, layout.labelOrigin);
    if (layout.symbol) c.drawImage(*layout.symbol, layout.symbolBox, layout.symbolAlpha);
  }
}

// Rebuilds the cached pill colour for the current appearance and scale. The scale comes from the
// window, else the main screen, else 2.
void QorSettingsTabBar::refreshPillSurface() {
  bool dark = effectiveAppearance()->isDark();
  double scale = 2;
  if (window()) {
    scale = window()->backingScaleFactor();
  } else if (platform::displayOptions().hasMainScreen) {
    scale = platform::displayOptions().mainScreenScale;
  }
  // A chosen grain sets both values. Without one, dark sets only the strength and light only the
  // passes; the other stays empty for QorSidebarGrain::image to settle.
  std::optional<double> strength;
  std::optional<int> passes;
  if (topGrain_) {
    const auto& layer = dark ? topGrain_->pillDark : topGrain_->pillLight;
    strength = layer.alpha;
    passes = static_cast<int>(layer.passes);
  } else if (dark) {
    strength = 36.0 / 255;
  } else {
    passes = 3;
  }
  // The fill colour is resolved under the view's own appearance so that it agrees with the dark
  // flag passed beside it.
  performWithEffectiveAppearance(
      [&] { pillSurface_ = QorSidebarGrain::image(pillFillColor().resolved(), dark, strength, passes, scale); });
  ++pillRefreshes_;
}

void QorSettingsTabBar::viewDidChangeEffectiveAppearance() {
  refreshPillSurface();
  setNeedsDisplay();
}
void QorSettingsTabBar::viewDidChangeBackingProperties() {
  refreshPillSurface();
  setNeedsDisplay();
}
void QorSettingsTabBar::viewDidMoveToWindow() { refreshPillSurface(); }

void QorSettingsTabBar::setFrameSize(platform::Size size) {
  View::setFrameSize(size);
  // The row is centred, so a new width moves every tab; the base call comes first because
  // tabFrames() reads the updated bounds.
  rebuildToolTips();
}

// Registers one rectangle per tab that has a tip, dropping the old ones first so they don't pile
// up. toolTipFrames_ skips tabs without a tip, so its indices don't match items_: with tips on
// tabs 0 and 2, entry 1 belongs to tab 2.
void QorSettingsTabBar::rebuildToolTips() {
  removeAllToolTips();
  toolTipFrames_.clear();
  auto frames = tabFrames();
  for (std::size_t i = 0; i < items_.size() && i < frames.size(); ++i) {
    if (!items_[i].toolTip) continue;
    addToolTipRect(frames[i], [this](platform::Point p) { return toolTipForPoint(p); });
    toolTipFrames_.push_back(frames[i]);
  }
}

std::string QorSettingsTabBar::toolTipForPoint(platform::Point point) const {
  auto frames = tabFrames();
  for (std::size_t i = 0; i < frames.size() && i < items_.size(); ++i) {
    if (frames[i].contains(point)) return items_[i].toolTip.value_or("");
  }
  return "";
}

bool QorSettingsTabBar::canBecomeKeyView() const {
  return platform::displayOptions().fullKeyboardAccess && !isHiddenOrHasHiddenAncestor();
}

void QorSettingsTabBar::keyDown(const platform::Event& event) {
  auto key = event.specialKey();
  // Kept at 0 for an empty bar so the clamps below have a valid range; select() then rejects index
  // 0. At either end the selection stays put instead of wrapping round.
  int last = std::max(0, static_cast<int>(items_.size()) - 1);
  if (key == platform::SpecialKey::leftArrow) {
    showsFocusRing_ = true;
    select(std::clamp(selectedIndex_ - 1, 0, last));
    setNeedsDisplay();
    return;
  }
  if (key == platform::SpecialKey::rightArrow) {
    showsFocusRing_ = true;
    select(std::clamp(selectedIndex_ + 1, 0, last));
    setNeedsDisplay();
    return;
  }
  View::keyDown(event);
}

bool QorSettingsTabBar::becomeFirstResponder() {
  const platform::Event* current = platform::Application::shared().currentEvent();
  // Focus gained by a click shows no ring; focus gained by keyboard, or with no current event,
  // does.
  showsFocusRing_ = !(current && current->isMouseDown());
  noteFocusRingMaskChanged();
  return View::becomeFirstResponder();
}

bool QorSettingsTabBar::resignFirstResponder() {
  showsFocusRing_ = false;
  noteFocusRingMaskChanged();
  return View::resignFirstResponder();
}

Rect QorSettingsTabBar::focusRingMaskBounds() const {
  // An empty rectangle means no ring. The range check also covers an empty bar, where
  // selectedIndex_ is 0 but there is no frame to read.
  if (!showsFocusRing_ || selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(items_.size())) return {};
  auto frames = tabFrames();
  return frames[static_cast<std::size_t>(selectedIndex_)].insetBy(0, pillInset);
}

void QorSettingsTabBar::drawFocusRingMask(platform::GraphicsContext& c) {
  Rect mask = focusRingMaskBounds();
  if (mask.isEmpty()) return;
  c.fill(platform::Path::roundedRect(mask, pillRadius, pillRadius));
}

void QorSettingsTabBar::mouseDown(const platform::Event& event) {
  platform::Point p = convertPointFromView(event.locationInWindow, nullptr);
  auto frames = tabFrames();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].contains(p)) continue;
    // Remembered before select() overwrites it, so that the haptic tick below comes only with a
    // change of tab. Frames span the bar's full height, so clicks above or below the pill count,
    // while those in the gaps do nothing.
    int previous = selectedIndex_;
    select(static_cast<int>(i));
    showsFocusRing_ = false;
    noteFocusRingMaskChanged();
    setNeedsDisplay();
    if (static_cast<int>(i) != previous) {
      haptics_->perform(platform::HapticFeedbackPerformer::Pattern::levelChange,
                        platform::HapticFeedbackPerformer::PerformanceTime::drawCompleted);
    }
    return;
  }
}

std::vector<platform::AccessibilityElement*> QorSettingsTabBar::accessibilityChildren() {
  // Elements are kept while the number of tabs is unchanged, since each holds only its position;
  // the titles, frames and states are refreshed below on every call. The returned pointers stay
  // owned by tabElements_ and die when it is rebuilt.
  if (tabElements_.size() != items_.size()) {
    tabElements_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
      auto element = std::make_unique<TabElement>(static_cast<int>(i));
      element->setAccessibilityRole(platform::AccessibilityRole::radioButton);
      element->setAccessibilityParent(this);
      tabElements_.push_back(std::move(element));
    }
  }
  auto frames = tabFrames();
  std::vector<platform::AccessibilityElement*> out;
  for (std::size_t j = 0; j < tabElements_.size(); ++j) {
    auto& e = *tabElements_[j];
    e.setAccessibilityLabel(items_[j].title);
    e.setAccessibilityFrameInParentSpace(frames[j]);
    e.setAccessibilityValue(static_cast<int>(j) == selectedIndex_);
    e.setAccessibilityHelp(items_[j].toolTip);
    out.push_back(&e);
  }
  return out;
}

// Takes the same path as a click's selection, but without the haptic tick. It reports success even
// if the tab was already selected, and failure only when the parent is not a tab bar.
bool QorSettingsTabBar::TabElement::accessibilityPerformPress() {
  auto* bar = dynamic_cast<QorSettingsTabBar*>(accessibilityParent());
  if (!bar) return false;
  bar->select(index);
  return true;
}

}  // namespace qor
