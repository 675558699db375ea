/*
 * Lays the glowing orb and a line drawing of the panel over each other and hands their motion to
 * the animation system. The constructor only stores its inputs; `install` builds the views and
 * ends by calling `drawOutline`, which turns the outline's frames and caret into stroked layers on
 * one flipped canvas. `timing` is the single source of the begin times, all on the same clock as
 * `start_`. One opacity animation on the canvas then fades the whole drawing.
 */
#include "KivoSettings/intro/IntroScene.h"

#include <algorithm>
#include <numbers>

#include "KivoSettings/intro/IntroOrb.h"
#include "platform/ui/Window.h"

namespace kivo {

namespace {
using platform::Color;
using platform::TimingFunction;

// Both are cubic Bézier control points: the first eases in and out, the second leaves at full
// speed and only slows down.
const TimingFunction drawCurve{0.45, 0, 0.2, 1};
const TimingFunction settleCurve{0.22, 0.61, 0.36, 1};

platform::Rect toRect(const IntroRect& r) { return {r.x, r.y, r.width, r.height}; }

std::shared_ptr<platform::ShapeLayer> outlineLayer(platform::Rect rect, double radius, double scale) {
  auto layer = platform::ShapeLayer::make();
  // Changing the stroke end, fill or path never animates on its own.
  layer->setImplicitAnimationsEnabled(false);
  // Sitting at the origin, the layer shares the canvas's coordinates, so paths can be given in
  // canvas points.
  layer->setFrame({0, 0, 0, 0});
  layer->setPath(IntroScene::roundedRect(rect, radius));
  layer->setFillColor(std::nullopt);
  (void)scale;  // vector strokes render at the window's own scale here
  return layer;
}

// The backwards fill holds the stroke at 0 until `begin`; without it the finished line would show
// before its turn. Afterwards the layer's own stroke end applies.
platform::AnimationRef drawAnimation(double begin, double duration) {
  auto a = std::make_shared<platform::BasicAnimation>("strokeEnd");
  a->fromValue = 0.0;
  a->toValue = 1.0;
  a->beginTime = begin;
  a->duration = duration;
  a->timingFunction = drawCurve;
  a->fillMode = platform::Animation::FillMode::backwards;
  return a;
}
}  // namespace

IntroScene::IntroScene(IntroOutline outline, platform::Rect card, double start, double drop)
    : outline_(std::move(outline)), card_(card), start_(start), drop_(drop),
      outlineView_(std::make_shared<platform::View>()), canvas_(platform::Layer::make()) {}

platform::Path IntroScene::roundedRect(platform::Rect rect, double radius) {
  // The radius is held to half the shorter side: for a 100 × 20 rectangle, a radius of 30 becomes
  // 10. At 0 the arcs are skipped and the lines meet in the corners.
  double r = std::max(0.0, std::min({radius, rect.width() / 2, rect.height() / 2}));
  double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
  constexpr double pi = std::numbers::pi;
  platform::Path p;
  p.moveTo({x0 + r, y0});
  p.lineTo({x1 - r, y0});
  if (r > 0) p.addArc({x1 - r, y0 + r}, r, -pi / 2, 0, false);
  p.lineTo({x1, y1 - r});
  if (r > 0) p.addArc({x1 - r, y1 - r}, r, 0, pi / 2, false);
  p.lineTo({x0 + r, y1});
  if (r > 0) p.addArc({x0 + r, y1 - r}, r, pi / 2, pi, false);
  p.lineTo({x0, y0 + r});
  if (r > 0) p.addArc({x0 + r, y0 + r}, r, pi, 3 * pi / 2, false);
  p.close();
  return p;
}

IntroScene::Timing IntroScene::timing(const IntroOutline& outline, double base, double drop) {
  Timing t;
  // The strokes count from `offset`, the fade from `base`. With base 100 and 1 s from
  // `timeAfterDrawn`, a frame appearing at 0.4 begins at 101.4.
  t.offset = base + outline.timeAfterDrawn(drop);
  for (double appear : outline.appearTimes()) t.frameBegins.push_back(t.offset + appear);
  t.fillBegin = t.offset + IntroOutline::firstAppear;
  t.fadeBegin = base + outline.notBeforeDrawn(drop);
  return t;
}

void IntroScene::install() {
  // The bounds are read below, so pending layout has to be settled first.
  layoutSubtreeIfNeeded();
  // The orb gets room around the card: a card of 800 × 500 grows by 150 on each side, to 1100 ×
  // 800.
  double grow = 0.3 * std::min(card_.width(), card_.height());
  orb_ = std::make_shared<IntroOrb>(outline_, card_.insetBy(-grow, -grow), start_, drop_);
  addSubview(orb_);
  orb_->start();
  outlineView_->setFrame(bounds());
  outlineView_->setAutoresizingMask(platform::Autoresizing::widthSizable | platform::Autoresizing::heightSizable);
  outlineView_->setWantsLayer(true);
  addSubview(outlineView_);
  outlineView_->layer()->addSublayer(canvas_);
  canvas_->setGeometryFlipped(true);
  canvas_->setFrame(outlineView_->bounds());
  drawOutline();
}

void IntroScene::layout() {
  View::layout();
  // Only the canvas follows a resize; the strokes keep the offsets `drawOutline` took from the
  // height it saw.
  canvas_->setFrame(outlineView_->bounds());
}

void IntroScene::drawOutline() {
  // The list is copied because removing a layer changes the canvas's own list during the loop.
  for (auto sub : std::vector<platform::LayerRef>(canvas_->sublayers())) sub->removeFromSuperlayer();
  canvas_->removeAllAnimations();
  double scale = window() ? window()->backingScaleFactor() : 2;
  Timing t = timing(outline_, start_, drop_);
  // The card is measured from the bottom, the flipped canvas from the top: in a view 900 high, a
  // card whose top is at 700 gives a `dy` of 200.
  double dx = card_.minX(), dy = bounds().height() - card_.maxY();
  for (std::size_t i = 0; i < outline_.frames.size(); ++i) {
    const auto& frame = outline_.frames[i];
    platform::Rect rect = toRect(frame.rect);
    rect.origin = {rect.minX() + dx, rect.minY() + dy};
    auto layer = outlineLayer(rect, frame.radius, scale);
    layer->setStrokeColor(frame.isSearch ? Color::white(1) : Color::white(1, 0.55));
    layer->setLineWidth(frame.isSearch ? 1.5 : 1.25);
    canvas_->addSublayer(layer);
    // Begin times are matched to frames by index, so `appearTimes()` must give at least one for
    // each frame.
    layer->addAnimation(drawAnimation(t.frameBegins[i], IntroOutline::strokeDuration), "draw");
  }
  platform::Rect caret = toRect(outline_.caret);
  caret.origin = {caret.minX() + dx, caret.minY() + dy};
  // Half the 1.5 line width, so that the stroke's outer edge falls on the caret's rectangle.
  caret = caret.insetBy(0.75, 0.75);
  auto caretLayer = outlineLayer(caret, caret.width() / 2, scale);
  caretLayer->setStrokeColor(Color::white(1));
  caretLayer->setFillColor(Color::white(1));
  caretLayer->setLineWidth(1.5);
  canvas_->addSublayer(caretLayer);
  caretLayer->addAnimation(drawAnimation(t.offset, IntroOutline::caretStrokeDuration), "draw");
  auto fill = std::make_shared<platform::BasicAnimation>("fillColor");
  fill->fromValue = Color::white(1, 0);
  fill->toValue = Color::white(1);
  fill->beginTime = t.fillBegin;
  fill->duration = IntroOutline::fillDuration;
  fill->timingFunction = settleCurve;
  fill->fillMode = platform::Animation::FillMode::backwards;
  caretLayer->addAnimation(fill, "fill");
  auto out = std::make_shared<platform::BasicAnimation>("opacity");
  out->fromValue = 1.0;
  out->toValue = 0.0;
  out->beginTime = t.fadeBegin;
  out->duration = IntroOutline::settle;
  out->timingFunction = settleCurve;
  // Held at both ends and never removed: the canvas's own opacity is left unchanged, so dropping
  // the finished animation would bring the drawing back.
  out->fillMode = platform::Animation::FillMode::both;
  out->removedOnCompletion = false;
  canvas_->addAnimation(out, "out");
}

}  // namespace kivo
