#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/models/CaffeinePreset.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/PowerAssertions.h"

namespace kivo {

// Keep-awake: holds one power assertion per target of the chosen preset until the user stops
// it, its time runs out or the settings no longer allow it. At most one preset is held. Main
// thread only; the expiry is a timer of the main queue.
class CaffeineService final {
 public:
  struct Holding {
    CaffeinePreset preset;
    std::vector<platform::PowerAssertionID> ids;  // in creation order
  };

  static constexpr std::string_view assertionName = "Kivo";
  static constexpr std::string_view reason = "Kivo is keeping this computer awake.";

  CaffeineService(platform::UserDefaults& defaults, platform::PowerAssertions& assertions,
                  platform::RunLoop& mainQueue);
  ~CaffeineService();
  CaffeineService(const CaffeineService&) = delete;
  CaffeineService& operator=(const CaffeineService&) = delete;

  // Called when a hold starts, ends or is replaced.
  std::function<void()> onChange;

  // Stops the held preset (false), or starts holding another.
  bool toggle(const CaffeinePreset& preset);
  // Replaces any hold; true when every assertion was made.
  bool start(const CaffeinePreset& preset);
  void stop(bool notify);
  // Ends the hold when the settings no longer offer the held preset as it is.
  void settingsDidChange();

  const std::optional<Holding>& holding() const { return holding_; }
  std::optional<CaffeinePreset> heldPreset() const;
  bool hasExpiry() const { return expiry_.has_value(); }

 private:
  void scheduleExpiry(std::optional<std::int64_t> seconds);
  void releaseAll(const std::vector<platform::PowerAssertionID>& ids);

  platform::UserDefaults& defaults_;
  platform::PowerAssertions& assertions_;
  platform::RunLoop& mainQueue_;
  std::optional<Holding> holding_;
  std::optional<platform::RunLoop::TimerId> expiry_;
  // Timers that fire after the service is gone find this cleared and do nothing.
  std::shared_ptr<CaffeineService*> self_;
};

}  // namespace kivo
