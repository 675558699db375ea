#pragma once

#include <functional>

#include "platform/ui/View.h"

namespace platform {

// A scroll bar in the overlay style: a slim rounded knob over the content that shows while the
// content scrolls and fades away a moment later. It takes no room and, while faded, no clicks.
// Dragging the knob scrolls with it; a click in the track pages towards the click.
class Scroller final : public View {
 public:
  enum class Orientation { vertical, horizontal };
  // How long the knob stays after a scroll, and how long it then takes to fade.
  static constexpr double lingerSeconds = 1.0;
  static constexpr double fadeSeconds = 0.25;
  // The width of the strip along the edge, and of the knob in it.
  static constexpr double thickness = 15;
  static constexpr double knobThickness = 7;
  static constexpr double minimumKnobLength = 18;

  explicit Scroller(Orientation orientation);

  Orientation orientation() const { return orientation_; }
  // Position of the knob in 0…1 and the share of the document shown (the knob's length).
  double doubleValue() const { return value_; }
  double knobProportion() const { return proportion_; }
  void setValue(double value, double proportion);
  bool isUsable() const { return proportion_ < 1; }

  // Shows the knob now and lets it fade after the linger time.
  void flash();
  // How strongly the knob shows at the current media time (1 shown, 0 gone).
  double knobAlpha() const;

  // Told when a person drags the knob or pages through the track, with the new value.
  std::function<void(double value)> onScroll;
  // Told for a click in the track: +1 pages forward (down, right), −1 back.
  std::function<void(int direction)> onPage;

  Rect knobRect() const;

  View* hitTest(Point pointInSuperview) override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;

  std::string accessibilityRole() const override { return AccessibilityRole::scrollBar; }
  AccessibilityValue accessibilityValue() const override { return value_; }
  bool isAccessibilityElement() const override { return true; }

 private:
  double along(Point p) const;
  double trackLength() const;
  Orientation orientation_;
  double value_ = 0;
  double proportion_ = 1;
  double shownUntil_ = -1;
  bool dragging_ = false;
  double grabOffset_ = 0;
  bool animating_ = false;
};

}  // namespace platform
