#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Log.h"

namespace kivo {

// The subsystem every logger of the program writes under: the main bundle's identifier, or
// "dk.brenvald.kivo" for a bare executable. Computed once, readable from any thread.
const std::string& logSubsystem();

// Whether the process runs under the test runner ("XCTestConfigurationFilePath" present, with
// any value, even empty). Read anew on each call, so a test can set and clear it.
bool isRunningTests();

// A measured stage, as the monotonic clock gives it: whole seconds and attoseconds.
struct StageDuration {
  std::int64_t seconds = 0;
  std::int64_t attoseconds = 0;
  static StageDuration from(std::chrono::nanoseconds duration);
};

// The line a measured stage writes: "<stage> på <ms with one decimal> ms[ (<note>)]".
std::string benchStageMessage(std::string_view stage, StageDuration duration, const std::optional<std::string>& note);

// Writes that line at the default level.
void logBenchStage(std::string_view stage, StageDuration duration, const std::optional<std::string>& note,
                   const platform::Logger& log);

}  // namespace kivo
