/*
 * Answers whether a library and a call in it exist, from tables filled once in the constructor. A
 * caller turns a path into a handle with open() and asks exports() about names; removals edit the
 * same tables, so they show in the next answer, even for handles already given out. One mutex
 * guards the tables after construction.
 */
#include "platform/system/SystemLibraries.h"

#include <initializer_list>

namespace platform {

namespace {

// Every call of the window server under both of its name prefixes: the current one first, the
// older one for callers that try it second.
std::set<std::string, std::less<>> windowServerCalls() {
  std::set<std::string, std::less<>> names;
  for (std::string_view call : {"MainConnectionID", "SetConnectionProperty", "CopyManagedDisplaySpaces",
                                "CopySpacesForWindows", "RegisterNotifyProc", "RemoveNotifyProc",
                                "WindowIsOrderedIn", "HWCaptureWindowList", "SetGlobalHotKeyOperatingMode"}) {
    // Each call goes in twice, so "MainConnectionID" gives SLSMainConnectionID and
    // CGSMainConnectionID; removing one leaves the other.
    names.insert("SLS" + std::string(call));
    names.insert("CGS" + std::string(call));
  }
  return names;
}

}  // namespace

SystemLibraries::SystemLibraries() {
  // The handles 1, 2 and 3 must stay distinct, because exports() finds a library by its number
  // alone.
  libraries_.emplace(std::string(windowServerPath), std::make_pair(1, windowServerCalls()));
  libraries_.emplace(std::string(graphicsPath),
                     std::make_pair(2, std::set<std::string, std::less<>>{"CGCursorIsVisible"}));
  libraries_.emplace(std::string(accessibilityPath),
                     std::make_pair(3, std::set<std::string, std::less<>>{"_AXUIElementGetWindow"}));
}

std::unique_ptr<SystemLibraries> SystemLibraries::makeSimulated() { return std::make_unique<SystemLibraries>(); }
std::unique_ptr<SystemLibraries> SystemLibraries::makeReal(X11Connection&) { return std::make_unique<SystemLibraries>(); }

std::optional<SystemLibraries::Handle> SystemLibraries::open(std::string_view path) const {
  std::lock_guard lock(mutex_);
  auto found = libraries_.find(path);
  if (found == libraries_.end()) return std::nullopt;
  return found->second.first;
}

bool SystemLibraries::exports(std::optional<Handle> library, std::string_view name) const {
  if (!library) return false;
  std::lock_guard lock(mutex_);
  // The map is keyed by path, so a handle needs a scan. The handle of a removed library matches
  // nothing and gives false.
  for (auto& [path, entry] : libraries_) {
    if (entry.first == *library) return entry.second.contains(name);
  }
  return false;
}

// open() releases the mutex before the other overload takes it; holding it across both would
// deadlock, as it is not recursive. An unknown path becomes an empty handle, hence false.
bool SystemLibraries::exports(std::string_view path, std::string_view name) const { return exports(open(path), name); }

void SystemLibraries::removeSymbol(std::string_view path, std::string_view name) {
  std::lock_guard lock(mutex_);
  auto found = libraries_.find(path);
  if (found == libraries_.end()) return;
  auto symbol = found->second.second.find(name);
  // Erased through the iterator, as erasing by a string_view key needs C++23.
  if (symbol != found->second.second.end()) found->second.second.erase(symbol);
}

void SystemLibraries::removeLibrary(std::string_view path) {
  std::lock_guard lock(mutex_);
  auto found = libraries_.find(path);
  if (found != libraries_.end()) libraries_.erase(found);
}

}  // namespace platform
