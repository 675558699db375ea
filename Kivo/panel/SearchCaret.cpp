#include "Kivo/panel/SearchCaret.h"

#include <chrono>
#include <limits>

#include "shared/PanelColors.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"

namespace kivo {

SearchCaret::SearchCaret() {
  setIdentifier("caret");
  setWantsLayer(true);
}

SearchCaret::~SearchCaret() {
  *alive_ = false;
  pendingBlink_.cancel();
}

std::shared_ptr<platform::SpringAnimation> SearchCaret::spring(std::string keyPath, double from, double to) {
  auto animation = std::make_shared<platform::SpringAnimation>(std::move(keyPath));
  animation->mass = 1;
  animation->stiffness = 503.5512449535385;
  animation->damping = 31.415926535897924;
  animation->fromValue = from;
  animation->toValue = to;
  animation->duration = animation->settlingDuration();
  return animation;
}

void SearchCaret::setLarge(bool large, bool animated) {
  large_ = large;
  platform::Size size = large ? largeSize : smallSize;
  platform::Rect old = frame();
  setFrame({old.midX() - size.width / 2, old.midY() - size.height / 2, size.width, size.height});
  if (auto* l = layer()) {
    l->setCornerRadius(size.width / 2);
    if (animated && old.size != size) {
      l->addAnimation(spring("bounds.size.height", old.height(), size.height), "springHeight");
      l->addAnimation(spring("bounds.size.width", old.width(), size.width), "springWidth");
    }
  }
  setNeedsDisplay();
}

void SearchCaret::restartBlink() {
  stopBlink();
  std::weak_ptr<bool> alive = alive_;
  pendingBlink_ = platform::Dispatch::after(
      platform::mainQueue(), std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(blinkDelay)),
      [alive, this] {
        if (alive.expired()) return;
        pendingBlink_ = {};
        startBlink();
      });
}

void SearchCaret::startBlink() {
  auto* l = layer();
  if (!l) return;
  // The bar fades out over 0.6 s and back, for as long as nothing is typed. A few steps a second
  // are as smooth as the screen's rate on a bar this thin, and only its own rectangle is drawn at
  // each of them, so the open panel left alone stays nearly free.
  auto blink = std::make_shared<platform::BasicAnimation>("opacity");
  blink->fromValue = 1.0;
  blink->toValue = 0.0;
  blink->duration = blinkHalfCycle;
  blink->autoreverses = true;
  blink->repeatCount = std::numeric_limits<float>::max();
  blink->timingFunction = platform::TimingFunction::easeInEaseOut();
  blink->framesPerSecond = blinkFramesPerSecond;
  l->addAnimation(blink, "blink");
  setNeedsDisplay();
}

void SearchCaret::stopBlink() {
  if (pendingBlink_) pendingBlink_.cancel();
  pendingBlink_ = {};
  if (auto* l = layer()) {
    l->removeAnimationForKey("blink");
    l->setOpacity(1);
  }
  setNeedsDisplay();
}

bool SearchCaret::isBlinking() const { return layer() && layer()->animationForKey("blink") != nullptr; }

void SearchCaret::draw(platform::GraphicsContext& context, const platform::Rect&) {
  auto appearance = effectiveAppearance();
  context.setFillColor(PanelColors::textSecondary().resolved(*appearance));
  // While the size springs, the bar is drawn at the size its layer shows.
  platform::Rect bar = bounds();
  if (auto* l = layer()) bar.size = l->presentation().bounds.size;
  context.fill(platform::Path::roundedRect(bar, bar.width() / 2));
}

}  // namespace kivo
