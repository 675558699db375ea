#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Kivo/services/ClipboardLoan.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/Permissions.h"
#include "platform/system/SyntheticInput.h"
#include "platform/system/Workspace.h"

namespace kivo {

// Types text into other apps through the lent pasteboard: bring the target to the front, put
// the text on the pasteboard, press Delete for characters to take back, Command-V (Control-V in
// Linux programs) and Left arrows to place the caret, then give the pasteboard back. Main
// thread only; the waits are timers of the main queue, never a blocked thread.
class TextInsertion final {
 public:
  enum class Failure { secureInput, noTarget };

  struct Destination {
    enum class Kind { app, frontmost, previousApp };
    Kind kind = Kind::frontmost;
    platform::RunningApplicationRef application;  // for app; may be empty

    static Destination app(platform::RunningApplicationRef application) { return {Kind::app, std::move(application)}; }
    static Destination frontmost() { return {Kind::frontmost, nullptr}; }
    static Destination previousApp() { return {Kind::previousApp, nullptr}; }
    friend bool operator==(const Destination&, const Destination&) = default;
  };

  using Completion = std::function<void(std::optional<Failure>)>;

  static constexpr std::uint16_t deleteKey = 51, vKey = 9, leftArrowKey = 123;
  static constexpr std::uint64_t commandFlag = 0x100000, functionFlag = 0x800000;
  static constexpr std::chrono::milliseconds frontmostPoll{25};
  static constexpr int frontmostAttempts = 40;

  TextInsertion(platform::Workspace& workspace, platform::SyntheticInput& input, platform::Permissions& permissions,
                ClipboardLoan& loan, platform::RunLoop& mainQueue, pid_t ownProcess);

  void rememberFrontmostApp();
  platform::RunningApplicationRef previousApp() const { return previousApp_.lock(); }

  void prepareDestination(const Destination& destination, Completion done);
  void waitUntilFrontmost(platform::RunningApplicationRef application, std::function<void(bool)> done);
  // Key down then key up with exactly these flags; a half that cannot be posted is skipped.
  void postKey(std::uint16_t keyCode, std::uint64_t flags);
  // Counts below zero count as zero.
  void insert(std::string text, int cursorOffsetFromEnd, int deleting, const Destination& destination,
              Completion done);

  // "secureInput", "noTarget".
  static std::string_view name(Failure failure);

 private:
  void poll(platform::RunningApplicationRef application, int attempt, std::function<void(bool)> done);

  platform::Workspace& workspace_;
  platform::SyntheticInput& input_;
  platform::Permissions& permissions_;
  ClipboardLoan& loan_;
  platform::RunLoop& mainQueue_;
  const pid_t ownProcess_;
  std::weak_ptr<platform::RunningApplication> previousApp_;
  platform::Logger log_{"dk.brenvald.kivo", "insert"};
};

}  // namespace kivo
