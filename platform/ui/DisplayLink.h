#pragma once

#include <functional>
#include <memory>

namespace platform {

// Calls its owner once per frame of the display while running, with the frame's media time
// and the time the next frame is due. Frames are the animation driver's steps, which the frame
// scheduler runs at the main screen's refresh (tests may also call
// AnimationDriver::advanceAnimations); a preferred rate below the screen's skips frames.
class DisplayLink final {
 public:
  using Callback = std::function<void(double timestamp, double targetTimestamp)>;

  explicit DisplayLink(Callback callback);
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  // Frames per second the owner would like; the display may deliver fewer.
  void setPreferredFrameRate(double minimum, double maximum, double preferred);
  double preferredFrameRate() const { return preferred_; }
  void start();
  void stop();
  bool isRunning() const { return *running_; }

 private:
  Callback callback_;
  std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
  double minimum_ = 0, maximum_ = 120, preferred_ = 60;
};

}  // namespace platform
