#include "KivoSettings/intro/SetupPressButton.h"

#include "KivoSettings/intro/SetupAnimations.h"
#include "platform/ui/Layer.h"

namespace kivo {

SetupPressButton::SetupPressButton(std::string title) : platform::Button(std::move(title)) {}

void SetupPressButton::animate(bool pressing) {
  auto* layer = this->layer();
  if (!layer) return;
  auto target = pressing ? platform::AffineTransform::scaling(0.95, 0.95) : platform::AffineTransform{};
  auto a = std::make_shared<platform::BasicAnimation>("transform");
  a->fromValue = layer->presentation().transform;
  a->toValue = target;
  a->duration = pressing ? 0.28 : 0.16;
  a->timingFunction = SetupAnimations::settleCurve();
  layer->setTransform(target);
  layer->addAnimation(a, pressKey);
  setNeedsDisplay();
}

void SetupPressButton::mouseDown(const platform::Event& event) {
  pressed_ = animatesPress && isEnabled() && layer();
  if (pressed_) animate(true);
  platform::Button::mouseDown(event);
}

void SetupPressButton::mouseUp(const platform::Event& event) {
  platform::Button::mouseUp(event);
  // The release plays wherever the mouse went up, inside the button or not.
  if (pressed_) animate(false);
  pressed_ = false;
}

}  // namespace kivo
