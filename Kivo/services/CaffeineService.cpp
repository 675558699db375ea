/*
 * Turns a preset into a set of power assertions and undoes them together. Starting first ends the
 * previous hold silently, then creates the assertions and arms a timer if the preset has a
 * duration. User toggles, expiry and settings changes all end a hold through the same stop path,
 * which clears the state before listeners are told.
 */
#include "Kivo/services/CaffeineService.h"

#include <algorithm>
#include <chrono>

#include "core/models/Caffeine.h"

namespace kivo {

CaffeineService::CaffeineService(platform::UserDefaults& defaults, platform::PowerAssertions& assertions,
                                 platform::RunLoop& mainQueue)
    : defaults_(defaults), assertions_(assertions), mainQueue_(mainQueue),
      self_(std::make_shared<CaffeineService*>(this)) {}

CaffeineService::~CaffeineService() {
  *self_ = nullptr;
  if (expiry_) mainQueue_.cancel(*expiry_);
}

std::optional<CaffeinePreset> CaffeineService::heldPreset() const {
  if (!holding_) return std::nullopt;
  return holding_->preset;
}

// Also returns false when a different preset could not be started, so false means nothing is held.
bool CaffeineService::toggle(const CaffeinePreset& preset) {
  if (holding_ && holding_->preset == preset) {
    stop(true);
    return false;
  }
  return start(preset);
}

bool CaffeineService::start(const CaffeinePreset& preset) {
  // Read before `stop(false)` clears the hold. If one preset is replaced by another that fails,
  // listeners still hear once that the first is gone.
  const bool heldBefore = holding_.has_value();
  // Listeners hear of a change unless the service was idle before and is idle after.
  auto notifyIfChanged = [&] {
    if ((heldBefore || holding_) && onChange) onChange();
  };
  stop(false);
  if (!Caffeine::isEnabled(defaults_) || !preset.isUsable()) {
    notifyIfChanged();
    return false;
  }
  std::vector<std::string_view> types;
  for (CaffeineTarget target : preset.targets) types.push_back(CaffeineTargets::rawValue(target));
  std::sort(types.begin(), types.end());

  const double timeout = preset.seconds ? static_cast<double>(*preset.seconds) : 0;
  std::vector<platform::PowerAssertionID> ids;
  for (std::string_view type : types) {
    platform::PowerAssertionRequest request{std::string(type), std::string(assertionName), preset.name,
                                            std::string(reason), timeout};
    auto created = assertions_.create(request);
    if (!created) {
      // All or nothing: if the second of two assertions fails, the first is released and no hold
      // is recorded.
      releaseAll(ids);
      notifyIfChanged();
      return false;
    }
    ids.push_back(*created);
  }
  holding_ = Holding{preset, std::move(ids)};
  scheduleExpiry(preset.seconds);
  notifyIfChanged();
  return true;
}

void CaffeineService::scheduleExpiry(std::optional<std::int64_t> seconds) {
  if (!seconds || *seconds <= 0) return;
  std::weak_ptr<CaffeineService*> weak = self_;
  expiry_ = mainQueue_.after(std::chrono::seconds(*seconds), [weak] {
    // The service may be gone by the time this runs, so it is reached through the weak pointer and
    // not through `this`.
    auto self = weak.lock();
    if (!self || !*self) return;
    (*self)->expiry_.reset();  // this timer has fired: nothing to cancel
    (*self)->stop(true);
  });
}

void CaffeineService::stop(bool notify) {
  // The timer goes first, even with no hold, so an old expiry cannot end a hold started later.
  if (expiry_) {
    mainQueue_.cancel(*expiry_);
    expiry_.reset();
  }
  if (!holding_) return;
  std::vector<platform::PowerAssertionID> ids = std::move(holding_->ids);
  // Cleared before `onChange` runs, so a listener that asks for the held preset finds none.
  holding_.reset();
  releaseAll(ids);
  if (notify && onChange) onChange();
}

void CaffeineService::releaseAll(const std::vector<platform::PowerAssertionID>& ids) {
  // A release that fails has nothing left to undo: the assertion is gone either way.
  for (platform::PowerAssertionID id : ids) (void)assertions_.release(id);
}

void CaffeineService::settingsDidChange() {
  if (!holding_) return;
  // Stays empty when the feature is off, so the search fails and the hold ends. A preset edited so
  // that it no longer compares equal ends it too.
  std::vector<CaffeinePreset> allowed;
  if (Caffeine::isEnabled(defaults_)) allowed = Caffeine::usablePresets(Caffeine::presets(defaults_));
  if (std::find(allowed.begin(), allowed.end(), holding_->preset) == allowed.end()) stop(true);
}

}  // namespace kivo
