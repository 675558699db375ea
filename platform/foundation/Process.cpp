/*
 * Runs a program as a child process and collects its output and exit status, prepares signals for
 * started programs, and reads facts about other processes from /proc. run() connects the child's
 * standard streams, spawns it in a process group of its own, and then does everything in one poll
 * loop: it feeds the input, drains both outputs, keeps the deadlines and looks for the child's
 * end. These must go on side by side, since a child blocked on a full pipe would never finish.
 */
#include "platform/foundation/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::Process {
namespace {

using Steady = std::chrono::steady_clock;

// Owns both ends of a pipe and closes those still open when it goes. Close-on-exec keeps them from
// every program this process starts; the copies that dup2 makes for the child do not carry that
// flag.
class Pipe {
 public:
  Pipe() {
    if (::pipe2(ends_, O_CLOEXEC) != 0) {
      ends_[0] = ends_[1] = -1;
    }
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  bool valid() const { return ends_[0] >= 0; }
  int read() const { return ends_[0]; }
  int write() const { return ends_[1]; }
  void closeRead() { closeEnd(0); }
  void closeWrite() { closeEnd(1); }

 private:
  void closeEnd(int which) {
    if (ends_[which] >= 0) {
      ::close(ends_[which]);
      ends_[which] = -1;
    }
  }
  int ends_[2];
};

void setNonBlocking(int descriptor) { ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK); }

// Reads what is there; answers false once the pipe reached its end (or failed).
bool readAvailable(int descriptor, std::string& into) {
  char buffer[16384];
  // The descriptor must be non-blocking: the loop ends when read has nothing more for now (EAGAIN,
  // answered true) or reports the end with 0 (answered false). A blocking one would hold the
  // caller here.
  for (;;) {
    ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count > 0) {
      into.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) {
      continue;
    }
    return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

ExitStatus statusFrom(int raw) {
  if (WIFSIGNALED(raw)) {
    return {ExitStatus::Kind::signalled, WTERMSIG(raw)};
  }
  // A wait without WUNTRACED reports only children that have ended, so one that was not signalled
  // has exited.
  return {ExitStatus::Kind::exited, WEXITSTATUS(raw)};
}

// Writing to a program that stopped reading must fail with EPIPE, not end us with SIGPIPE.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_);
  }
  ~SigpipeBlocked() {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    timespec none{};
    // A SIGPIPE raised while blocked is still pending and would strike as soon as the old mask
    // returns, so it is taken away first. The zero timeout makes this a look, not a wait.
    while (::sigtimedwait(&pipeOnly, nullptr, &none) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t previous_;
};

}  // namespace

void startWithDefaultSignals(posix_spawnattr_t& attributes) {
  sigset_t none, all;
  sigemptyset(&none);
  // Every bit, not sigfillset: that leaves out the C library's two internal signals, which its
  // posix_spawn then sets to ignored in the child, and an ignored signal stays so across exec.
  std::memset(&all, 0xff, sizeof all);
  // The signal mask is kept across exec: what the calling thread blocks would otherwise stay
  // blocked in the program.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Added to the flags already set, so that choices such as run()'s process group are kept.
  short flags = 0;
  posix_spawnattr_getflags(&attributes, &flags);
  posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

void resetSignalsInChild() noexcept {
  // Caught signals fall back to their defaults at exec by themselves; ignored ones would not.
  // The kernel is asked directly: the C library refuses its own two internal signals, and a
  // parent that started us with one of them ignored would hand that on to every program.
  struct KernelAction {
    // Laid out as the kernel takes it, not as the C library's struct sigaction. The size given
    // with each call is that of the kernel's signal mask, which it checks.
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
  };
  for (int number = 1; number < NSIG; ++number) {
    // The kernel lets no process ignore these two or change their action.
    if (number == SIGKILL || number == SIGSTOP) continue;
    KernelAction current{};
    if (::syscall(SYS_rt_sigaction, number, nullptr, &current, sizeof current.mask) == 0 &&
        current.handler == SIG_IGN) {
      KernelAction defaults{};
      defaults.handler = SIG_DFL;
      (void)::syscall(SYS_rt_sigaction, number, &defaults, nullptr, sizeof defaults.mask);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Blocks the calling thread until the program has ended or waiting for it fails. A non-zero exit
// code or a timeout is part of the result; ProcessFailure is for pipes, a launch or a wait that
// failed.
std::expected<ProcessResult, ProcessFailure> run(const std::filesystem::path& program,
                                                 const std::vector<std::string>& arguments,
                                                 const ProcessOptions& options) {
  Pipe output, error, input;
  if (!output.valid() || !error.valid() || !input.valid()) {
    return std::unexpected(ProcessFailure{ProcessFailure::Kind::launchFailed, errno});
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.standardInput) {
    posix_spawn_file_actions_adddup2(&actions, input.read(), STDIN_FILENO);
  } else {
    // Without input the child finds the end of its standard input at once, rather than reading
    // ours.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, output.write(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error.write(), STDERR_FILENO);
  if (options.workingDirectory) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());
  }

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 makes the child leader of a new group whose id is its pid, so kill(-pid) also reaches
  // the programs it started that stayed in the group.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Must follow setflags, which replaces all flags and would drop the signal ones.
  startWithDefaultSignals(attributes);

  std::vector<std::string> argumentStorage;
  argumentStorage.push_back(program.string());
  argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only when the storage is complete: a vector that grows moves its strings
  // and would leave them dangling.
  for (auto& argument : argumentStorage) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environmentStorage;
  std::vector<char*> envp;
  char** environment = environ;
  // A given environment replaces ours entirely; nothing is merged.
  if (options.environment) {
    environmentStorage = *options.environment;
    for (auto& entry : environmentStorage) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    environment = envp.data();
  }

  pid_t pid = 0;
  // "ls" is looked up in PATH, while "./ls" and "/bin/ls" are used as paths.
  bool searchPath = program.string().find('/') == std::string::npos;
  int spawned = searchPath ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environment)
                           : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself rather than setting errno.
  if (spawned != 0) {
    auto kind = spawned == ENOENT || spawned == ENOTDIR ? ProcessFailure::Kind::notFound
                : spawned == EACCES || spawned == ENOEXEC ? ProcessFailure::Kind::notExecutable
                                                          : ProcessFailure::Kind::launchFailed;
    return std::unexpected(ProcessFailure{kind, spawned});
  }

  // Our copies of the child's ends must go: holding a write end would keep its output from ever
  // reaching the end, and holding the read end would keep a write to a child that stopped reading
  // from failing.
  output.closeWrite();
  error.closeWrite();
  input.closeRead();
  setNonBlocking(output.read());
  setNonBlocking(error.read());
  std::optional<SigpipeBlocked> sigpipe;
  std::string_view pending;
  if (options.standardInput && !options.standardInput->empty()) {
    sigpipe.emplace();
    setNonBlocking(input.write());
    pending = *options.standardInput;
  } else {
    // With input that is given but empty, this shows the child an immediate end.
    input.closeWrite();
  }

  // This descriptor becomes readable when the child ends, which wakes poll at once. Where the
  // kernel has none, the result is negative and the loop checks at short intervals.
  int processDescriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ProcessResult result;
  bool outputOpen = true, errorOpen = true, exited = false;
  int raw = 0;
  auto start = Steady::now();
  std::optional<Steady::time_point> terminateAt, killAt;
  if (options.timeout) {
    terminateAt = start + std::chrono::duration_cast<Steady::duration>(*options.timeout);
  }

  while (!exited) {
    auto now = Steady::now();
    // With a timeout of 5 s and a killGrace of 2 s, SIGTERM goes out after 5 s and SIGKILL after 7
    // s if the child is still there. Only one of the two deadlines is set at a time.
    if (terminateAt && now >= *terminateAt) {
      ::kill(-pid, SIGTERM);
      result.timedOut = true;
      terminateAt.reset();
      killAt = now + std::chrono::duration_cast<Steady::duration>(options.killGrace);
    }
    if (killAt && now >= *killAt) {
      ::kill(-pid, SIGKILL);
      killAt.reset();
    }
    // Built anew each round without the streams that have ended: a pipe at its end is always ready
    // and would keep the loop spinning.
    std::vector<pollfd> descriptors;
    if (outputOpen) descriptors.push_back({output.read(), POLLIN, 0});
    if (errorOpen) descriptors.push_back({error.read(), POLLIN, 0});
    if (!pending.empty()) descriptors.push_back({input.write(), POLLOUT, 0});
    if (processDescriptor >= 0) descriptors.push_back({processDescriptor, POLLIN, 0});

    int wait = -1;
    auto next = terminateAt ? terminateAt : killAt;
    if (next) {
      // Rounded up: 0.4 ms cut down to 0 would make poll return at once, over and over, until the
      // deadline.
      wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*next - now).count());
      wait = std::max(wait, 0);
    }
    if (processDescriptor < 0) {
      wait = wait < 0 ? 20 : std::min(wait, 20);  // no process descriptor: look in on it now and then
    }
    int ready = ::poll(descriptors.data(), descriptors.size(), wait);
    if (ready < 0 && errno != EINTR) {
      break;
    }
    // What poll reported is not looked at: the pipes are non-blocking, so each open one is simply
    // tried.
    if (outputOpen) outputOpen = readAvailable(output.read(), result.standardOutput);
    if (errorOpen) errorOpen = readAvailable(error.read(), result.standardError);
    if (!pending.empty()) {
      ssize_t written = ::write(input.write(), pending.data(), pending.size());
      if (written > 0) {
        pending.remove_prefix(static_cast<std::size_t>(written));
      } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        // The child no longer reads (EPIPE) or the pipe failed: the rest of the input is dropped,
        // but its output is still collected.
        pending = {};
      }
      if (pending.empty()) {
        // Tells the child that its input is complete; a program that reads to the end would
        // otherwise wait forever.
        input.closeWrite();
      }
    }
    pid_t waited = ::waitpid(pid, &raw, WNOHANG);
    if (waited == pid) {
      exited = true;
    } else if (waited < 0 && errno != EINTR) {
      if (processDescriptor >= 0) ::close(processDescriptor);
      return std::unexpected(ProcessFailure{ProcessFailure::Kind::waitFailed, errno});
    }
  }
  if (processDescriptor >= 0) {
    ::close(processDescriptor);
  }
  // What the program wrote before it ended is still in the pipes; something it left running
  // may hold them open, so read what is there rather than wait for their end.
  if (outputOpen) readAvailable(output.read(), result.standardOutput);
  if (errorOpen) readAvailable(error.read(), result.standardError);
  // Only after poll failed: the group is killed first so that the wait can end, and the status
  // then tells of the signal or of an exit just before it.
  if (!exited) {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &raw, 0);
  }
  result.status = statusFrom(raw);
  return result;
}

namespace {

// A field of /proc/<pid>/status ("PPid", "Uid"), its first value.
std::optional<long> statusField(pid_t pid, std::string_view field) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    // The colon must follow directly, so a longer name with the same start does not match. For
    // "Uid:" stol skips the tab and reads the first number, the real user id.
    if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 && line[field.size()] == ':') {
      try {
        return std::stol(line.substr(field.size() + 1));
      } catch (...) {
        return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

// The value a NUL-separated environment block gives a variable; none when it is not set.
std::optional<std::string> variableIn(std::string_view block, std::string_view name) {
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find('\0', start);
    if (end == std::string_view::npos) end = block.size();
    std::string_view entry = block.substr(start, end - start);
    // For "DISPLAY", the entry "DISPLAY=:0" gives ":0"; "DISPLAY=" gives an empty string, which is
    // not the same as none.
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=') {
      return std::string(entry.substr(name.size() + 1));
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> ownVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

std::optional<pid_t> parentOf(pid_t pid) {
  auto parent = statusField(pid, "PPid");
  return parent ? std::optional<pid_t>(static_cast<pid_t>(*parent)) : std::nullopt;
}

bool startedForThisSession(pid_t pid) {
  // A process that has gone has no value here, which equals no user id, so the answer is false.
  if (statusField(pid, "Uid") != static_cast<long>(::getuid())) return false;
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string environment(std::istreambuf_iterator<char>(file), {});
  // Nothing could be read, or the process has no environment: it cannot be matched to this
  // session.
  if (environment.empty()) return false;
  for (const char* name : {"KIVO_RUNTIME_DIR", "XDG_RUNTIME_DIR", "DISPLAY"}) {
    // Unset on both sides counts as equal; set on one side only does not.
    if (variableIn(environment, name) != ownVariable(name)) return false;
  }
  return true;
}

}  // namespace platform::Process
