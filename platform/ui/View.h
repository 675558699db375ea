#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AccessibilityElement.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace platform {

class GraphicsContext;
class Layer;
class LayoutConstraint;
class TrackingArea;
class Window;
class View;
class ViewController;

using ViewRef = std::shared_ptr<View>;

// Which edges of a view follow its superview's size when the superview is resized and the view
// is placed by frame.
namespace Autoresizing {
inline constexpr unsigned none = 0;
inline constexpr unsigned minXMargin = 1;
inline constexpr unsigned widthSizable = 2;
inline constexpr unsigned maxXMargin = 4;
inline constexpr unsigned minYMargin = 8;
inline constexpr unsigned heightSizable = 16;
inline constexpr unsigned maxYMargin = 32;
}  // namespace Autoresizing

// A rectangle of a window that draws itself and takes events. Frames are in the superview's
// coordinates, bounds in the view's own; y grows upwards unless the view is flipped.
//
// Subclasses override the small virtual hooks (draw, layout, the responder's event methods,
// the did-change notifications) and call the base where the platform would.
class View : public Responder, public AccessibilityElement, public std::enable_shared_from_this<View> {
 public:
  static constexpr double noIntrinsicMetric = -1;

  explicit View(Rect frame = {});
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Geometry.
  Rect frame() const { return frame_; }
  void setFrame(Rect frame);
  void setFrameOrigin(Point origin);
  virtual void setFrameSize(Size size);
  Rect bounds() const { return bounds_; }
  void setBoundsOrigin(Point origin);
  virtual bool isFlipped() const { return false; }

  // The tree.
  View* superview() const { return superview_; }
  const std::vector<ViewRef>& subviews() const { return subviews_; }
  void addSubview(ViewRef view);
  void insertSubview(ViewRef view, std::size_t index);
  void removeFromSuperview();
  bool isDescendantOf(const View* view) const;
  Window* window() const { return window_; }

  // Coordinates: `view` null means the window's coordinates.
  Point convertPointToView(Point point, const View* view) const;
  Point convertPointFromView(Point point, const View* view) const;
  Rect convertRectToView(Rect rect, const View* view) const;
  Rect convertRectFromView(Rect rect, const View* view) const;

  // The deepest visible view under a point given in the superview's coordinates.
  virtual View* hitTest(Point pointInSuperview);

  // Display.
  bool needsDisplay() const { return needsDisplay_; }
  void setNeedsDisplay(bool needs = true);
  // Only a part of the view (in its own coordinates) is drawn again: the view's other drawing
  // stands, and so does what its layer draws round the edges (a border) outside that part.
  void setNeedsDisplayInRect(Rect rect);
  // What the view's drawing can cover, in window points: its bounds, plus its focus ring and
  // its layer's shadow.
  Rect visualRectInWindow() const;
  // For a view whose drawing keeps to its bounds' origin while its height changes (nothing in it
  // is placed from the far edge or sized by the height): a change of height draws again only
  // the stretch gained or lost, `edge` points before it across the view (a border along that
  // edge) and `corners` points before it at either end (rounded corners), not the whole view. A
  // change of width, or a view that does not keep its origin where it is in its superview, is
  // still drawn whole.
  struct HeightChangeRedraw {
    double edge = 0;
    double corners = 0;
  };
  void setHeightChangeRedraw(std::optional<HeightChangeRedraw> redraw) { heightChangeRedraw_ = redraw; }
  const std::optional<HeightChangeRedraw>& heightChangeRedraw() const { return heightChangeRedraw_; }
  // Draws the view's own content into its bounds; the context is set up in the view's
  // coordinates (flipped or not) and clipped to the bounds.
  virtual void draw(GraphicsContext& context, const Rect& dirtyRect);

  // Layer backing: a layer-backed view has a layer whose background, border, corners,
  // opacity and shadow are drawn around the view's own content.
  bool wantsLayer() const { return layer_ != nullptr; }
  void setWantsLayer(bool wants);
  Layer* layer() const { return layer_.get(); }

  // Layout.
  bool needsLayout() const { return needsLayout_; }
  void setNeedsLayout(bool needs = true);
  void layoutSubtreeIfNeeded();
  // Places the subviews. The default resolves the active constraints of the subviews and
  // leaves views that take part in none where they are.
  virtual void layout();
  virtual Size intrinsicContentSize() const { return {noIntrinsicMetric, noIntrinsicMetric}; }
  void invalidateIntrinsicContentSize();
  // The smallest size that satisfies the view's constraints and content.
  virtual Size fittingSize() const;
  // Distance of the first line of text from the top, for baseline alignment; none for views
  // without text.
  virtual std::optional<double> firstBaselineOffsetFromTop() const { return std::nullopt; }
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool on) { translatesMask_ = on; }
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  // Constraints that involve this view and are active.
  std::vector<std::shared_ptr<LayoutConstraint>> constraints() const;

  // State.
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  // Whether drawing of the view and its subviews stays inside its bounds (a clip view's does).
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool on) { clipsToBounds_ = on; }
  bool isHiddenOrHasHiddenAncestor() const;
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  const std::optional<std::string>& toolTip() const { return toolTip_; }
  void setToolTip(std::optional<std::string> toolTip) { toolTip_ = std::move(toolTip); }

  // Tool-tip rectangles in bounds coordinates; the provider answers the text for a point.
  using ToolTipProvider = std::function<std::string(Point)>;
  int addToolTipRect(Rect rect, ToolTipProvider provider);
  void removeAllToolTips();
  std::vector<Rect> toolTipRects() const;
  // The tool tip a person would see with the pointer resting at a point in bounds coordinates.
  std::optional<std::string> toolTipAt(Point point) const;

  // Areas of the view whose hover its owner hears of (see TrackingArea).
  void addTrackingArea(std::shared_ptr<TrackingArea> area);
  void removeTrackingArea(const TrackingArea* area);
  const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return trackingAreas_; }

  // Appearance: a view's own, else its superview's, else its window's, else the application's.
  AppearanceRef appearance() const { return appearance_; }
  void setAppearance(AppearanceRef appearance);
  AppearanceRef effectiveAppearance() const;
  // Runs `work` with the effective appearance as the drawing appearance.
  void performWithEffectiveAppearance(const std::function<void()>& work) const;
  double backingScaleFactor() const;

  // Keyboard focus.
  virtual bool canBecomeKeyView() const;
  enum class FocusRingType { automatic, none, exterior };
  FocusRingType focusRingType() const { return focusRingType_; }
  void setFocusRingType(FocusRingType type) { focusRingType_ = type; }
  virtual Rect focusRingMaskBounds() const { return {}; }
  virtual void drawFocusRingMask(GraphicsContext&) {}
  void noteFocusRingMaskChanged() { ++focusRingChanges_; }
  int focusRingMaskChanges() const { return focusRingChanges_; }
  bool isFirstResponder() const;

  // Hooks, called after the change.
  virtual void viewWillMoveToWindow(Window*) {}
  virtual void viewDidMoveToWindow() {}
  virtual void viewDidMoveToSuperview() {}
  virtual void viewDidChangeEffectiveAppearance() {}
  virtual void viewDidChangeBackingProperties() {}
  virtual void resizeSubviewsWithOldSize(Size oldSize);
  // Told after a subview's frame size changed (a clip view keeps its scroll position in range).
  virtual void subviewFrameSizeDidChange(View&) {}

  // Responder chain: a view's next responder is its view controller's, else its superview.
  Responder* nextResponder() const override;
  void setOwningResponder(Responder* responder) { owningResponder_ = responder; }
  Responder* owningResponder() const { return owningResponder_.get(); }
  // The controller whose view this is; told after each layout of the view.
  ViewController* viewController() const { return controller_.get(); }
  void setViewController(ViewController* controller);

  // Accessibility: frames are the view's frame in window coordinates.
  Rect accessibilityFrameInParentSpace() const override;
  AccessibilityElement* accessibilityParent() const override;
  std::vector<AccessibilityElement*> accessibilityChildren() override;

  // Tells the subtree the application or window appearance changed (or the backing scale).
  void propagateAppearanceChange();
  void propagateBackingChange();

 protected:
  void setWindowRecursively(Window* window);
  // Marks what a change of size from `old` draws again.
  void displayResize(Size old);
  friend class Window;

 private:
  Rect frame_;
  Rect bounds_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  std::vector<ViewRef> subviews_;
  std::shared_ptr<Layer> layer_;
  bool needsDisplay_ = true;
  bool needsLayout_ = true;
  bool hidden_ = false;
  bool clipsToBounds_ = false;
  bool translatesMask_ = true;
  unsigned autoresizingMask_ = Autoresizing::none;
  std::string identifier_;
  std::optional<std::string> toolTip_;
  struct ToolTipArea {
    int tag;
    Rect rect;
    ToolTipProvider provider;
  };
  std::vector<ToolTipArea> toolTipAreas_;
  std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
  int nextToolTipTag_ = 1;
  AppearanceRef appearance_;
  FocusRingType focusRingType_ = FocusRingType::automatic;
  int focusRingChanges_ = 0;
  std::optional<HeightChangeRedraw> heightChangeRedraw_;
  WeakHandle<Responder> owningResponder_;
  WeakHandle<ViewController> controller_;
  // The active constraints this view's layout resolves.
  std::vector<std::shared_ptr<LayoutConstraint>> installed_;
  friend class LayoutConstraint;
};

}  // namespace platform
