#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/system/HotKeyCenter.h"

namespace platform {

// Hot keys without a display: registrations are kept in a table, tests press chords, and a chord
// can be marked as held by another app, which makes its registration fail as the real grab does.
// Presses reach the handler on the main queue, as they do for real; the statuses the handler
// answered are kept for tests to read.
class SimulatedHotKeyCenter final : public HotKeyCenter {
 public:
  std::int32_t installHandler(Handler handler, bool wantsReleases) override;
  [[nodiscard]]
  std::expected<HotKeyReference, std::int32_t> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                              HotKeyID identity) override;
  std::int32_t unregisterHotKey(HotKeyReference reference) override;

  // Another app holds (or lets go of) a chord.
  void setTakenByOtherApp(std::uint32_t keyCode, std::uint32_t modifiers, bool taken = true);
  // The next handler installations fail with this status (noErr lets them succeed again).
  void setInstallFailure(std::int32_t status) { installFailure_ = status; }

  // The user presses (and releases) a chord: when a registration holds it, its event is posted
  // to the main queue. Lock modifiers do not matter. Answers whether a registration held it.
  bool press(std::uint32_t keyCode, std::uint32_t modifiers);
  // Posts any event to the handler on the main queue, as the system would deliver it.
  void deliver(HotKeyEvent event);

  // Live registrations: chord -> identity.
  std::map<std::pair<std::uint32_t, std::uint32_t>, HotKeyID> registrations() const;
  std::size_t installCount() const { return installCount_; }
  std::size_t unregisterCount() const { return unregisterCount_; }
  // Statuses the handler answered, in delivery order.
  const std::vector<std::int32_t>& answers() const { return answers_; }

 private:
  struct Registration {
    std::uint32_t keyCode;
    std::uint32_t modifiers;
    HotKeyID identity;
  };
  std::optional<HotKeyReference> holder(std::uint32_t keyCode, std::uint32_t modifiers) const;

  Handler handler_;
  bool wantsReleases_ = false;
  std::int32_t installFailure_ = HotKeyStatus::noErr;
  std::size_t installCount_ = 0;
  std::size_t unregisterCount_ = 0;
  HotKeyReference nextReference_ = 1;
  std::map<HotKeyReference, Registration> live_;
  std::set<std::pair<std::uint32_t, std::uint32_t>> taken_;
  std::vector<std::int32_t> answers_;
  // Events still queued when the center goes away find this gone and do nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform
