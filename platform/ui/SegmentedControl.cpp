/*
 * Lays out, draws and tracks a row of segments. The geometry comes from segmentRects(), which
 * drawing, hit testing, tool tips, the focus ring and the accessibility frames all ask, so they
 * agree on where a segment lies. Mouse, space bar and accessibility presses meet in
 * chooseSegment(), which changes the selection as the tracking mode says and sends the action; the
 * setters change the same state silently. The selection lives in a flag per segment, with
 * lastSelected_ naming the latest one and momentary_ standing in for the flag while a momentary
 * action runs.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ControlKeys.h"
#include "platform/ui/DynamicColor.h"

namespace platform {

namespace {
// Space on each side of a measured label, so a text 30.2 wide gives a segment of 31 + 20 = 51.
constexpr double labelPadding = 10;
// labelForSegment() returns a reference, so an index out of range needs a string that outlives the
// call.
const std::string emptyLabel;
}  // namespace

// One segment as the accessibility tree sees it: a radio button that a press selects.
class SegmentedControl::SegmentElement final : public AccessibilityElement {
 public:
  // The control owns its elements, so the reference stays valid for as long as the element exists.
  // The index is fixed; setSegmentCount() builds new elements rather than renumbering these.
  SegmentElement(SegmentedControl& control, int index) : control_(control), index_(index) {
    setAccessibilityParent(&control);
  }
  bool isAccessibilityElement() const override { return true; }
  std::string accessibilityRole() const override { return AccessibilityRole::radioButton; }
  std::string accessibilityLabel() const override { return control_.labelForSegment(index_); }
  AccessibilityValue accessibilityValue() const override { return control_.isSelectedForSegment(index_); }
  bool isAccessibilitySelected() const override { return control_.isSelectedForSegment(index_); }
  std::optional<std::string> accessibilityHelp() const override { return control_.toolTipForSegment(index_); }
  Rect accessibilityFrameInParentSpace() const override {
    auto rects = control_.segmentRects();
    if (static_cast<std::size_t>(index_) >= rects.size()) return {};
    return control_.convertRectToView(rects[static_cast<std::size_t>(index_)], nullptr);
  }
  // Takes the same path as a click, so the action is sent too. The control's own enabled state has
  // to be checked here because chooseSegment() looks only at the segment's.
  bool accessibilityPerformPress() override {
    if (!control_.isEnabled() || !control_.isEnabledForSegment(index_)) return false;
    control_.chooseSegment(index_);
    return true;
  }

 private:
  SegmentedControl& control_;
  int index_;
};

SegmentedControl::SegmentedControl(Rect frame) : Control(frame) {}

// Defined here, where SegmentElement is a complete type; the header only declares it, and the
// unique_ptrs in elements_ need the full type to delete it.
SegmentedControl::~SegmentedControl() = default;

// Segments that remain keep their label, width and state, and added ones start with the defaults
// of Segment. A negative count is taken as 0. The accessibility elements are all replaced, so
// pointers obtained earlier from accessibilityChildren() are no longer valid afterwards.
void SegmentedControl::setSegmentCount(int count) {
  count = std::max(0, count);
  segments_.resize(static_cast<std::size_t>(count));
  elements_.clear();
  for (int i = 0; i < count; ++i) elements_.push_back(std::make_unique<SegmentElement>(*this, i));
  if (lastSelected_ >= count) lastSelected_ = -1;
  // The inner max keeps the upper bound at 0 when there are no segments; std::clamp must not be
  // given an upper bound below the lower one.
  focused_ = std::clamp(focused_, 0, std::max(0, count - 1));
  invalidateIntrinsicContentSize();
  refreshToolTips();
  setNeedsDisplay();
}

const std::string& SegmentedControl::labelForSegment(int segment) const {
  if (segment < 0 || segment >= segmentCount()) return emptyLabel;
  return segments_[static_cast<std::size_t>(segment)].label;
}

void SegmentedControl::setLabel(std::string label, int segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  segments_[static_cast<std::size_t>(segment)].label = std::move(label);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void SegmentedControl::setWidth(double width, int segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  segments_[static_cast<std::size_t>(segment)].width = std::max(0.0, width);
  invalidateIntrinsicContentSize();
  refreshToolTips();
  setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegment(int segment) const {
  return segment >= 0 && segment < segmentCount() && segments_[static_cast<std::size_t>(segment)].enabled;
}

void SegmentedControl::setEnabled(bool on, int segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  segments_[static_cast<std::size_t>(segment)].enabled = on;
  setNeedsDisplay();
}

std::optional<std::string> SegmentedControl::toolTipForSegment(int segment) const {
  if (segment < 0 || segment >= segmentCount()) return std::nullopt;
  return segments_[static_cast<std::size_t>(segment)].toolTip;
}

void SegmentedControl::setToolTip(std::optional<std::string> tip, int segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  segments_[static_cast<std::size_t>(segment)].toolTip = std::move(tip);
  refreshToolTips();
}

// Registers the tip areas afresh from the current layout. The rectangles are computed once, here,
// so a change that moves segments has to be followed by another call, as setWidth(),
// setSegmentDistribution() and setFrameSize() do.
void SegmentedControl::refreshToolTips() {
  removeAllToolTips();
  auto rects = segmentRects();
  for (int i = 0; i < segmentCount(); ++i) {
    if (!segments_[static_cast<std::size_t>(i)].toolTip) continue;
    // The closure holds the index, not the text, and looks the tip up when it is asked for.
    addToolTipRect(rects[static_cast<std::size_t>(i)], [this, i](Point) { return toolTipForSegment(i).value_or(""); });
  }
}

void SegmentedControl::setTrackingMode(Tracking mode) {
  tracking_ = mode;
  if (mode == Tracking::selectOne) {
    // Read before the loop overwrites the flags it depends on. If 0 and 2 are selected and 2 was
    // the last, only 2 stays; with none selected the result is −1, which matches no index.
    int keep = selectedSegment();
    for (int i = 0; i < segmentCount(); ++i) segments_[static_cast<std::size_t>(i)].selected = i == keep;
  } else if (mode == Tracking::momentary) {
    for (auto& s : segments_) s.selected = false;
    lastSelected_ = -1;
  }
  setNeedsDisplay();
}

void SegmentedControl::setSegmentDistribution(Distribution distribution) {
  distribution_ = distribution;
  refreshToolTips();
  setNeedsDisplay();
}

// A running momentary action comes first, then the latest selection, then the lowest selected
// index. In select-any, selecting 0 and 2 and then deselecting 2 resets lastSelected_ to −1, and
// the scan finds 0.
int SegmentedControl::selectedSegment() const {
  if (momentary_ >= 0) return momentary_;
  if (lastSelected_ >= 0 && isSelectedForSegment(lastSelected_)) return lastSelected_;
  for (int i = 0; i < segmentCount(); ++i) {
    if (segments_[static_cast<std::size_t>(i)].selected) return i;
  }
  return -1;
}

// In select-any a valid index is added to the selection instead of replacing it, and in momentary
// tracking it has no effect, since setSelected() returns early there.
void SegmentedControl::setSelectedSegment(int segment) {
  if (segment < 0 || segment >= segmentCount()) {
    for (auto& s : segments_) s.selected = false;
    lastSelected_ = -1;
    setNeedsDisplay();
    return;
  }
  setSelected(true, segment);
}

bool SegmentedControl::isSelectedForSegment(int segment) const {
  // Without the test for segment >= 0, asking about −1 would match the idle value of momentary_.
  if (segment == momentary_ && segment >= 0) return true;
  return segment >= 0 && segment < segmentCount() && segments_[static_cast<std::size_t>(segment)].selected;
}

// Selecting also moves the keyboard focus to the segment. Deselecting works in select-one tracking
// as well and leaves nothing selected there.
void SegmentedControl::setSelected(bool selected, int segment) {
  if (segment < 0 || segment >= segmentCount() || tracking_ == Tracking::momentary) return;
  if (selected && tracking_ == Tracking::selectOne) {
    for (auto& s : segments_) s.selected = false;
  }
  segments_[static_cast<std::size_t>(segment)].selected = selected;
  if (selected) {
    lastSelected_ = segment;
    focused_ = segment;
  } else if (lastSelected_ == segment) {
    lastSelected_ = -1;
  }
  setNeedsDisplay();
}

// A fixed width wins over the label. An empty label is measured as a space so that it has a text
// width like the others. The index is not checked, so callers must pass a valid one.
double SegmentedControl::naturalWidth(int segment) const {
  const auto& s = segments_[static_cast<std::size_t>(segment)];
  if (s.width > 0) return s.width;
  double text = TextLayout::measure(AttributedString(s.label.empty() ? " " : s.label, TextAttributes{font_, Color::black(), 0})).width;
  return std::ceil(text) + 2 * labelPadding;
}

// Places the segments side by side from the left edge, with no gaps, each of the fixed height and
// centred vertically: in bounds 30 high starting at 0, y is 15 − 11 = 4. The result has one
// rectangle per segment, in index order, which callers rely on when they index into it.
std::vector<Rect> SegmentedControl::segmentRects() const {
  std::vector<Rect> rects;
  int n = segmentCount();
  if (n == 0) return rects;
  Rect b = bounds();
  double y = b.midY() - height / 2;
  std::vector<double> widths(static_cast<std::size_t>(n));
  double natural = 0;
  for (int i = 0; i < n; ++i) natural += widths[static_cast<std::size_t>(i)] = naturalWidth(i);
  double room = b.width();
  switch (distribution_) {
    case Distribution::fit: break;
    // Only segments without a fixed width share the difference. Natural widths 50 and 70 in a room
    // of 200 leave 80, giving 90 and 110; if the first is fixed at 50, the second takes it all and
    // becomes 150. When the room is too small the difference is negative and they shrink.
    case Distribution::fill: {
      int flexible = 0;
      for (const auto& s : segments_) flexible += s.width > 0 ? 0 : 1;
      double extra = room - natural;
      if (flexible > 0) {
        for (int i = 0; i < n; ++i) {
          if (segments_[static_cast<std::size_t>(i)].width <= 0) widths[static_cast<std::size_t>(i)] += extra / flexible;
        }
      }
      break;
    }
    // Fixed widths are ignored here.
    case Distribution::fillEqually:
      for (auto& w : widths) w = room / n;
      break;
    // Fixed widths are scaled along with the rest: 50 and 70 in a room of 240 become 100 and 140.
    case Distribution::fillProportionally:
      if (natural > 0) {
        for (auto& w : widths) w = w * room / natural;
      }
      break;
  }
  double x = b.minX();
  for (double w : widths) {
    // Shrinking under fill can push a narrow segment below zero: 30 and 90 in a room of 20 become
    // −20 and 40. The first is then laid out with width 0, so the row may end up wider than the
    // control.
    w = std::max(0.0, w);
    rects.push_back({x, y, w, height});
    x += w;
  }
  return rects;
}

int SegmentedControl::segmentAtPoint(Point point) const {
  auto rects = segmentRects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].contains(point)) return static_cast<int>(i);
  }
  return -1;
}

void SegmentedControl::setFrameSize(Size size) {
  View::setFrameSize(size);
  refreshToolTips();
}

Size SegmentedControl::intrinsicContentSize() const {
  double width = 0;
  for (int i = 0; i < segmentCount(); ++i) width += naturalWidth(i);
  return {width, height};
}

void SegmentedControl::draw(GraphicsContext& c, const Rect&) {
  auto rects = segmentRects();
  if (rects.empty()) return;
  bool dark = Appearance::currentDrawing()->isDark();
  // The segments adjoin, so the first and last together span the row. Under fit the bezel
  // therefore ends with the last segment, not at the edge of the bounds.
  Rect whole = rects.front().unionWith(rects.back());
  c.save();
  if (!isEnabled()) c.setAlpha(0.45);
  c.setFillColor(dark ? Color::white(1, 0.1) : Color::white(0, 0.06));
  c.fill(Path::roundedRect(whole, 6, CornerCurve::continuous));
  for (std::size_t i = 0; i < rects.size(); ++i) {
    int index = static_cast<int>(i);
    bool selected = isSelectedForSegment(index);
    Rect r = rects[i];
    if (selected) {
      // Saved and restored around the knob so that its shadow does not carry over to the labels
      // and dividers.
      c.save();
      c.setShadow(Shadow{{0, -0.5}, 2, Color::sRGB(0, 0, 0, 0.2)});
      c.setFillColor(dark ? Color::white(1, 0.28) : Color::white(1));
      c.fill(Path::roundedRect(r.insetBy(2, 2), 4.5, CornerCurve::continuous));
      c.restore();
    } else if (i + 1 < rects.size() && !isSelectedForSegment(index + 1)) {
      // A divider between two segments that are both unselected.
      c.setFillColor(dark ? Color::white(1, 0.15) : Color::white(0, 0.12));
      // One unit wide and centred on the shared edge, stopping 5 short of top and bottom, so 12
      // high in a segment of 22.
      c.fillRect({r.maxX() - 0.5, r.minY() + 5, 1, r.height() - 10});
    }
    bool enabled = isEnabledForSegment(index);
    Color text = enabled ? DynamicColor::label().resolved() : DynamicColor::tertiaryLabel().resolved();
    TextLayoutOptions options;
    // The 8 is 4 on each side and has to match the x offset of 4 used when the layout is drawn, or
    // the label would sit off centre.
    options.width = std::max(0.0, r.width() - 8);
    options.alignment = TextAlignment::center;
    options.truncation = TextTruncation::tail;
    TextLayout layout(AttributedString(segments_[i].label, TextAttributes{font_, text, 0}), options);
    double y = r.minY() + (r.height() - layout.size().height) / 2;
    layout.draw(c, {r.minX() + 4, y});
  }
  c.restore();
}

// Applies a person's choice and sends the action, even when select-one tracking finds the segment
// already selected. Momentary tracking goes through momentary_ because setSelected() refuses to
// set flags in that mode; isSelectedForSegment() and selectedSegment() report it until the action
// returns.
void SegmentedControl::chooseSegment(int segment) {
  if (segment < 0 || segment >= segmentCount() || !isEnabledForSegment(segment)) return;
  focused_ = segment;
  switch (tracking_) {
    case Tracking::selectOne: setSelected(true, segment); break;
    case Tracking::selectAny: setSelected(!isSelectedForSegment(segment), segment); break;
    case Tracking::momentary: {
      // The segment counts as selected while its action runs.
      momentary_ = segment;
      sendAction();
      momentary_ = -1;
      setNeedsDisplay();
      return;
    }
  }
  sendAction();
}

// Only notes where the press began; −1 stands for a press outside the segments, which mouseUp()
// then ignores.
void SegmentedControl::mouseDown(const Event& event) {
  if (!isEnabled()) return;
  pressed_ = segmentAtPoint(convertPointFromView(event.locationInWindow, nullptr));
}

void SegmentedControl::mouseUp(const Event& event) {
  int pressed = pressed_;
  pressed_ = -1;
  if (pressed < 0) return;
  // The segment is chosen when the press ends over the segment it began on.
  if (segmentAtPoint(convertPointFromView(event.locationInWindow, nullptr)) == pressed) chooseSegment(pressed);
}

bool SegmentedControl::acceptsFirstResponder() const { return isEnabled() && displayOptions().fullKeyboardAccess; }

// The arrows move the focus alone, stop at the ends and leave the selection as it is. They can
// land on a disabled segment, where space does nothing because chooseSegment() turns it down.
void SegmentedControl::keyDown(const Event& event) {
  switch (ControlKeys::of(event)) {
    case ControlKeys::Key::left:
      focused_ = std::max(0, focused_ - 1);
      noteFocusRingMaskChanged();
      setNeedsDisplay();
      return;
    case ControlKeys::Key::right:
      focused_ = std::min(segmentCount() - 1, focused_ + 1);
      noteFocusRingMaskChanged();
      setNeedsDisplay();
      return;
    case ControlKeys::Key::space: chooseSegment(focused_); return;
    default: Control::keyDown(event); return;
  }
}

Rect SegmentedControl::focusRingMaskBounds() const {
  auto rects = segmentRects();
  if (focused_ < 0 || static_cast<std::size_t>(focused_) >= rects.size()) return {};
  return rects[static_cast<std::size_t>(focused_)].insetBy(2, 2);
}

// The pointers are borrowed; the control keeps ownership through elements_.
std::vector<AccessibilityElement*> SegmentedControl::accessibilityChildren() {
  std::vector<AccessibilityElement*> out;
  for (auto& e : elements_) out.push_back(e.get());
  return out;
}

}  // namespace platform
