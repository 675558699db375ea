/*
 * Switches the system's hot keys off and on through the window server and remembers the last state
 * it accepted. `setPaused` first compares with that flag, then uses a lookup made once per
 * process, and changes the flag only after a result of 0.
 */
#include "KivoSettings/controls/SystemHotKeys.h"

#include <optional>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/system/SystemLibraries.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/WindowServer.h"
#include "shared/LogSubsystem.h"

namespace kivo::SystemHotKeys {

namespace {

// These names serve only to check that the library exports both calls; the calls themselves go
// through `WindowServer`.
constexpr const char* modeCall = "CGSSetGlobalHotKeyOperatingMode";
constexpr const char* connectionCall = "CGSMainConnectionID";

bool pausedNow = false;

struct Lookup {
  bool done = false;
  bool found = false;
  std::int32_t connection = 0;
};
Lookup lookup;

// The call and the connection, looked up the first time they are needed.
const Lookup& resolve() {
  if (!lookup.done) {
    // Set before the search, so a failed lookup is remembered as well and the library is not
    // opened again.
    lookup.done = true;
    auto& libraries = platform::SystemPlatform::get<platform::SystemLibraries>();
    auto library = libraries.open(platform::SystemLibraries::windowServerPath);
    if (libraries.exports(library, modeCall) && libraries.exports(library, connectionCall)) {
      lookup.found = true;
      lookup.connection = platform::SystemPlatform::get<platform::WindowServer>().mainConnectionID();
    }
  }
  return lookup;
}

}  // namespace

bool paused() { return pausedNow; }

void setPaused(std::uint32_t mode, bool paused) {
  // Calls are not counted: one restore ends any number of pauses. Only `paused` is compared, so
  // callers must pass the `mode` that belongs to it.
  if (paused == pausedNow) return;
  platform::Logger log(logSubsystem(), "recorder");
  const Lookup& call = resolve();
  if (!call.found) {
    log.notice("system: genvejene kan ikke sættes på pause, symbolet findes ikke");
    return;
  }
  std::int32_t result =
      platform::SystemPlatform::get<platform::WindowServer>().setGlobalHotKeyOperatingMode(call.connection, mode);
  if (result != 0) {
    log.error("system: genvejene kunne ikke sættes, svaret var " + std::to_string(result));
    return;
  }
  pausedNow = paused;
  log.notice(std::string("system: genvejene er ") + (paused ? "sat på pause" : "givet tilbage"));
}

// Clears memory only; the window server is not asked to give the hot keys back.
void resetForTesting() {
  pausedNow = false;
  lookup = {};
}

}  // namespace kivo::SystemHotKeys
