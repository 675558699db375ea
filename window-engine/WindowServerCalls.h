#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/SystemLibraries.h"
#include "platform/system/WindowServer.h"

namespace vrel {

// The window server's calls that the engine looks up by name, the current prefix "SLS" first and
// the older "CGS" second. A call that is missing switches its feature off quietly.
//
// The platform's libraries are the process's defaults (SystemPlatform), which tests replace with
// a fresh set per test; a lookup therefore asks the current set each time rather than keeping the
// first answer for the life of the process.
enum class WindowServerCall {
  mainConnectionID,
  setConnectionProperty,
  copyManagedDisplaySpaces,
  copySpacesForWindows,
  registerNotifyProc,
  removeNotifyProc,
  windowIsOrderedIn,
  captureWindowList,
};

// The first of the names that the library exports; none without a library.
std::optional<std::string> lookUpSymbol(std::initializer_list<std::string_view> names,
                                        std::optional<platform::SystemLibraries::Handle> library);
// The same in the window server's library, opened by its path.
std::optional<std::string> lookUpSkyLight(std::initializer_list<std::string_view> names);

namespace WindowServerCalls {
// Whether the call is there.
bool has(WindowServerCall call);
// The window server serving the calls (the process's default).
platform::WindowServer& server();
platform::SystemLibraries& libraries();
}  // namespace WindowServerCalls

}  // namespace vrel
