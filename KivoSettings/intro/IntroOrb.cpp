/*
 * Draws the intro's orb on the CPU: a soft circle that grows into the card's rounded rectangle and
 * then fades. The display link calls step(), which draws the frame for its target time and stops
 * the view for good once the outline has settled. uniforms() turns the time into progress values
 * from 0 to 1, and fragment() computes each pixel from them alone. Size and scale are refreshed on
 * layout and on window or backing changes.
 */
#include "KivoSettings/intro/IntroOrb.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "KivoSettings/intro/IntroShading.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {
float clamp01(double x) { return static_cast<float>(std::clamp(x, 0.0, 1.0)); }
float mix(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

IntroOrb::IntroOrb(IntroOutline outline, platform::Rect frame, double start, double drop)
    : platform::View(frame), outline_(std::move(outline)), start_(start), drop_(drop) {
  setWantsLayer(true);
}

IntroOrb::~IntroOrb() = default;

IntroOrb::Uniforms IntroOrb::uniforms(const IntroOutline& outline, double drop, double t, platform::Size pixels,
                                      double scale) {
  auto [cardWidth, cardHeight] = outline.cardSize();
  double settle = outline.notBeforeDrawn(drop);
  Uniforms u{};
  u.size[0] = static_cast<float>(pixels.width);
  u.size[1] = static_cast<float>(pixels.height);
  // Half sizes, since fragment() measures from the centre. The circle's radius is half the card's
  // shorter side, so it fits within the card before it grows.
  u.card[0] = static_cast<float>(cardWidth * scale / 2);
  u.card[1] = static_cast<float>(cardHeight * scale / 2);
  u.radius = static_cast<float>(std::min(cardWidth, cardHeight) / 2 * scale);
  u.corner = outline.frames.empty() ? 0.0f : static_cast<float>(outline.frames.front().radius * scale);
  u.time = static_cast<float>(t);
  u.appear = IntroShading::smoothstep(clamp01(t / 1.2));
  // The factor 2 makes the fade last half a second from the settle time.
  u.fade = IntroShading::smoothstep(clamp01((t - settle) * 2));
  u.grain = IntroShading::grainStrength;
  // Growth begins when the 1.2 s appearance ends. With a settle time of 6.08, the halfway point is
  // at 3.64 s: 2.44 / 4.88 = 0.5. A settle time of 1.2 or less counts as fully grown, which avoids
  // dividing by zero or a negative span.
  u.grow = settle > 1.2 ? IntroShading::smoothstep(clamp01((t - 1.2) / (settle - 1.2))) : 1.0f;
  return u;
}

std::array<float, 4> IntroOrb::fragment(const Uniforms& u, float x, float y) {
  float cx = u.size[0] / 2, cy = u.size[1] / 2;
  float vx = x - cx, vy = y - cy;
  float d = std::hypot(vx, vy), a = std::atan2(vy, vx), t = u.time, g = u.grow;
  float breathe = 1 + 0.06f * std::sin(0.8f * t);
  // The waves shrink to 35% as the shape grows, so the finished card has a calmer outline than the
  // orb.
  float wobble = (0.10f * std::sin(2 * a + 0.9f * t) + 0.07f * std::sin(3 * a - 1.3f * t + 1.7f) +
                  0.05f * std::sin(5 * a + 0.7f * t + 4.0f)) *
                 mix(1, 0.35f, g);
  float size = u.radius * breathe;
  // Distance scaled so that 1 is the circle's edge. A zero radius gives a huge value, which puts
  // each pixel outside and leaves it transparent.
  float circle = size > 0 ? d / size : 1e6f;
  float qx = std::abs(vx) - u.card[0] + u.corner, qy = std::abs(vy) - u.card[1] + u.corner;
  float box = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - u.corner;
  float inner = std::min(u.card[0], u.card[1]);
  // Puts the rectangle on the circle's scale so that the two can be blended: 0 at the centre,
  // where box is -inner, and 1 at the edge, where box is 0, before breathing.
  float boxed = inner > 0 ? (1 + box / inner) / breathe : 1e6f;
  float rho = mix(circle, boxed, g);
  // The soft edge narrows as the shape grows: it runs from 0.30 to 1.0 for the circle and from
  // 0.90 to 1.25 for the card, which fills the card and lets the glow spill a little past it.
  float edge = 1 - IntroShading::smoothstep(mix(0.30f, 0.90f, g) + wobble, mix(1.0f, 1.25f, g) + wobble, rho);
  float ox = mix(size, u.card[0] * breathe, g), oy = mix(size, u.card[1] * breathe, g);
  float sigma = mix(size, inner * breathe * 1.15f, g) * 0.42f;
  IntroShading::Blobs blobs{};
  auto place = [&](int i, float k, float ax, float ay) {
    blobs.c[i][0] = cx + ox * k * std::cos(ax);
    blobs.c[i][1] = cy + oy * k * std::sin(ay);
  };
  place(0, 0.42f, 0.31f * t, 0.37f * t);
  place(1, 0.38f, -0.43f * t + 2.1f, -0.29f * t + 2.4f);
  // The last two blobs also move outward and turn by an extra angle as the shape grows, which
  // spreads the colours over the wider card.
  place(2, mix(0.50f, 0.62f, g), 0.23f * t + 3.9f + 2.6f * g, 0.41f * t + 3.6f + 2.6f * g);
  place(3, mix(0.36f, 0.55f, g), -0.35f * t + 5.3f + 0.38f * g, -0.47f * t + 0.8f + 0.38f * g);
  blobs.sigma = sigma;
  float alpha = edge * u.appear * (1 - u.fade);
  // Most of the colour work is skipped for pixels that would not show.
  if (alpha <= 0) return {0, 0, 0, 0};
  auto color = IntroShading::blobColor(x, y, blobs);
  color = IntroShading::withGrain(color, static_cast<int>(x), static_cast<int>(y), u.grain);
  return {color[0], color[1], color[2], alpha};
}

void IntroOrb::start() {
  // A second call must not replace the running link. A view stopped before it was started stays
  // stopped.
  if (started_) return;
  started_ = true;
  if (isStopped_) return;
  // The fragment function is ours and needs no compiling, so drawing starts at once.
  std::weak_ptr<platform::View> weak = weak_from_this();
  link_ = std::make_unique<platform::DisplayLink>([weak](double, double target) {
    if (auto self = std::static_pointer_cast<IntroOrb>(weak.lock())) self->step(target);
  });
  link_->setPreferredFrameRate(30, 60, 60);
  link_->start();
}

void IntroOrb::stop() {
  // Both step() and the controller call this; the guard keeps the frame counts from being logged
  // twice.
  if (isStopped_) return;
  isStopped_ = true;
  if (link_) link_->stop();
  link_.reset();
  platform::Logger(logSubsystem(), "intro")
      .notice(fmt::format("Kuglen tegnede {} billeder og manglede {}", framesDrawn_, framesMissed_));
}

void IntroOrb::step(double targetTimestamp) {
  if (isStopped_) return;
  double t = targetTimestamp - start_;
  // Drawn before the check, so the first frame past the settled time still reaches the layer.
  draw(t);
  if (t > outline_.settledTime(drop_)) stop();
}

void IntroOrb::draw(double t) {
  if (!layer()) return;
  // A view 1440 points wide at a scale of 2 is shaded 1440 pixels wide, a quarter of the full
  // pixel count over both sides, and the image is then stretched to the bounds.
  int w = static_cast<int>(std::lround(drawableSize_.width * pixelFraction));
  int h = static_cast<int>(std::lround(drawableSize_.height * pixelFraction));
  if (w <= 0 || h <= 0) {
    ++framesMissed_;
    return;
  }
  // Shaded at the drawable's reduced size, as though the drawable were that size.
  Uniforms u = uniforms(outline_, drop_, t, {static_cast<double>(w), static_cast<double>(h)},
                        contentsScale_ * pixelFraction);
  auto image = IntroShading::render(w, h, contentsScale_ * pixelFraction, [&](int x, int y) {
    return fragment(u, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
  });
  if (!image) {
    ++framesMissed_;
    return;
  }
  layer()->setContents(image->withSize(bounds().size));
  setNeedsDisplay();
  ++framesDrawn_;
}

void IntroOrb::updateDrawable() {
  // Outside a window there is no real scale to ask for, so 2 is assumed until
  // viewDidMoveToWindow() refreshes it.
  contentsScale_ = window() ? window()->backingScaleFactor() : 2;
  drawableSize_ = {bounds().width() * contentsScale_, bounds().height() * contentsScale_};
}

void IntroOrb::layout() {
  View::layout();
  updateDrawable();
}

void IntroOrb::viewDidChangeBackingProperties() {
  View::viewDidChangeBackingProperties();
  updateDrawable();
}

void IntroOrb::viewDidMoveToWindow() {
  View::viewDidMoveToWindow();
  updateDrawable();
}

}  // namespace kivo
