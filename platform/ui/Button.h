#pragma once

#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/SymbolImage.h"
#include "platform/ui/Control.h"
#include "platform/ui/DynamicColor.h"

namespace platform {

// A push button: a rounded bezel with a title, a named symbol or both, pressed by a click, by
// its key equivalent (Return for the default button) or through accessibility. A borderless
// button is as large as what it shows: its title or symbol, without the bezel's padding.
class Button : public Control {
 public:
  static constexpr double height = 22;
  // Between a symbol and the title after it.
  static constexpr double symbolGap = 4;

  explicit Button(std::string title = {});

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string key) { keyEquivalent_ = std::move(key); }
  std::uint64_t keyEquivalentModifierMask() const { return keyModifiers_; }
  void setKeyEquivalentModifierMask(std::uint64_t mask) { keyModifiers_ = mask; }
  bool isHighlighted() const { return highlighted_; }
  // A destructive button (one that deletes or resets) shows its title in red.
  bool hasDestructiveAction() const { return destructive_; }
  void setHasDestructiveAction(bool on);
  // The default button (Return is its key equivalent) is filled with the accent colour.
  bool isDefaultButton() const { return keyEquivalent_ == "\r"; }
  // A borderless button draws only its title and symbol (image-like badges in lists).
  bool isBordered() const { return bordered_; }
  void setBordered(bool on);
  // A named symbol shown before the title (alone when the title is empty), drawn afresh in the
  // title's colour; false (and no symbol) for a name we do not draw.
  bool setSymbol(std::string_view name, double pointSize = 13, FontWeight weight = FontWeight::regular);
  const std::string& symbolName() const { return symbol_.name(); }
  // The title's and symbol's colour while enabled; none: the usual label colour.
  const std::optional<DynamicColor>& contentTintColor() const { return tint_; }
  void setContentTintColor(std::optional<DynamicColor> color);
  // A bezel colour of its own fills the button with it, as the default button's accent does.
  const std::optional<DynamicColor>& bezelColor() const { return bezelColor_; }
  void setBezelColor(std::optional<DynamicColor> color);

  void performClick();

  Size intrinsicContentSize() const override;
  Size fittingSize() const override;
  std::optional<double> firstBaselineOffsetFromTop() const override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;
  bool performKeyEquivalent(const Event& event) override;
  bool acceptsFirstResponder() const override;
  void keyDown(const Event& event) override;

  std::string accessibilityRole() const override { return AccessibilityRole::button; }
  // A label given to the button wins over its title (buttons that show only a symbol).
  std::string accessibilityLabel() const override;
  bool isAccessibilityElement() const override { return true; }
  bool accessibilityPerformPress() override;

 private:
  // What the button shows inside its bezel, and the symbol's size (zero without one).
  Size contentSize() const;
  Size symbolSize() const;
  std::string title_;
  NamedSymbol symbol_;
  std::string keyEquivalent_;
  std::uint64_t keyModifiers_ = 0;
  bool highlighted_ = false;
  bool destructive_ = false;
  Font font_ = Font::system(13);
  std::optional<DynamicColor> bezelColor_;
  std::optional<DynamicColor> tint_;
  bool bordered_ = true;
};

}  // namespace platform
