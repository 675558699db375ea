#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"

namespace kivo {

// Runs Kivo's own executable (or any prepared program) as a child that does one job, reads what
// it prints, ends it when it runs too long and reports how it ended. Both calls block the calling
// thread; callers run them off the main thread.
namespace ChildProcess {

struct Ending {
  enum class Reason { exit, uncaughtSignal };
  std::string output;
  double milliseconds = 0;
  Reason reason = Reason::exit;
  std::int32_t status = 0;
  bool succeeded() const { return reason == Reason::exit && status == 0; }
};

// A configured program not yet started. Without an environment it inherits the caller's.
struct Task {
  std::filesystem::path executable;
  std::vector<std::string> arguments;
  std::optional<std::vector<std::string>> environment;
};

// How long a child that ignores the polite request to stop gets before it is killed.
inline constexpr std::chrono::milliseconds killGrace{500};

// The environment a child of Kivo gets: exactly HOME, MallocLargeCache=0 and KIVO_CHILD_PROCESS=1.
std::vector<std::string> childEnvironment();

// Kivo's own executable with exactly these arguments; none without an executable or when the
// start fails.
std::optional<Ending> runSelf(const std::vector<std::string>& arguments, std::chrono::nanoseconds timeout,
                              const platform::Logger& log);

// At the time-out the child's whole process group is asked to stop and, `killGrace` later,
// killed; reading ends when the child has ended, so a grandchild that keeps the pipe open
// cannot hold the caller.
std::optional<Ending> runTask(const Task& task, std::chrono::nanoseconds timeout, const platform::Logger& log);

}  // namespace ChildProcess

}  // namespace kivo
