/*
 * Re-centres the glow after each layout pass, converting the knob's rectangle into the glow's
 * superview coordinates; without a glow or superview it does nothing.
 */
#include "KivoSettings/pages/TemperatureSlider.h"

namespace kivo {

void TemperatureSlider::layout() {
  platform::Slider::layout();
  positionGlow();
}

void TemperatureSlider::positionGlow() {
  GlowView* glow = glow_.get();
  if (!glow || !glow->superview()) return;
  platform::Rect knob = convertRectToView(knobRect(), glow->superview());
  double half = GlowView::diameter / 2;
  glow->setFrame({knob.midX() - half, knob.midY() - half, GlowView::diameter, GlowView::diameter});
}

}  // namespace kivo
