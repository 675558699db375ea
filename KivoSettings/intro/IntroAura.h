#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/DisplayLink.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace kivo {

// The soft, breathing glow of the intro's colours around one rounded rectangle on screen (the
// launcher's tour row), drawn by its fragment function in a transparent panel of its own.
class IntroAuraView final : public platform::View {
 public:
  struct Shape {
    platform::Rect rect;  // global screen coordinates
    double corner = 0;
    double reach = 0;
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  struct Uniforms {
    float center[2];
    float extent[2];
    float corner;
    float reach;
    float time;
    float alpha;
    float grain;
    friend bool operator==(const Uniforms&, const Uniforms&) = default;
  };
  static constexpr double pixelFraction = 0.5;

  IntroAuraView(Shape shape, double start);
  ~IntroAuraView() override;

  // The glide's shape and the alpha at a media time.
  Shape currentShape(double now) const;
  double alpha(double now) const;
  static Uniforms uniforms(const Shape& shape, platform::Rect panel, double scale, double time, double alpha);
  static std::array<float, 4> fragment(const Uniforms& u, float x, float y);

  void start();
  void fadeIn(double start, double duration);
  void retarget(const Shape& shape, double duration);
  void beginFadeOut(double duration, std::function<void()> onFaded);
  void stop();
  void step(double targetTimestamp);

  const Shape& target() const { return target_; }
  bool hasBegunFadeIn() const { return fadeInStart_.has_value(); }
  bool isSettled() const { return isSettled_; }
  bool isStopped() const { return isStopped_; }
  bool hasLink() const { return link_ != nullptr; }
  double preferredFrameRate() const { return link_ ? link_->preferredFrameRate() : 0; }
  std::function<void()> onSettled;

  void layout() override;
  void viewDidChangeBackingProperties() override { layout(); }

 private:
  void setRate(double minimum, double maximum, double preferred);
  void draw(double now, double a);

  Shape from_;
  Shape target_;
  double start_;
  double glideStart_ = 0;
  double glideDuration_ = 0;
  std::optional<double> fadeStart_;
  double fadeDuration_ = 0;
  std::optional<double> fadeInStart_;
  double fadeInDuration_ = 0;
  std::function<void()> onFaded_;
  bool isSettled_ = false;
  bool isStopped_ = false;
  double scale_ = 2;
  std::unique_ptr<platform::DisplayLink> link_;
};

class IntroAura final : public std::enable_shared_from_this<IntroAura> {
 public:
  static constexpr double reach = 22;
  static constexpr double glideSeconds = 0.22;
  static constexpr double fadeOutSeconds = 0.22;

  // Nothing is shown yet: the caller orders the panel in and starts the view.
  static std::shared_ptr<IntroAura> make(platform::Rect rect, double corner, double start);

  platform::Panel& window() const { return *window_; }
  IntroAuraView& view() const { return *view_; }

  void glide(platform::Rect rect, double corner);
  // Ends the aura; the completion is always called, also when the aura is let go before the
  // fade-out ends.
  void fadeOut(bool animated, std::function<void()> completion);

  // The panel's frame for a shape: grown by 1.5 reach, whole points outward.
  static platform::Rect panelFrame(const IntroAuraView::Shape& shape);

 private:
  IntroAura() = default;
  void settle();
  std::shared_ptr<platform::Panel> window_;
  std::shared_ptr<IntroAuraView> view_;
};

}  // namespace kivo
