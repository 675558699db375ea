/*
 * Forwards requests on a running application to its workspace's control by process id, and answers
 * lookups by searching the full list the concrete workspace supplies. Lookups return the list's
 * own shared objects, not copies, so comparing by identity still works.
 */
#include "platform/system/Workspace.h"

#include <algorithm>

namespace platform {

bool RunningApplication::isActive() const {
  // The locked pointer keeps the control alive until the call returns; it is null once the control
  // has gone.
  auto control = control_.lock();
  return control != nullptr && !terminated_ && control->isActive(facts_.processIdentifier);
}

bool RunningApplication::activate() const {
  auto control = control_.lock();
  return control != nullptr && !terminated_ && control->activate(facts_.processIdentifier);
}

bool RunningApplication::terminate() const {
  auto control = control_.lock();
  // Checked before the call, since the system may reuse an ended process's id for an unrelated
  // one.
  return control != nullptr && !terminated_ && control->terminate(facts_.processIdentifier, false);
}

bool RunningApplication::forceTerminate() const {
  auto control = control_.lock();
  return control != nullptr && !terminated_ && control->terminate(facts_.processIdentifier, true);
}

bool RunningApplication::hide() const {
  auto control = control_.lock();
  return control != nullptr && !terminated_ && control->hide(facts_.processIdentifier);
}

std::vector<RunningApplicationRef> Workspace::runningApplications(const std::string& bundleIdentifier) {
  std::vector<RunningApplicationRef> result;
  for (auto& app : runningApplications()) {
    // An application without an identifier matches nothing, not even an empty string.
    if (app->bundleIdentifier() == bundleIdentifier) result.push_back(app);
  }
  return result;
}

RunningApplicationRef Workspace::runningApplication(pid_t pid) {
  for (auto& app : runningApplications()) {
    if (app->processIdentifier() == pid) return app;
  }
  return nullptr;
}

}  // namespace platform
