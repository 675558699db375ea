#include "shared/LogSubsystem.h"

#include <fmt/format.h>

#include <cstdlib>

#include "platform/foundation/Bundle.h"

namespace kivo {

const std::string& logSubsystem() {
  // A function-local static is initialised once even when threads race to it. It is never destroyed:
  // work still running on a worker queue while the program exits goes on logging through it.
  static const std::string& subsystem = *new std::string([] {
    auto identifier = platform::Bundle::main().identifier();
    return identifier && !identifier->empty() ? *identifier : std::string("dk.brenvald.kivo");
  }());
  return subsystem;
}

bool isRunningTests() { return std::getenv("XCTestConfigurationFilePath") != nullptr; }

StageDuration StageDuration::from(std::chrono::nanoseconds duration) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  auto rest = duration - seconds;
  return {seconds.count(), rest.count() * 1'000'000'000LL};
}

std::string benchStageMessage(std::string_view stage, StageDuration duration, const std::optional<std::string>& note) {
  double milliseconds = double(duration.seconds) * 1000.0 + double(duration.attoseconds) / 1e15;
  std::string suffix = note ? " (" + *note + ")" : std::string();
  return fmt::format("{} på {:.1f} ms{}", stage, milliseconds, suffix);
}

void logBenchStage(std::string_view stage, StageDuration duration, const std::optional<std::string>& note,
                   const platform::Logger& log) {
  log.notice(benchStageMessage(stage, duration, note));
}

}  // namespace kivo
