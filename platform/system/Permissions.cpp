/*
 * Hands out the process-wide permissions object and implements the simulated one, whose answers
 * are plain flags set by its caller. One mutex guards the flags and the request counter, so
 * setters and queries may run on different threads.
 */
#include "platform/system/Permissions.h"

#include "platform/system/SystemPlatform.h"

namespace platform {

Permissions& Permissions::shared() { return SystemPlatform::get<Permissions>(); }
std::unique_ptr<Permissions> Permissions::makeSimulated() { return std::make_unique<SimulatedPermissions>(); }

bool SimulatedPermissions::screenCaptureAccess() {
  std::lock_guard lock(mutex_);
  return screenCapture_;
}

// Counts every request, even when access is already granted. A refused request leaves the state as
// it was.
bool SimulatedPermissions::requestScreenCaptureAccess() {
  std::lock_guard lock(mutex_);
  ++requests_;
  if (grantsOnRequest_) screenCapture_ = true;
  return screenCapture_;
}

bool SimulatedPermissions::isSecureInputEnabled() {
  std::lock_guard lock(mutex_);
  return secureInput_;
}

void SimulatedPermissions::setScreenCapture(bool granted) {
  std::lock_guard lock(mutex_);
  screenCapture_ = granted;
}

// Affects later requests only; access already given stays.
void SimulatedPermissions::setGrantsOnRequest(bool grants) {
  std::lock_guard lock(mutex_);
  grantsOnRequest_ = grants;
}

void SimulatedPermissions::setSecureInput(bool enabled) {
  std::lock_guard lock(mutex_);
  secureInput_ = enabled;
}

int SimulatedPermissions::screenCaptureRequests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace platform
