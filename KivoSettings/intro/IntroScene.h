#pragma once

#include <memory>

#include "core/models/IntroOutline.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

namespace kivo {

class IntroOrb;

// The content of the intro's key window: the orb below, and above it a line drawing of the
// launcher panel whose strokes draw themselves in so that the drawing completes at the drop,
// when the whole of it fades and the real panel takes its place.
class IntroScene final : public platform::View {
 public:
  // `card` is the launcher panel's frame in the window (bottom-left origin).
  IntroScene(IntroOutline outline, platform::Rect card, double start, double drop);

  // Builds the orb and the drawing.
  void install();
  // (Re)builds the drawing's layers and their animations.
  void drawOutline();
  void layout() override;

  // The drawing's timing on the media clock, for a start time.
  struct Timing {
    double offset;                   // when the caret's stroke begins
    std::vector<double> frameBegins;  // when each frame's stroke begins
    double fillBegin;                // when the caret fills
    double fadeBegin;                // when the whole drawing fades
  };
  static Timing timing(const IntroOutline& outline, double base, double drop);
  // The outline's rounded rectangle, starting on the top edge just right of the top-left
  // corner and running clockwise as seen in a flipped canvas.
  static platform::Path roundedRect(platform::Rect rect, double radius);

  IntroOrb* orb() const { return orb_.get(); }
  const platform::LayerRef& canvas() const { return canvas_; }
  platform::Rect card() const { return card_; }

 private:
  IntroOutline outline_;
  platform::Rect card_;
  double start_;
  double drop_;
  std::shared_ptr<IntroOrb> orb_;
  std::shared_ptr<platform::View> outlineView_;
  platform::LayerRef canvas_;
};

}  // namespace kivo
