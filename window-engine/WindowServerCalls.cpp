/*
 * Finds window server calls by name and hands out the process's window server and library set. has
 * maps a call to its candidate names, lookUpSkyLight opens the library, and lookUpSymbol tests the
 * names in turn. has uses the name found only as a yes or no; callers make the call itself through
 * server().
 */
#include "window-engine/WindowServerCalls.h"

#include "platform/system/SystemPlatform.h"

namespace vrel {

using platform::SystemLibraries;

std::optional<std::string> lookUpSymbol(std::initializer_list<std::string_view> names,
                                        std::optional<SystemLibraries::Handle> library) {
  if (!library) return std::nullopt;
  auto& libraries = WindowServerCalls::libraries();
  for (std::string_view n : names) {
    // The order of the list decides: with the first name gone and the second exported, the second
    // is returned, and later names are not asked once one matches.
    if (libraries.exports(library, n)) return std::string(n);
  }
  return std::nullopt;
}

std::optional<std::string> lookUpSkyLight(std::initializer_list<std::string_view> names) {
  return lookUpSymbol(names, WindowServerCalls::libraries().open(SystemLibraries::windowServerPath));
}

namespace WindowServerCalls {

platform::WindowServer& server() { return platform::SystemPlatform::get<platform::WindowServer>(); }
SystemLibraries& libraries() { return platform::SystemPlatform::get<SystemLibraries>(); }

bool has(WindowServerCall call) {
  // There is no default case, so a compiler that warns about unhandled enumerators reports a new
  // call left out here; the return below the switch serves values outside the enumeration.
  switch (call) {
    case WindowServerCall::mainConnectionID: return lookUpSkyLight({"SLSMainConnectionID", "CGSMainConnectionID"}).has_value();
    case WindowServerCall::setConnectionProperty:
      return lookUpSkyLight({"SLSSetConnectionProperty", "CGSSetConnectionProperty"}).has_value();
    case WindowServerCall::copyManagedDisplaySpaces:
      return lookUpSkyLight({"SLSCopyManagedDisplaySpaces", "CGSCopyManagedDisplaySpaces"}).has_value();
    case WindowServerCall::copySpacesForWindows:
      return lookUpSkyLight({"SLSCopySpacesForWindows", "CGSCopySpacesForWindows"}).has_value();
    case WindowServerCall::registerNotifyProc:
      return lookUpSkyLight({"SLSRegisterNotifyProc", "CGSRegisterNotifyProc"}).has_value();
    case WindowServerCall::removeNotifyProc:
      return lookUpSkyLight({"SLSRemoveNotifyProc", "CGSRemoveNotifyProc"}).has_value();
    case WindowServerCall::windowIsOrderedIn:
      return lookUpSkyLight({"SLSWindowIsOrderedIn", "CGSWindowIsOrderedIn"}).has_value();
    case WindowServerCall::captureWindowList:
      return lookUpSkyLight({"SLSHWCaptureWindowList", "CGSHWCaptureWindowList"}).has_value();
  }
  return false;
}

}  // namespace WindowServerCalls

}  // namespace vrel
