/*
 * Renders an animated glow around a rounded rectangle on the CPU, pixel by pixel, and moves it
 * between rectangles. IntroAura owns the panel and the view; the view owns a display link whose
 * ticks reach step(), which draws the frame and then reports through onSettled and the fade-out
 * closure. Position and opacity are worked out from stored start times and durations, so a late or
 * dropped tick changes no end state. The panel's frame is widened before a glide and cut back once
 * the view settles. Until fadeIn() is called, step() does nothing.
 */
#include "KivoSettings/intro/IntroAura.h"

#include <algorithm>
#include <cmath>

#include "KivoSettings/intro/IntroShading.h"
#include "KivoSettings/intro/IntroTour.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MediaTiming.h"

namespace kivo {

namespace {
using platform::Rect;

double smooth(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3 - 2 * x);
}

// Rounds outward so that nothing is cut off: x from 10.4 to 20.2 becomes 10 to 21, a width of 11.
Rect integral(Rect r) {
  double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
  return {x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0};
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }
}  // namespace

IntroAuraView::IntroAuraView(Shape shape, double start) : from_(shape), target_(shape), start_(start) {
  setWantsLayer(true);
}

IntroAuraView::~IntroAuraView() = default;

// A duration of 0, as before the first glide, gives the target at once. Past the end the progress
// stays clamped at 1, so the shape rests on the target without any further bookkeeping.
IntroAuraView::Shape IntroAuraView::currentShape(double now) const {
  double p = glideDuration_ > 0 ? std::clamp((now - glideStart_) / glideDuration_, 0.0, 1.0) : 1;
  double s = p * p * (3 - 2 * p);
  Shape out;
  out.rect = {lerp(from_.rect.minX(), target_.rect.minX(), s), lerp(from_.rect.minY(), target_.rect.minY(), s),
              lerp(from_.rect.width(), target_.rect.width(), s), lerp(from_.rect.height(), target_.rect.height(), s)};
  out.corner = lerp(from_.corner, target_.corner, s);
  out.reach = lerp(from_.reach, target_.reach, s);
  return out;
}

double IntroAuraView::alpha(double now) const {
  if (!fadeInStart_) return 0;
  double a = fadeInDuration_ > 0 ? smooth((now - *fadeInStart_) / fadeInDuration_) : 1;
  // The fade-out multiplies the fade-in instead of replacing it, so one that begins halfway
  // through the fade-in goes on from the present brightness without a jump.
  if (fadeStart_) a *= 1 - smooth(fadeDuration_ > 0 ? (now - *fadeStart_) / fadeDuration_ : 1);
  return a;
}

// Turns screen points, with y running up, into pixels from the panel's top-left corner, with y
// running down. With the panel's top at 500, the shape's middle at 450 and a scale of 1, the
// centre lies 50 pixels down. Extents are half sizes.
IntroAuraView::Uniforms IntroAuraView::uniforms(const Shape& shape, Rect panel, double scale, double time,
                                                double alpha) {
  Uniforms u{};
  u.center[0] = static_cast<float>((shape.rect.midX() - panel.minX()) * scale);
  u.center[1] = static_cast<float>((panel.maxY() - shape.rect.midY()) * scale);
  u.extent[0] = static_cast<float>(shape.rect.width() / 2 * scale);
  u.extent[1] = static_cast<float>(shape.rect.height() / 2 * scale);
  u.corner = static_cast<float>(shape.corner * scale);
  u.reach = static_cast<float>(shape.reach * scale);
  u.time = static_cast<float>(time);
  u.alpha = static_cast<float>(alpha);
  u.grain = IntroShading::grainStrength;
  return u;
}

std::array<float, 4> IntroAuraView::fragment(const Uniforms& u, float x, float y) {
  float vx = x - u.center[0], vy = y - u.center[1];
  // The offsets are divided by the half sizes so that the waves spread around a long, low row
  // instead of bunching at its ends. The floor of 1 keeps an empty shape from dividing by zero.
  float a = std::atan2(vy / std::max(u.extent[1], 1.0f), vx / std::max(u.extent[0], 1.0f));
  float t = u.time;
  float breathe = 1 + 0.06f * std::sin(0.8f * t);
  // The angle is multiplied by whole numbers only, so the waves meet without a seam where atan2
  // jumps from pi to -pi.
  float wobble = 0.10f * std::sin(2 * a + 0.9f * t) + 0.07f * std::sin(3 * a - 1.3f * t + 1.7f) +
                 0.05f * std::sin(5 * a + 0.7f * t + 4.0f);
  float corner = std::min({u.corner, u.extent[0], u.extent[1]});
  float qx = std::abs(vx) - u.extent[0] + corner, qy = std::abs(vy) - u.extent[1] + corner;
  // Signed distance to the rounded rectangle, negative inside. With half sizes 100 and 20 and
  // corner 10, a point 110 to the right of the centre has qx 20 and qy -10, which gives 20 + 0 -
  // 10 = 10 pixels outside.
  float box = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - corner;
  float reach = u.reach * breathe * (1 + 1.6f * wobble);
  float outside = 1 - IntroShading::smoothstep(0, std::max(reach, 1.0f), box);
  // The glow also dies away inward, over 0.18 of the reach, which leaves the middle of the
  // rectangle clear for what lies beneath the panel.
  float inside = IntroShading::smoothstep(-0.18f * u.reach, 0, box);
  float edge = outside * outside * inside;
  float alpha = edge * u.alpha;
  if (alpha <= 0) return {0, 0, 0, 0};
  // The four colour blobs circle on an ellipse half a reach outside the rectangle. Their x and y
  // angles run at different speeds, so the paths are not plain ellipses.
  float ox = u.extent[0] + 0.5f * u.reach, oy = u.extent[1] + 0.5f * u.reach;
  IntroShading::Blobs blobs{};
  const float angles[4][2] = {{0.31f * t, 0.37f * t},
                              {-0.43f * t + 2.1f, -0.29f * t + 2.4f},
                              {0.23f * t + 3.9f, 0.41f * t + 3.6f},
                              {-0.35f * t + 5.3f, -0.47f * t + 0.8f}};
  for (int i = 0; i < 4; ++i) {
    blobs.c[i][0] = u.center[0] + ox * std::cos(angles[i][0]);
    blobs.c[i][1] = u.center[1] + oy * std::sin(angles[i][1]);
  }
  blobs.sigma = (std::min(u.extent[0], u.extent[1]) + u.reach) * 1.6f;
  auto color = IntroShading::blobColor(x, y, blobs);
  color = IntroShading::withGrain(color, static_cast<int>(x), static_cast<int>(y), u.grain);
  return {color[0], color[1], color[2], alpha};
}

void IntroAuraView::setRate(double minimum, double maximum, double preferred) {
  if (link_) link_->setPreferredFrameRate(minimum, maximum, preferred);
}

void IntroAuraView::start() {
  if (link_ || isStopped_) return;
  // The view owns the link, so a strong reference in its closure would keep both alive for ever.
  // weak_from_this() also requires that a shared_ptr owns the view.
  std::weak_ptr<platform::View> weak = weak_from_this();
  link_ = std::make_unique<platform::DisplayLink>([weak](double, double target) {
    if (auto self = std::static_pointer_cast<IntroAuraView>(weak.lock())) self->step(target);
  });
  // setRate() does nothing without a link, so a rate asked for before the start is chosen again
  // here from the settled state.
  if (isSettled_) {
    setRate(24, 30, 30);
  } else {
    setRate(24, 60, 60);
  }
  link_->start();
}

void IntroAuraView::fadeIn(double start, double duration) {
  fadeInStart_ = start;
  fadeInDuration_ = duration;
  isSettled_ = false;
  setRate(24, 60, 60);
}

void IntroAuraView::retarget(const Shape& shape, double duration) {
  double now = platform::mediaTime();
  // Must come before the target and glide times are overwritten: a retarget in mid-glide then sets
  // off from where the glow stands now.
  from_ = currentShape(now);
  target_ = shape;
  glideStart_ = now;
  glideDuration_ = duration;
  isSettled_ = false;
  setRate(24, 60, 60);
}

// Only step() runs the closure, so it needs a running link and a fade-in that has begun;
// IntroAura::fadeOut() checks both first.
void IntroAuraView::beginFadeOut(double duration, std::function<void()> onFaded) {
  fadeStart_ = platform::mediaTime();
  fadeDuration_ = duration;
  onFaded_ = std::move(onFaded);
}

void IntroAuraView::stop() {
  if (isStopped_) return;
  isStopped_ = true;
  if (link_) link_->stop();
  link_.reset();
}

void IntroAuraView::step(double now) {
  if (!fadeInStart_ || isStopped_) return;
  double a = alpha(now);
  if (a > 0) draw(now, a);
  bool gliding = glideDuration_ > 0 && now - glideStart_ < glideDuration_;
  bool fadingIn = fadeInDuration_ > 0 && now - *fadeInStart_ < fadeInDuration_;
  // Fires once for each rest. fadeIn() and retarget() clear the flag, so the next rest is reported
  // again and the frame rate drops again.
  if (!isSettled_ && !gliding && !fadingIn) {
    isSettled_ = true;
    setRate(24, 30, 30);
    if (onSettled) onSettled();
  }
  if (a <= 0 && fadeStart_ && onFaded_) {
    // The closure holds the panel, which holds this view, which holds the closure. Moving it into
    // a local breaks that ring when the call returns, and clearing the member first keeps it from
    // running twice.
    auto faded = std::move(onFaded_);
    onFaded_ = nullptr;
    faded();
  }
}

void IntroAuraView::draw(double now, double a) {
  auto* w = window();
  if (!w || !layer()) return;
  int pw = static_cast<int>(std::lround(bounds().width() * scale_ * pixelFraction));
  int ph = static_cast<int>(std::lround(bounds().height() * scale_ * pixelFraction));
  if (pw <= 0 || ph <= 0) return;
  double s = scale_ * pixelFraction;
  // The scale must be the one the image size was made with. The window's present frame is used, so
  // the glow keeps its place on screen when the panel is resized around it.
  auto u = uniforms(currentShape(now), w->frame(), s, now - start_, a);
  auto image = IntroShading::render(pw, ph, s, [&](int x, int y) {
    return fragment(u, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
  });
  if (!image) return;
  layer()->setContents(image->withSize(bounds().size));
  setNeedsDisplay();
}

void IntroAuraView::layout() {
  View::layout();
  scale_ = window() ? window()->backingScaleFactor() : 2;
}

Rect IntroAura::panelFrame(const IntroAuraView::Shape& shape) {
  // In fragment() the glow reaches at most 1.06 * (1 + 1.6 * 0.22) = 1.43 times the reach, so a
  // margin of 1.5 holds it. A reach of 22 gives 33 points on each side.
  double grow = 1.5 * shape.reach;
  return integral(shape.rect.insetBy(-grow, -grow));
}

std::shared_ptr<IntroAura> IntroAura::make(Rect rect, double corner, double start) {
  // The constructor is private, which rules out make_shared.
  std::shared_ptr<IntroAura> aura(new IntroAura());
  IntroAuraView::Shape shape{rect, corner, reach};
  aura->window_ = std::make_shared<platform::Panel>(panelFrame(shape), platform::WindowStyle::nonactivatingPanel);
  auto& w = *aura->window_;
  configureFloatingPanel(w);
  w.setFloatingPanel(true);
  w.setLevel(102);
  w.setIgnoresMouseEvents(true);
  w.setFrame(panelFrame(shape), false);
  aura->view_ = std::make_shared<IntroAuraView>(shape, start);
  w.setContentView(aura->view_);
  std::weak_ptr<IntroAura> weak = aura;
  aura->view_->onSettled = [weak] {
    if (auto self = weak.lock()) self->settle();
  };
  return aura;
}

void IntroAura::glide(Rect rect, double corner) {
  IntroAuraView::Shape next{rect, corner, reach};
  if (next == view_->target()) return;
  // Nothing is visible yet, so the shape and the panel jump to the new place without a glide.
  if (!view_->hasBegunFadeIn()) {
    view_->retarget(next, 0);
    window_->setFrame(panelFrame(next), false);
    return;
  }
  // The panel covers both the old target and the new one before the view moves, since drawing ends
  // at its edge. settle() shrinks it afterwards.
  Rect both = panelFrame(view_->target()).unionWith(panelFrame(next));
  if (both != window_->frame()) window_->setFrame(both, false);
  view_->retarget(next, glideSeconds);
}

void IntroAura::settle() {
  Rect frame = panelFrame(view_->target());
  if (frame != window_->frame()) window_->setFrame(frame, false);
}

void IntroAura::fadeOut(bool animated, std::function<void()> completion) {
  if (animated && view_->hasLink() && view_->hasBegunFadeIn()) {
    // The panel stays on screen until the glow has faded, even when its owner lets the aura go
    // meanwhile (as an ordered-in window lives on): the closure keeps it until then, and the
    // view lets the closure go when it runs.
    view_->beginFadeOut(fadeOutSeconds, [window = window_, completion] {
      // The view is reached through the panel, so the closure need not hold the aura itself.
      if (auto* view = dynamic_cast<IntroAuraView*>(window->contentView())) view->stop();
      window->orderOut();
      if (completion) completion();
    });
    return;
  }
  // With no link, or before any fade-in, step() would never run the closure, so the end comes at
  // once here.
  view_->stop();
  window_->orderOut();
  if (completion) completion();
}

}  // namespace kivo
