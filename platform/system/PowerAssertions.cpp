#include "platform/system/PowerAssertions.h"

#include <xcb/screensaver.h>


#include "platform/system/FreedesktopPowerAssertions.h"
#include "platform/system/SimulatedPowerAssertions.h"
#include "platform/system/SystemPlatform.h"
#include "platform/x11/X11Connection.h"

namespace platform {

PowerAssertions& PowerAssertions::shared() { return SystemPlatform::get<PowerAssertions>(); }
std::unique_ptr<PowerAssertions> PowerAssertions::makeSimulated() { return std::make_unique<SimulatedPowerAssertions>(); }

std::unique_ptr<PowerAssertions> PowerAssertions::makeReal(X11Connection& connection) {
  FreedesktopPowerAssertions::Options options;
  // Without a screen-saver service the X server's own screen saver is held off instead. The
  // program's connection is the main thread's, where keep-awake asks.
  if (connection.extension(xcb_screensaver_id)) {
    options.suspendScreenSaver = [&connection](bool suspend) {
      return connection.check(xcb_screensaver_suspend_checked(connection.xcb(), suspend ? 1 : 0)).has_value();
    };
  }
  return std::make_unique<FreedesktopPowerAssertions>(std::move(options));
}

}  // namespace platform
