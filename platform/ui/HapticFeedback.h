#pragma once

#include <vector>

namespace platform {

// Feedback a trackpad can give. Linux machines have nothing to play it on, so the default
// performer only keeps a record of what was asked, which tests read.
class HapticFeedbackPerformer {
 public:
  enum class Pattern { generic, alignment, levelChange };
  enum class PerformanceTime { defaultTime, now, drawCompleted };
  struct Request {
    Pattern pattern;
    PerformanceTime time;
    friend bool operator==(const Request&, const Request&) = default;
  };

  virtual ~HapticFeedbackPerformer() = default;
  virtual void perform(Pattern pattern, PerformanceTime time) { requests.push_back({pattern, time}); }

  std::vector<Request> requests;
};

// The process's performer.
HapticFeedbackPerformer& defaultHapticPerformer();

}  // namespace platform
