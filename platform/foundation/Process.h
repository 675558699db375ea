#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/types.h>

namespace platform {

// How a finished program ended.
struct ExitStatus {
  enum class Kind { exited, signalled };
  Kind kind = Kind::exited;
  int code = 0;  // the exit code, or the signal that ended it

  bool succeeded() const { return kind == Kind::exited && code == 0; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

struct ProcessResult {
  ExitStatus status;
  bool timedOut = false;  // it outlived its time-out and was ended by a signal
  std::string standardOutput;
  std::string standardError;
};

struct ProcessFailure {
  enum class Kind { notFound, notExecutable, launchFailed, waitFailed };
  Kind kind = Kind::launchFailed;
  int code = 0;  // the errno behind it
  friend bool operator==(const ProcessFailure&, const ProcessFailure&) = default;
};

struct ProcessOptions {
  // When it passes the program's process group gets SIGTERM, and SIGKILL `killGrace` later.
  std::optional<std::chrono::nanoseconds> timeout;
  std::chrono::nanoseconds killGrace = std::chrono::seconds(2);
  std::optional<std::string> standardInput;  // none: /dev/null
  std::optional<std::filesystem::path> workingDirectory;
  // "NAME=value" entries; none: the caller's environment.
  std::optional<std::vector<std::string>> environment;
};

namespace Process {

// Runs a program with arguments (never through a shell: the arguments reach it as given),
// capturing what it writes, and waits until it ends. A program named without a "/" is looked
// up on PATH. The program runs in a process group of its own, so a time-out ends whatever it
// started too.
[[nodiscard]]
std::expected<ProcessResult, ProcessFailure> run(const std::filesystem::path& program,
                                                 const std::vector<std::string>& arguments,
                                                 const ProcessOptions& options = {});

// Every program we start begins as one started from a shell would: no signal blocked and every
// signal at its default action, whatever this process or the starting thread holds back or
// ignores for itself (a program that inherited a blocked SIGTERM cannot be ended politely).
// For posix_spawn: adds the mask and the defaults to the attributes, keeping their other flags.
void startWithDefaultSignals(posix_spawnattr_t& attributes);
// For a child set-up between fork and exec (GIO's, for example): the same, async-signal-safe.
void resetSignalsInChild() noexcept;

// Another running process as /proc shows it: its parent; none once it is gone.
std::optional<pid_t> parentOf(pid_t pid);
// Whether another running process was started for this process's session: it is this user's,
// and its environment gives KIVO_RUNTIME_DIR, XDG_RUNTIME_DIR and DISPLAY the values this
// process has (or leaves them unset as this one does). These are what a program started from
// another one inherits and keeps, and what sets the runtime folder and the screen they share.
// A process that is gone, or whose environment cannot be read, is not.
bool startedForThisSession(pid_t pid);

}  // namespace Process
}  // namespace platform
