#pragma once

#include "KivoSettings/pages/GlowView.h"
#include "platform/ui/Slider.h"

namespace kivo {

// The night light's temperature slider: the platform's slider with a glow kept over its knob.
// The glow lies in the slider's container, added before it, so that it shows behind the knob.
class TemperatureSlider final : public platform::Slider {
 public:
  GlowView* glow() const { return glow_.get(); }
  void setGlow(GlowView* glow) { glow_ = glow; }

  void layout() override;
  // Centres the glow on the knob; the page calls it after every change of the value.
  void positionGlow();

 private:
  platform::WeakHandle<GlowView> glow_;
};

}  // namespace kivo
