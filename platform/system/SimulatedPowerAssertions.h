#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/system/PowerAssertions.h"

namespace platform {

// Keep-awake assertions in memory. Held assertions can be read back; an assertion with a
// time-out is released by a timer on the main queue, as the platform releases it. Tests make a
// chosen creation fail with a status.
class SimulatedPowerAssertions final : public PowerAssertions {
 public:
  ~SimulatedPowerAssertions() override;

  [[nodiscard]] std::expected<PowerAssertionID, std::int32_t> create(const PowerAssertionRequest& request) override;
  std::int32_t release(PowerAssertionID id) override;

  // The creation after `successes` more successful ones fails with this status.
  void failAfter(std::size_t successes, std::int32_t status);
  std::map<PowerAssertionID, PowerAssertionRequest> held() const;
  // Every id in the order it was released (by a caller or by its time-out).
  std::vector<PowerAssertionID> released() const;

 private:
  mutable std::mutex mutex_;
  PowerAssertionID next_ = 1;
  std::map<PowerAssertionID, PowerAssertionRequest> held_;
  std::map<PowerAssertionID, std::pair<RunLoop*, RunLoop::TimerId>> timers_;
  std::vector<PowerAssertionID> released_;
  std::optional<std::pair<std::size_t, std::int32_t>> failure_;
};

}  // namespace platform
