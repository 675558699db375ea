#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class X11Connection;

// The kinds of keep-awake assertion, by the platform's names.
namespace PowerAssertionType {
inline constexpr std::string_view preventUserIdleDisplaySleep = "PreventUserIdleDisplaySleep";
inline constexpr std::string_view preventUserIdleSystemSleep = "PreventUserIdleSystemSleep";
inline constexpr std::string_view preventDiskIdle = "PreventDiskIdle";
}  // namespace PowerAssertionType

namespace PowerAssertionStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t badArgument = -536870206;   // an unknown type, an empty name
inline constexpr std::int32_t notPermitted = -536870174;  // the session refused the inhibitor
inline constexpr std::int32_t notFound = -536870160;      // no such assertion
}  // namespace PowerAssertionStatus

// What an assertion is asked for with: the type, the name and details shown to the user, the
// reason, and a time-out in seconds after which the platform releases it by itself (0: none).
struct PowerAssertionRequest {
  std::string type;
  std::string name;
  std::string details;
  std::string reason;
  double timeoutSeconds = 0;
};

using PowerAssertionID = std::uint32_t;

// Keep-awake assertions: while one is held the desktop does not idle into the screen saver
// (display) or into sleep (system). The real implementation inhibits the session's screen saver
// (org.freedesktop.ScreenSaver over the session bus, else the X screen-saver extension) and
// idle sleep through logind where it answers; every assertion still held is released when the
// implementation goes away, and the bus drops them when the process ends.
class PowerAssertions {
 public:
  virtual ~PowerAssertions() = default;

  [[nodiscard]] virtual std::expected<PowerAssertionID, std::int32_t> create(const PowerAssertionRequest& request) = 0;
  virtual std::int32_t release(PowerAssertionID id) = 0;

  // The process-wide default (SystemPlatform::get<PowerAssertions>()) and its two makers.
  static PowerAssertions& shared();
  static std::unique_ptr<PowerAssertions> makeSimulated();
  static std::unique_ptr<PowerAssertions> makeReal(X11Connection& connection);
};

}  // namespace platform
