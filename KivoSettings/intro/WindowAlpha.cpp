/*
 * Window alpha is kept as the opacity of the content view's layer. set and animate share the
 * animation key "alpha", which lets a direct set cancel a running fade.
 */
#include "KivoSettings/intro/WindowAlpha.h"

#include "platform/ui/Layer.h"

namespace kivo::WindowAlpha {

namespace {
// Turns on layer backing at first use. A window without a content view gives null, and set and
// animate then do nothing.
platform::Layer* contentLayer(platform::Window& window) {
  auto* content = window.contentView();
  if (!content) return nullptr;
  if (!content->layer()) content->setWantsLayer(true);
  return content->layer();
}
}  // namespace

// Reads the stored opacity, so during a fade it already gives the target; without a layer it is 1.
double get(const platform::Window& window) {
  auto* content = window.contentView();
  return content && content->layer() ? content->layer()->opacity() : 1;
}

void set(platform::Window& window, double alpha) {
  auto* layer = contentLayer(window);
  if (!layer) return;
  // A running fade would otherwise keep covering the new value on screen.
  layer->removeAnimationForKey("alpha");
  layer->setOpacity(alpha);
  window.setViewsNeedDisplay(true);
}

void animate(platform::Window& window, double alpha, double duration, platform::TimingFunction timing) {
  auto* layer = contentLayer(window);
  if (!layer) return;
  auto a = std::make_shared<platform::BasicAnimation>("opacity");
  // Starts from what is on screen: a fade-in interrupted at 0.4 fades out from 0.4, without a
  // jump.
  a->fromValue = layer->presentation().opacity;
  a->toValue = alpha;
  a->duration = duration;
  a->timingFunction = timing;
  // The stored value takes the target too, or the layer would fall back to the old opacity when
  // the animation ends.
  layer->setOpacity(alpha);
  layer->addAnimation(a, "alpha");
  window.setViewsNeedDisplay(true);
}

}  // namespace kivo::WindowAlpha
