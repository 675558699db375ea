#include "KivoSettings/intro/SetupRestartNote.h"

#include <cmath>

#include "KivoSettings/intro/SetupAnimations.h"
#include "KivoSettings/intro/SetupHandwriting.h"
#include "KivoSettings/intro/SetupScatter.h"
#include "platform/ui/MediaTiming.h"
#include "shared/SetupPen.h"

namespace kivo {

SetupRestartNote::SetupRestartNote() {
  auto characters = SetupHandwriting::paths(text);
  platform::Rect box;
  bool any = false;
  for (const auto& strokes : characters) {
    for (const auto& p : strokes) {
      box = any ? box.unionWith(p.bounds()) : p.bounds();
      any = true;
    }
  }
  box = box.insetBy(-3, -3);
  platform::Rect whole{std::floor(box.minX()), std::floor(box.minY()), 0, 0};
  whole.size = {std::ceil(box.maxX()) - whole.minX(), std::ceil(box.maxY()) - whole.minY()};
  baselineOffset_ = -whole.minY();
  textOffset_ = -whole.minX();
  setFrame({0, 0, whole.width(), whole.height()});
  setWantsLayer(true);
  auto shift = platform::AffineTransform::translation(-whole.minX(), -whole.minY());
  platform::Path body;
  std::size_t count = characters.size();
  std::array<platform::Path, 3> dots;
  for (std::size_t i = 0; i < count; ++i) {
    for (const auto& p : characters[i]) {
      auto moved = p.transformed(shift);
      if (i + 3 >= count) {
        dots[i + 3 - count].addPath(moved);
      } else {
        body.addPath(moved);
      }
    }
  }
  textLayer_ = makePenStroke(body, 2.125);
  textLayer_->setStrokeEnd(1);
  layer()->addSublayer(textLayer_);
  for (std::size_t i = 0; i < 3; ++i) {
    dotLayers_[i] = makePenStroke(dots[i], 2.125);
    dotLayers_[i]->setStrokeEnd(1);
    layer()->addSublayer(dotLayers_[i]);
  }
  layout();
}

void SetupRestartNote::layout() {
  View::layout();
  auto ink = SetupAnimations::resolve(*this, setupPen());
  for (auto* l : {textLayer_.get(), dotLayers_[0].get(), dotLayers_[1].get(), dotLayers_[2].get()}) {
    l->setStrokeColor(ink);
    l->setFrame(bounds());
  }
}

void SetupRestartNote::startDots() {
  double begin = platform::mediaTime();
  constexpr double step = 0.25, gone = 3 * step;
  for (std::size_t i = 0; i < 3; ++i) {
    auto a = std::make_shared<platform::KeyframeAnimation>("opacity");
    a->calculationMode = platform::KeyframeAnimation::CalculationMode::discrete;
    if (i == 0) {
      a->values = {1.0, 0.0};
      a->keyTimes = {0, gone, 1};
    } else {
      a->values = {0.0, 1.0, 0.0};
      a->keyTimes = {0, i * step, gone, 1};
    }
    a->duration = dotCycle;
    a->repeatCount = HUGE_VAL;
    a->beginTime = begin;
    dotLayers_[i]->addAnimation(a, dotsKey);
  }
}

void SetupRestartNote::stopDots() {
  for (auto& d : dotLayers_) d->removeAnimationForKey(dotsKey);
}

bool SetupRestartNote::isAnimatingDots() const { return dotLayers_[0]->animationForKey(dotsKey) != nullptr; }

}  // namespace kivo
