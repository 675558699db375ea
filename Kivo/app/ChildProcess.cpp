/*
 * Runs a program, or this executable again, as a child with a time limit, and condenses the
 * outcome into an Ending with output, duration and exit status.
 */
#include "Kivo/app/ChildProcess.h"

#include <fmt/format.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Process.h"

namespace kivo::ChildProcess {

std::vector<std::string> childEnvironment() {
  return {"HOME=" + platform::Folders::home().string(), "MallocLargeCache=0", "KIVO_CHILD_PROCESS=1"};
}

// An empty result has two causes: the executable's own path is unknown, which is not logged, or
// runTask failed, which is.
std::optional<Ending> runSelf(const std::vector<std::string>& arguments, std::chrono::nanoseconds timeout,
                              const platform::Logger& log) {
  auto executable = platform::Bundle::main().executablePath();
  if (!executable) return std::nullopt;
  return runTask(Task{*executable, arguments, childEnvironment()}, timeout, log);
}

std::optional<Ending> runTask(const Task& task, std::chrono::nanoseconds timeout, const platform::Logger& log) {
  platform::ProcessOptions options;
  options.timeout = timeout;
  options.killGrace = killGrace;
  options.environment = task.environment;
  // The steady clock keeps the duration right even if the system time is changed during the run.
  auto start = std::chrono::steady_clock::now();
  auto result = platform::Process::run(task.executable, task.arguments, options);
  auto end = std::chrono::steady_clock::now();
  if (!result) {
    log.error(fmt::format("Underprocessen kunne ikke startes: NSPOSIXErrorDomain {}", result.error().code));
    return std::nullopt;
  }
  Ending ending;
  ending.output = std::move(result->standardOutput);
  // Counting in nanoseconds before dividing keeps fractions: 1,500,000 ns becomes 1.5 ms.
  ending.milliseconds = double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) / 1e6;
  // Any kind other than exited counts as a signal, so status must be read together with reason.
  ending.reason = result->status.kind == platform::ExitStatus::Kind::exited ? Ending::Reason::exit
                                                                              : Ending::Reason::uncaughtSignal;
  ending.status = result->status.code;
  return ending;
}

}  // namespace kivo::ChildProcess
