#pragma once

#include <memory>

#include "platform/ui/ClipView.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/View.h"

namespace platform {

// A view that shows part of a larger document through its clip view and moves it with the
// wheel, the trackpad, the scrollers and the paging keys. Scrollers are overlays: they lie over
// the content's edge, show while it moves and fade when it rests.
class ScrollView final : public View {
 public:
  explicit ScrollView(Rect frame = {});

  ClipView& contentView() const { return *clip_; }
  View* documentView() const { return clip_->documentView(); }
  void setDocumentView(ViewRef view) { clip_->setDocumentView(std::move(view)); }
  Size contentSize() const { return clip_->frame().size; }
  Rect documentVisibleRect() const { return clip_->documentVisibleRect(); }

  bool hasVerticalScroller() const { return hasVertical_; }
  void setHasVerticalScroller(bool on);
  bool hasHorizontalScroller() const { return hasHorizontal_; }
  void setHasHorizontalScroller(bool on);
  // A scroller hides itself while the document fits.
  bool autohidesScrollers() const { return autohides_; }
  void setAutohidesScrollers(bool on);
  Scroller* verticalScroller() const { return vertical_.get(); }
  Scroller* horizontalScroller() const { return horizontal_.get(); }

  bool drawsBackground() const { return clip_->drawsBackground(); }
  void setDrawsBackground(bool on) { clip_->setDrawsBackground(on); }
  const DynamicColor& backgroundColor() const { return clip_->backgroundColor(); }
  void setBackgroundColor(DynamicColor color) { clip_->setBackgroundColor(std::move(color)); }

  // A wheel notch (a line) moves by this many points when set; unset, a notch moves by the
  // visible length to the power 2/3, as Linux desktops scroll.
  std::optional<double> lineScroll() const { return lineScroll_; }
  void setLineScroll(std::optional<double> points) { lineScroll_ = points; }
  // What a page key keeps of the old page in view.
  double pageOverlap() const { return pageOverlap_; }

  // Brings the scrollers up to date with the clip view after it moved.
  void reflectScrolledClipView();
  void flashScrollers();
  // Scrolls by a page: +1 towards the document's end, −1 towards its start.
  void pageBy(int direction);
  void scrollToBeginningOfDocument();
  void scrollToEndOfDocument();

  void setFrameSize(Size size) override;
  void layout() override;
  void scrollWheel(const Event& event) override;
  void keyDown(const Event& event) override;

  std::string accessibilityRole() const override { return AccessibilityRole::scrollArea; }
  bool isAccessibilityElement() const override { return true; }
  std::vector<AccessibilityElement*> accessibilityChildren() override;

 private:
  void tile();
  // Moves the shown part by points along the document's reading direction (positive: towards
  // its end).
  void scrollAlong(double dx, double dy);
  std::shared_ptr<ClipView> clip_;
  std::shared_ptr<Scroller> vertical_;
  std::shared_ptr<Scroller> horizontal_;
  bool hasVertical_ = false;
  bool hasHorizontal_ = false;
  bool autohides_ = true;
  std::optional<double> lineScroll_;
  double pageOverlap_ = 10;
};

}  // namespace platform
