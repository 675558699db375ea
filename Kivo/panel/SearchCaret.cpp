#include "Kivo/panel/SearchCaret.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "shared/PanelColors.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"

namespace kivo {

namespace {

// The caret's fade, in equal steps of opacity: each step shows when the eased curve reaches it,
// and nothing is drawn between two steps. Steps of opacity rather than of time, so that none is
// spent near the ends of the fade, where the ease barely moves the value.
class SteppedFade final : public platform::BasicAnimation {
 public:
  SteppedFade(double halfCycle, int steps, platform::TimingFunction timing) : BasicAnimation("opacity"), steps_(steps) {
    fromValue = 1.0;
    toValue = 0.0;
    duration = halfCycle;
    autoreverses = true;
    repeatCount = std::numeric_limits<float>::max();
    timingFunction = timing;
    // Where in a cycle (out, then back in) the eased progress passes halfway between two steps.
    for (int k = 0; k < steps; ++k) {
      const double wanted = (k + 0.5) / steps;
      double low = 0, high = 1;
      for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (timingFunction.evaluate(middle) < wanted ? low : high) = middle;
      }
      changes_.push_back(low * duration);
      changes_.push_back(2 * duration - low * duration);
    }
    std::ranges::sort(changes_);
  }

  double nextChangeAfter(double localTime) const override {
    if (localTime < 0) return 0;
    const double end = activeDuration();
    if (localTime >= end) return localTime;
    const double cycle = 2 * duration;
    double start = std::floor(localTime / cycle) * cycle;
    for (int round = 0; round < 2; ++round, start += cycle) {
      for (double change : changes_) {
        if (start + change > localTime) return std::min(end, start + change);
      }
    }
    return end;
  }

  void apply(double localTime, const std::function<platform::AnimatableValue(const std::string&)>& base,
             const std::function<void(const std::string&, platform::AnimatableValue)>& set) const override {
    BasicAnimation::apply(localTime, base, [&](const std::string& key, platform::AnimatableValue value) {
      if (auto* opacity = std::get_if<double>(&value)) *opacity = std::round(*opacity * steps_) / steps_;
      set(key, std::move(value));
    });
  }

 private:
  int steps_;
  std::vector<double> changes_;
};

}  // namespace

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
  // The bar fades out over 0.6 s and back, eased, for as long as nothing is typed, in steps of
  // opacity too small to see: as only its opacity moves, the window mixes each step from its
  // place drawn hidden and solid and draws nothing, so the open panel left alone stays light.
  auto blink = std::make_shared<SteppedFade>(blinkHalfCycle, blinkSteps, platform::TimingFunction::easeInEaseOut());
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
