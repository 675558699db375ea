/*
 * Draws the snap target as a rounded field in a borderless window that is built when first needed
 * and then reused. show converts the engine's frame through OwnWindows, resizes the window and its
 * content view, and brings the window forward; no frame just orders it out. The view's layout
 * passes the new size to a sublayer, whose onDraw callback paints the fill and outline.
 */
#include "Kivo/windows/SnapOverlay.h"

#include "Kivo/windows/OwnWindows.h"
#include "Kivo/windows/WindowColors.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "window-engine/Log.h"

namespace kivo {

namespace {

// The field: a rounded rectangle whose 2-point outline lies wholly inside the window.
class SnapOverlayView final : public platform::View {
 public:
  SnapOverlayView() {
    setWantsLayer(true);
    shape_ = platform::Layer::make();
    shape_->onDraw = [this](platform::GraphicsContext& context) { drawShape(context); };
    layer()->addSublayer(shape_);
  }

  void layout() override {
    // Layer changes animate by default; with actions disabled the field takes its new frame at
    // once instead of trailing behind the window.
    platform::Transaction::begin();
    platform::Transaction::setDisableActions(true);
    shape_->setFrame(bounds());
    shape_->setNeedsDisplay();
    platform::Transaction::commit();
    View::layout();
  }

 private:
  void drawShape(platform::GraphicsContext& context) {
    // The colours are resolved at each drawing, so a redraw picks up the appearance in force then.
    auto appearance = effectiveAppearance();
    // Half of the stroke's width falls outside the path, so an inset of 1 keeps the outline within
    // the bounds.
    auto path = platform::Path::roundedRect(shape_->bounds().insetBy(1, 1), 10, platform::CornerCurve::circular);
    context.setFillColor(WindowColors::snapFieldFill().resolved(*appearance));
    context.fill(path);
    context.setStrokeColor(WindowColors::snapFieldBorder().resolved(*appearance));
    context.setLineWidth(2);
    context.stroke(path);
  }

  platform::LayerRef shape_;
};

}  // namespace

SnapOverlay::SnapOverlay() = default;
SnapOverlay::~SnapOverlay() = default;

void SnapOverlay::show(const std::optional<platform::Rect>& frame) {
  if (!frame) {
    if (window_) window_->orderOut();
    return;
  }
  auto converted = OwnWindows::appKitRectFromTopLeft(*frame);
  // Without a top edge to flip about, a field already shown stays where it was.
  if (!converted) return;  // no screens
  if (!window_) {
    window_ = std::make_unique<platform::Window>(platform::Rect{}, platform::WindowStyle::borderless);
    window_->setTitle("Kivo");
    window_->setOpaque(false);
    window_->setHasShadow(false);
    window_->setIgnoresMouseEvents(true);
    window_->setLevel(platform::WindowLevel::floating);
    window_->setCollectionBehavior(platform::WindowCollection::canJoinAllSpaces | platform::WindowCollection::stationary |
                                   platform::WindowCollection::ignoresCycle);
    window_->setReleasedWhenClosed(false);
    window_->setContentView(std::make_shared<SnapOverlayView>());
  }
  window_->setFrame(*converted, true);
  window_->contentView()->setFrame({{0, 0}, converted->size});
  window_->orderFront();
  vrel::Log::write([&] {
    auto screens = platform::Screen::screens();
    platform::Rect first = screens.empty() ? platform::Rect{} : screens.front().frame;
    return "felt: tegnet paa " + vrel::Log::rect(*converted) + ", skaerm=" + vrel::Log::rect(first);
  });
}

}  // namespace kivo
