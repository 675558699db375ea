/*
 * Adds short layer animations to views and supplies the timing curves and colours that go with
 * them. The entrances and the exit each group a fade with a small move or scaling under one shared
 * duration, while the jiggle is a keyframed rotation. The layer's own opacity and transform are
 * never changed here, so an entrance or jiggle leaves nothing to undo. The exit is the one motion
 * with a lasting effect: it takes the view out of its superview when it ends.
 */
#include "KivoSettings/intro/SetupAnimations.h"

#include "shared/SetupDoodle.h"

#include <numbers>

#include "platform/ui/Layer.h"
#include "platform/ui/MediaTiming.h"

namespace kivo {

namespace SetupAnimations {

namespace {
using platform::AffineTransform;

// A transform about the centre of the view's bounds, as the layer's own transform turns the
// view about its anchor (the centre).
AffineTransform aboutCentre(const AffineTransform& t) { return t; }

// Sets no duration or curve; the group this is put into carries both. The same goes for
// transform() below.
platform::AnimationRef opacity(double from, double to) {
  auto a = std::make_shared<platform::BasicAnimation>("opacity");
  a->fromValue = from;
  a->toValue = to;
  return a;
}

platform::AnimationRef transform(AffineTransform from, AffineTransform to) {
  auto a = std::make_shared<platform::BasicAnimation>("transform");
  a->fromValue = from;
  a->toValue = to;
  return a;
}

// Downward on screen: +y in a flipped superview, −y otherwise.
double downward(const platform::View& view, double points) {
  // A view with no superview counts as unflipped, so add the view to its parent before animating
  // it. For 8 points this gives 8 in a flipped superview and -8 otherwise.
  return view.superview() && view.superview()->isFlipped() ? points : -points;
}
}  // namespace

// The numbers are the two inner control points of a cubic timing curve, here (0.32, 0.72) and (0,
// 1). The first of each pair is a time and must stay within 0 to 1.
platform::TimingFunction pageOutCurve() { return {0.32, 0.72, 0, 1}; }
platform::TimingFunction settleCurve() { return {0.2, 0.8, 0.2, 1}; }
platform::TimingFunction drawCurve() { return {0.4, 0, 0.2, 1}; }

void animateStickerIn(platform::View& view) {
  auto* layer = view.layer();
  if (!layer) return;
  auto group = std::make_shared<platform::AnimationGroup>();
  group->animations = {opacity(0, 1),
                       transform(AffineTransform::translation(0, downward(view, 4)), AffineTransform{})};
  group->duration = duration;
  group->timingFunction = platform::TimingFunction::easeOut();
  group->fillMode = platform::Animation::FillMode::backwards;
  layer->addAnimation(group, "setupStickerIn");
}

void animatePageOut(platform::View& view) {
  auto* layer = view.layer();
  // Held weakly, so a running exit doesn't keep the page alive; if the page is gone by the end,
  // the completion does nothing.
  std::weak_ptr<platform::View> weak = view.weak_from_this();
  if (!layer) {
    view.removeFromSuperview();
    return;
  }
  auto group = std::make_shared<platform::AnimationGroup>();
  group->animations = {opacity(1, 0), transform(AffineTransform{}, aboutCentre(AffineTransform::scaling(0.985, 0.985)))};
  group->duration = duration;
  group->timingFunction = pageOutCurve();
  // The layer itself is still opaque and full size. Holding the last frame, and keeping the
  // animation after it ends, stops the page from flashing back before the completion removes it.
  group->fillMode = platform::Animation::FillMode::forwards;
  group->removedOnCompletion = false;
  platform::Transaction::begin();
  // Set before the animation is added, as the block covers only animations added after it in this
  // transaction.
  platform::Transaction::setCompletionBlock([weak] {
    if (auto v = weak.lock()) v->removeFromSuperview();
  });
  layer->addAnimation(group, "setupPageOut");
  platform::Transaction::commit();
}

void animatePageIn(platform::View& view) {
  auto* layer = view.layer();
  if (!layer) return;
  auto group = std::make_shared<platform::AnimationGroup>();
  group->animations = {opacity(0, 1),
                       transform(AffineTransform::translation(0, downward(view, 8)), AffineTransform{})};
  group->duration = duration;
  group->timingFunction = settleCurve();
  group->fillMode = platform::Animation::FillMode::backwards;
  layer->addAnimation(group, "setupPageIn");
}

void animateJiggle(platform::View& view) {
  auto* layer = view.layer();
  if (!layer) return;
  // Rocks about the view's own transform, which is where it ends.
  AffineTransform base = layer->model().transform;
  // The base above comes from the layer's model, not from what is on screen, so a jiggle begun
  // during another still rocks about the resting pose.
  double r = jiggleDegrees * std::numbers::pi / 180;
  auto keys = std::make_shared<platform::KeyframeAnimation>("transform");
  keys->values = {AffineTransform::rotation(0).then(base), AffineTransform::rotation(r).then(base),
                  AffineTransform::rotation(-r).then(base), AffineTransform::rotation(0).then(base)};
  // Four values need four times and three curves, one for each stretch between them. Over 0.24 s
  // the turns peak at about 0.08 s and 0.16 s.
  keys->keyTimes = {0, 0.33, 0.67, 1};
  keys->timingFunctions = {platform::TimingFunction::easeInEaseOut(), platform::TimingFunction::easeInEaseOut(),
                           platform::TimingFunction::easeInEaseOut()};
  keys->duration = duration;
  layer->addAnimation(keys, "setupJiggle");
}

void drawStroke(platform::Layer& layer, double begin, double length) { SetupDoodles::drawStroke(layer, begin, length); }

// The result is a fixed colour that won't follow a later change between light and dark; resolve
// again when the appearance changes.
platform::Color resolve(const platform::View& view, const platform::DynamicColor& color) {
  return color.resolved(*view.effectiveAppearance());
}

}  // namespace SetupAnimations

const platform::DynamicColor& systemGreen() {
  static const platform::DynamicColor green = platform::DynamicColor::withProvider(
      [](const platform::Appearance& appearance) {
        return appearance.isDark() ? platform::Color::rgb255(48, 209, 88) : platform::Color::rgb255(52, 199, 89);
      },
      "systemGreen");
  return green;
}

const platform::DynamicColor& setupBlue() {
  static const platform::DynamicColor blue = platform::DynamicColor::withProvider(
      [](const platform::Appearance& appearance) {
        return appearance.isDark() ? platform::Color::sRGB(0, 122.0 / 255, 1) : platform::Color::sRGB(0.3375, 0.509375, 0.75);
      },
      "setupBlue");
  return blue;
}

}  // namespace kivo
