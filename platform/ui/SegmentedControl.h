#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

// A row of segments in one rounded bezel. In select-one tracking a click selects the segment
// under it (and sends the action); select-any toggles it; momentary sends the action with the
// segment selected only for as long as it is sent. With the keyboard focus the arrow keys move
// between segments and the space bar selects the one in focus.
class SegmentedControl : public Control {
 public:
  enum class Tracking { selectOne, selectAny, momentary };
  enum class Distribution {
    // Each segment as wide as its label; room left over stays at the end.
    fit,
    // Each segment as wide as its label, the room left over shared out evenly.
    fill,
    // Every segment equally wide.
    fillEqually,
    // Each segment as wide as its label needs, scaled together to fill the control.
    fillProportionally,
  };
  static constexpr double height = 22;

  explicit SegmentedControl(Rect frame = {});
  ~SegmentedControl() override;

  int segmentCount() const { return static_cast<int>(segments_.size()); }
  void setSegmentCount(int count);
  const std::string& labelForSegment(int segment) const;
  void setLabel(std::string label, int segment);
  // A fixed width for the segment; 0 lets the distribution decide.
  void setWidth(double width, int segment);
  bool isEnabledForSegment(int segment) const;
  void setEnabled(bool on, int segment);
  std::optional<std::string> toolTipForSegment(int segment) const;
  void setToolTip(std::optional<std::string> tip, int segment);

  Tracking trackingMode() const { return tracking_; }
  void setTrackingMode(Tracking mode);
  Distribution segmentDistribution() const { return distribution_; }
  void setSegmentDistribution(Distribution distribution);

  // The selected segment (the last selected in select-any), −1 for none.
  int selectedSegment() const;
  // Selects by code, without sending the action; an index outside the segments selects none.
  void setSelectedSegment(int segment);
  bool isSelectedForSegment(int segment) const;
  void setSelected(bool selected, int segment);

  // Where each segment lies in the view's bounds.
  std::vector<Rect> segmentRects() const;
  int segmentAtPoint(Point point) const;
  int focusedSegment() const { return focused_; }

  Size intrinsicContentSize() const override;
  void setFrameSize(Size size) override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;
  void mouseUp(const Event& event) override;
  bool acceptsFirstResponder() const override;
  void keyDown(const Event& event) override;
  Rect focusRingMaskBounds() const override;

  std::string accessibilityRole() const override { return AccessibilityRole::radioGroup; }
  bool isAccessibilityElement() const override { return true; }
  std::vector<AccessibilityElement*> accessibilityChildren() override;

 private:
  struct Segment {
    std::string label;
    double width = 0;
    bool enabled = true;
    bool selected = false;
    std::optional<std::string> toolTip;
  };
  class SegmentElement;
  double naturalWidth(int segment) const;
  void chooseSegment(int segment);
  void refreshToolTips();
  std::vector<Segment> segments_;
  std::vector<std::unique_ptr<SegmentElement>> elements_;
  Tracking tracking_ = Tracking::selectOne;
  Distribution distribution_ = Distribution::fit;
  int lastSelected_ = -1;
  int pressed_ = -1;
  int momentary_ = -1;
  int focused_ = 0;
  Font font_ = Font::system(13);
};

}  // namespace platform
