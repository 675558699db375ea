#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/system/HotKeyCenter.h"

namespace kivo {

// One system-wide chord registered for this process. The code a press runs lives in a
// process-wide table under the registration's identifier, so a press that was already queued
// when the chord was unregistered finds nothing and is answered "not handled".
class HotKey final {
 public:
  using Handler = std::function<void()>;

  // Every registration of the process carries this signature.
  static constexpr std::uint32_t signature = platform::fourCharCode("KIVO");

  // Registers the chord (virtual key code, hot-key modifier bits); none when the system refuses
  // it, quietly. A refused registration still uses up its identifier.
  static std::unique_ptr<HotKey> create(std::uint32_t keyCode, std::uint32_t modifiers, Handler handler);

  ~HotKey();
  HotKey(const HotKey&) = delete;
  HotKey& operator=(const HotKey&) = delete;

  // Ends the registration; a second call does nothing.
  void unregister();

  std::uint32_t identifier() const { return identifier_; }
  bool isRegistered() const { return reference_.has_value(); }

  // Runs the code registered under the identifier; whether there was any.
  static bool fire(std::uint32_t identifier);
  // The process's handler of every hot-key event.
  static std::int32_t handleEvent(const platform::HotKeyEvent& event);

  // Forgets the installed handler and the counter, for tests that swap the hot-key center.
  static void resetForTesting();

 private:
  HotKey(std::uint32_t identifier, platform::HotKeyReference reference)
      : identifier_(identifier), reference_(reference) {}

  std::uint32_t identifier_ = 0;
  std::optional<platform::HotKeyReference> reference_;
};

}  // namespace kivo
