#pragma once

#include <memory>
#include <optional>

#include "core/models/IntroOutline.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/View.h"

namespace kivo {

// The glowing, breathing ball of the intro's colours under the panel drawing: it fades in over
// 1.2 s, drifts while the outline draws, grows into the card's shape by the drop and fades out
// in the half second after it. Drawn on every display frame by its fragment function.
class IntroOrb final : public platform::View {
 public:
  // The shader's inputs for one frame (the 48-byte block of the GPU form, padding left out).
  struct Uniforms {
    float size[2];
    float card[2];
    float radius;
    float corner;
    float time;
    float appear;
    float fade;
    float grain;
    float grow;
    friend bool operator==(const Uniforms&, const Uniforms&) = default;
  };

  // The drawable has this share of the layer's pixels on each axis: the glow is soft, and every
  // pixel is shaded on the CPU here.
  static constexpr double pixelFraction = 0.5;

  IntroOrb(IntroOutline outline, platform::Rect frame, double start, double drop);
  ~IntroOrb() override;

  // The block for time t after the start, a drawable of `pixels` and the layer's scale.
  static Uniforms uniforms(const IntroOutline& outline, double drop, double t, platform::Size pixels, double scale);
  // One pixel of the orb at (x, y) pixels from the top-left: straight r, g, b and alpha.
  static std::array<float, 4> fragment(const Uniforms& u, float x, float y);

  // Prepares the renderer and starts the display link; nothing when already started.
  void start();
  // Stops drawing for good and logs the frame counts.
  void stop();
  // One display-link tick at a media time.
  void step(double targetTimestamp);

  bool isStopped() const { return isStopped_; }
  bool isStarted() const { return started_; }
  long framesDrawn() const { return framesDrawn_; }
  long framesMissed() const { return framesMissed_; }
  double contentsScale() const { return contentsScale_; }
  platform::Size drawableSize() const { return drawableSize_; }

  void layout() override;
  void viewDidChangeBackingProperties() override;
  void viewDidMoveToWindow() override;

 private:
  void updateDrawable();
  void draw(double t);

  IntroOutline outline_;
  double start_;
  double drop_;
  bool started_ = false;
  bool isStopped_ = false;
  long framesDrawn_ = 0;
  long framesMissed_ = 0;
  double contentsScale_ = 2;
  platform::Size drawableSize_;
  std::unique_ptr<platform::DisplayLink> link_;
};

}  // namespace kivo
