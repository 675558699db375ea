#pragma once

#include "platform/ui/View.h"

namespace platform {

// Shows that work goes on: a bar that fills from its minimum to its maximum value, or a
// spinner of spokes that turns while animating. An indeterminate bar sweeps instead of filling.
// Animation follows the media clock and asks for frames only while it runs.
class ProgressIndicator : public View {
 public:
  enum class Style { bar, spinning };
  enum class ControlSize { regular, small };
  // One turn of the spinner, and one sweep of an indeterminate bar.
  static constexpr double periodSeconds = 1.0;

  explicit ProgressIndicator(Rect frame = {});

  Style style() const { return style_; }
  void setStyle(Style style);
  ControlSize controlSize() const { return size_; }
  void setControlSize(ControlSize size);
  bool isIndeterminate() const { return indeterminate_; }
  void setIndeterminate(bool on);
  double minValue() const { return min_; }
  void setMinValue(double value);
  double maxValue() const { return max_; }
  void setMaxValue(double value);
  double doubleValue() const { return value_; }
  void setDoubleValue(double value);
  // Whether a stopped indicator still shows (a stopped spinner otherwise draws nothing).
  bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
  void setDisplayedWhenStopped(bool on);

  bool isAnimating() const { return animating_; }
  void startAnimation();
  void stopAnimation();

  // The spinner's phase (0…1) or the sweep's position at the current media time.
  double phase() const;

  Size intrinsicContentSize() const override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;

  std::string accessibilityRole() const override;
  AccessibilityValue accessibilityValue() const override;
  bool isAccessibilityElement() const override { return true; }

 private:
  void drawBar(GraphicsContext& context);
  void drawSpinner(GraphicsContext& context);
  Style style_ = Style::bar;
  ControlSize size_ = ControlSize::regular;
  bool indeterminate_ = true;
  double min_ = 0;
  double max_ = 100;
  double value_ = 0;
  bool displayedWhenStopped_ = true;
  bool animating_ = false;
  double startedAt_ = 0;
  // Tells apart a running animation's step from that of an earlier start.
  std::uint64_t generation_ = 0;
};

}  // namespace platform
