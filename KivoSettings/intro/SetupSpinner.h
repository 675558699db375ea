#pragma once

#include "platform/ui/ProgressIndicator.h"

namespace kivo {

// The small spinner an access row shows while an answer is awaited; it remembers whether it was
// last started, so that start and stop each run once.
class SetupSpinner final : public platform::ProgressIndicator {
 public:
  SetupSpinner();
  bool isAnimating() const { return isAnimating_; }
  void start();
  void stop();

 private:
  bool isAnimating_ = false;
};

}  // namespace kivo
