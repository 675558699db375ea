#pragma once

#include <array>
#include <string_view>

#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

namespace kivo {

// The hand-lettered "just restarted, checking permissions..." that stands in for the page counter
// while a restarted Kivo has not yet answered the permission questions; its three dots appear one
// after another, over and over.
class SetupRestartNote final : public platform::View {
 public:
  static constexpr std::string_view text = "just restarted, checking permissions...";
  static constexpr const char* dotsKey = "setupRestartDots";
  static constexpr double dotCycle = 1.6;

  SetupRestartNote();

  bool isFlipped() const override { return true; }
  void layout() override;
  void viewDidChangeEffectiveAppearance() override { setNeedsLayout(); }
  std::string accessibilityRole() const override { return platform::AccessibilityRole::staticText; }
  std::string accessibilityLabel() const override { return std::string(text); }
  bool isAccessibilityElement() const override { return true; }

  void startDots();
  void stopDots();
  bool isAnimatingDots() const;

  // From the view's top edge down to the text's baseline, and from its left edge to where the
  // text's layout starts.
  double baselineOffset() const { return baselineOffset_; }
  double textOffset() const { return textOffset_; }
  const platform::ShapeLayerRef& textLayer() const { return textLayer_; }
  const std::array<platform::ShapeLayerRef, 3>& dotLayers() const { return dotLayers_; }

 private:
  platform::ShapeLayerRef textLayer_;
  std::array<platform::ShapeLayerRef, 3> dotLayers_;
  double baselineOffset_ = 0;
  double textOffset_ = 0;
};

}  // namespace kivo
