#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/DynamicColor.h"
#include "platform/ui/View.h"

namespace platform {

// The window onto a scroll view's document: the document view is its one subview, placed at
// (0, 0), and the clip view's bounds origin is the point of the document shown at its corner.
// It shares the document's flippedness, so that a flipped document's top is the point (0, 0).
class ClipView final : public View {
 public:
  ClipView();

  View* documentView() const { return document_.get(); }
  void setDocumentView(ViewRef view);

  bool isFlipped() const override;

  // The document's frame, and the part of it the clip view shows, in the document's coordinates.
  Rect documentRect() const;
  Rect documentVisibleRect() const;
  // Moves the bounds origin to `point`, kept inside the document (a document smaller than the
  // clip view stays at its origin); observers hear of every move.
  void scrollToPoint(Point point);
  Point constrainScrollPoint(Point point) const;

  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool on);
  const DynamicColor& backgroundColor() const { return background_; }
  void setBackgroundColor(DynamicColor color);

  // Told after the shown part of the document moved or changed size.
  using ObserverToken = std::uint64_t;
  ObserverToken observeBounds(std::function<void()> observer);
  void removeBoundsObserver(ObserverToken token);

  void setFrameSize(Size size) override;
  void layout() override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void subviewFrameSizeDidChange(View& view) override;

 private:
  void constrain();
  void notify();
  ViewRef document_;
  bool drawsBackground_ = true;
  DynamicColor background_ = DynamicColor::controlBackground();
  struct Observer {
    ObserverToken token;
    std::function<void()> fn;
  };
  std::vector<Observer> observers_;
  ObserverToken nextToken_ = 1;
};

// The part of `view` that no clip view above it cuts away, in its own coordinates (empty when
// nothing of it shows).
Rect visibleRectOf(const View& view);
// The nearest clip view above `view`, if any.
ClipView* enclosingClipView(const View& view);
// Scrolls the nearest clip view above `view` just far enough to show `rect` (in the view's
// coordinates); true when it moved.
bool scrollRectToVisible(View& view, Rect rect);

}  // namespace platform
