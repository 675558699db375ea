#include "platform/system/Thumbnailers.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Process.h"
#include "platform/system/DesktopEntries.h"
#include "platform/system/ThumbnailCache.h"

extern char** environ;

namespace platform::Thumbnailers {

namespace {

constexpr const char* group = "Thumbnailer Entry";

const Logger& log() {
  static const Logger logger("dk.brenvald.kivo", "thumbnails");
  return logger;
}

// The file's text when it is a regular file within the bound; the open never waits on a pipe.
std::optional<std::string> readBounded(const std::filesystem::path& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return std::nullopt;
  struct stat facts {};
  if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode) ||
      static_cast<std::uintmax_t>(facts.st_size) > largestFile) {
    ::close(descriptor);
    return std::nullopt;
  }
  std::string text(largestFile + 1, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    ssize_t got = ::read(descriptor, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  if (filled > largestFile) return std::nullopt;
  text.resize(filled);
  return text;
}

std::optional<std::string> stringKey(GKeyFile* file, const char* key) {
  gchar* value = g_key_file_get_string(file, group, key, nullptr);
  if (value == nullptr) return std::nullopt;
  std::string result = value;
  g_free(value);
  return result;
}

// A private folder of our own for one run's output, so that no other user can put a file or a
// link where the thumbnailer writes, nor read what it wrote.
std::optional<std::filesystem::path> privateFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/kivo-thumbnail-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return std::filesystem::path(pattern);
}

// The program a command names, searched on PATH as the shell would; empty when there is none.
std::string programPath(const std::string& name) {
  auto runnable = [](const std::string& candidate) {
    struct stat facts {};
    return ::stat(candidate.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
  };
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (runnable(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
}

// The kill list of the keeper: every child it has now, as the kernel lists them (orphans of the
// thumbnailer's own children come to it, being their subreaper). Only system calls: the keeper
// is a fork of a process with threads.
int childrenOf(pid_t keeper, pid_t* found, int room) {
  char path[64] = "/proc/self/task/";
  char digits[16];
  int length = 0;
  for (unsigned value = static_cast<unsigned>(keeper); value != 0 || length == 0; value /= 10) {
    digits[length++] = static_cast<char>('0' + value % 10);
  }
  char* end = path + std::strlen(path);
  while (length > 0) *end++ = digits[--length];
  std::memcpy(end, "/children", sizeof "/children");
  int file = ::open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return -1;
  char text[4096];
  ssize_t got = 0;
  while (true) {
    got = ::read(file, text, sizeof text);
    if (got >= 0 || errno != EINTR) break;
  }
  ::close(file);
  int count = 0;
  pid_t value = 0;
  bool inNumber = false;
  for (ssize_t i = 0; i < got && count < room; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      inNumber = true;
    } else if (inNumber) {
      found[count++] = value;
      value = 0;
      inNumber = false;
    }
  }
  if (inNumber && count < room) found[count++] = value;
  return count;
}

// The keeper, in the child: a subreaper that runs the thumbnailer in a group of its own, waits for
// it to end or for the stop (a byte on `stop`, or its other end closing when Kivo goes), and
// then ends whatever is left below it, a grandchild in a session of its own included. Its exit
// status is the thumbnailer's own exit status, or 125 when it did not exit by itself.
[[noreturn]] void keep(const char* program, char* const* argv, int devNull, int stop) {
  ::setpgid(0, 0);
  // Only what it needs stays open: a copy of Kivo's descriptors (its locks among them) would
  // otherwise live on in the keeper and the thumbnailer.
  int nullCopy = ::fcntl(devNull, F_DUPFD, 100);
  int stopCopy = ::fcntl(stop, F_DUPFD, 100);
  if (nullCopy < 0 || stopCopy < 0 || ::dup2(nullCopy, 3) < 0 || ::dup2(stopCopy, 4) < 0) ::_exit(126);
  devNull = 3;
  stop = 4;
  (void)::syscall(SYS_close_range, 5u, ~0u, 0u);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  Process::resetSignalsInChild();
  for (int number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(number, &defaults, nullptr);
  }
  const pid_t keeper = ::getpid();
  pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    // Nothing is read from the child, and nothing it says may fill a pipe and stop it.
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::close(devNull);
    ::close(stop);
    ::execve(program, argv, environ);
    ::_exit(127);
  }
  if (child < 0) ::_exit(126);
  int status = 0;
  bool exited = false;
  int childWatch = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  while (true) {
    pid_t reaped = ::waitpid(child, &status, WNOHANG);
    if (reaped == child) {
      exited = true;
      break;
    }
    if (reaped < 0 && errno != EINTR) break;
    pollfd watches[2] = {{stop, POLLIN, 0}, {childWatch, POLLIN, 0}};
    int ready = ::poll(watches, childWatch >= 0 ? 2 : 1, childWatch >= 0 ? -1 : 20);
    if (ready > 0 && watches[0].revents != 0) break;
  }
  if (!exited) ::kill(-child, SIGKILL);
  // Whatever is left below: killed, and reaped as it ends, until nothing is.
  while (true) {
    pid_t left[256];
    int count = childrenOf(keeper, left, 256);
    if (count < 0) {
      // No list of children from this kernel: the thumbnailer's group is all that can be named.
      ::kill(-child, SIGKILL);
      while (::waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      break;
    }
    for (int i = 0; i < count; ++i) ::kill(left[i], SIGKILL);
    int ignored = 0;
    pid_t reaped = ::waitpid(-1, &ignored, 0);
    if (reaped < 0 && errno == ECHILD) break;
  }
  ::_exit(exited && WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

// Starts the keeper with the thumbnailer under it; -1 when the program cannot be found or the
// keeper not started. Everything the keeper needs is made here, before the fork.
pid_t start(const std::vector<std::string>& arguments, int stop) {
  std::string program = programPath(arguments.front());
  if (program.empty()) return -1;
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) keep(program.c_str(), argv.data(), devNull, stop);
  ::close(devNull);
  if (pid > 0) ::setpgid(pid, pid);  // as the keeper does itself, so that the group is there at once
  return pid;
}

}  // namespace

std::vector<std::filesystem::path> folders(const Environment& environment) {
  std::vector<std::filesystem::path> result;
  auto dataHome = environment("XDG_DATA_HOME");
  if (dataHome && !dataHome->empty() && dataHome->front() == '/') {
    result.push_back(std::filesystem::path(*dataHome) / "thumbnailers");
  } else if (auto home = environment("HOME"); home && !home->empty() && home->front() == '/') {
    result.push_back(std::filesystem::path(*home) / ".local/share/thumbnailers");
  } else {
    result.push_back(Folders::home() / ".local/share/thumbnailers");
  }
  for (const auto& dir : Folders::dataDirectories(environment("XDG_DATA_DIRS").value_or(""))) {
    std::filesystem::path folder = dir / "thumbnailers";
    if (std::ranges::find(result, folder) == result.end()) result.push_back(folder);
  }
  return result;
}

std::optional<Thumbnailer> read(const std::filesystem::path& file) {
  auto text = readBounded(file);
  if (!text) return std::nullopt;
  GKeyFile* keys = g_key_file_new();
  std::optional<Thumbnailer> result;
  if (g_key_file_load_from_data(keys, text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) {
    auto exec = stringKey(keys, "Exec");
    gsize count = 0;
    gchar** types = g_key_file_get_string_list(keys, group, "MimeType", &count, nullptr);
    if (exec && !exec->empty() && types != nullptr && count > 0) {
      Thumbnailer thumbnailer{file, *exec, {}};
      for (gsize i = 0; i < count; ++i) {
        if (types[i][0] != '\0') thumbnailer.mimeTypes.emplace_back(types[i]);
      }
      if (!thumbnailer.mimeTypes.empty()) result = std::move(thumbnailer);
    }
    g_strfreev(types);
    if (result) {
      // A thumbnailer whose program is not installed is as good as none.
      auto tryExec = stringKey(keys, "TryExec");
      auto command = DesktopEntries::commandLine(result->exec);
      const std::string& program = tryExec && !tryExec->empty() ? *tryExec : (command.empty() ? "" : command.front());
      if (!DesktopEntries::programExists(program, Languages::processEnvironment())) result.reset();
    }
  }
  g_key_file_free(keys);
  return result;
}

std::vector<Thumbnailer> scan(const Environment& environment) {
  std::vector<Thumbnailer> installed;
  std::map<std::string, bool> seen;
  for (const auto& folder : folders(environment)) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      if (it->path().extension() == ".thumbnailer") files.push_back(it->path());
    }
    std::ranges::sort(files);
    for (const auto& file : files) {
      if (!seen.emplace(file.filename().string(), true).second) continue;
      if (auto thumbnailer = read(file)) installed.push_back(std::move(*thumbnailer));
    }
  }
  return installed;
}

std::optional<Thumbnailer> forType(const std::vector<Thumbnailer>& installed, std::string_view mimeType) {
  for (const auto& thumbnailer : installed) {
    if (std::ranges::find(thumbnailer.mimeTypes, mimeType) != thumbnailer.mimeTypes.end()) return thumbnailer;
  }
  return std::nullopt;
}

std::string mimeTypeOf(const std::filesystem::path& path, std::span<const std::uint8_t> head) {
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(path.filename().c_str(), head.data(), head.size(), &uncertain);
  std::string result = "application/octet-stream";
  if (type != nullptr) {
    gchar* mime = g_content_type_get_mime_type(type);
    if (mime != nullptr) result = mime;
    g_free(mime);
  }
  g_free(type);
  return result;
}

std::optional<std::vector<std::string>> arguments(const std::string& exec, const std::filesystem::path& input,
                                                  std::string_view uri, const std::filesystem::path& output,
                                                  int size) {
  gint count = 0;
  gchar** split = nullptr;
  if (!g_shell_parse_argv(exec.c_str(), &count, &split, nullptr)) return std::nullopt;
  std::vector<std::string> result;
  for (gint i = 0; i < count; ++i) {
    std::string_view argument = split[i];
    std::string expanded;
    for (std::size_t c = 0; c < argument.size(); ++c) {
      if (argument[c] != '%' || c + 1 == argument.size()) {
        expanded += argument[c];
        continue;
      }
      switch (argument[++c]) {
        case 'i': expanded += input.string(); break;
        case 'u': expanded += uri; break;
        case 'o': expanded += output.string(); break;
        case 's': expanded += std::to_string(size); break;
        case '%': expanded += '%'; break;
        default: break;
      }
    }
    result.push_back(std::move(expanded));
  }
  g_strfreev(split);
  if (result.empty()) return std::nullopt;
  return result;
}

std::expected<std::vector<std::uint8_t>, RunFailure> run(const Thumbnailer& thumbnailer,
                                                          const std::filesystem::path& input, std::string_view uri,
                                                          int size, std::chrono::milliseconds timeout,
                                                          std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected(RunFailure::cancelled);
  auto folder = privateFolder();
  if (!folder) return std::unexpected(RunFailure::notStarted);
  struct Remove {
    std::filesystem::path folder;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } remove{*folder};
  std::filesystem::path output = *folder / "thumbnail.png";
  auto argv = arguments(thumbnailer.exec, input, uri, output, size);
  if (!argv) return std::unexpected(RunFailure::notStarted);
  // The thumbnailer runs under a keeper of its own, which ends every process it started with
  // it, including one in a session of its own that no group kill reaches.
  int stopPipe[2];
  if (::pipe2(stopPipe, O_CLOEXEC) != 0) return std::unexpected(RunFailure::notStarted);
  pid_t pid = start(*argv, stopPipe[0]);
  ::close(stopPipe[0]);
  if (pid < 0) {
    ::close(stopPipe[1]);
    log().error("miniatureprogrammet kunne ikke startes: " + argv->front());
    return std::unexpected(RunFailure::notStarted);
  }

  // The keeper stays unreaped until it has ended, so its number (and its group's) can never name
  // another process when a stop arrives from another thread.
  std::mutex guard;
  bool ended = false;
  bool killed = false;
  auto stopKeeper = [&] {
    std::lock_guard lock(guard);
    if (!ended && !killed) {
      killed = true;
      (void)!::write(stopPipe[1], "x", 1);
    }
  };
  int exitWatch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool timedOut = false;
  bool lost = false;
  {
    std::stop_callback onStop(stop, stopKeeper);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool stopping = false;
    while (true) {
      siginfo_t info{};
      int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      if (waited == 0 && info.si_pid == pid) break;
      if (waited != 0 && errno != EINTR) {
        // Reaped by someone else: its number is no longer ours to signal.
        std::lock_guard lock(guard);
        ended = true;
        lost = true;
        break;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        if (!stopping) {
          timedOut = !killed;
          stopKeeper();
          // Stopped: the keeper ends what is below it, and gets a while for that.
          stopping = true;
          deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        } else {
          std::lock_guard lock(guard);
          ::kill(pid, SIGKILL);
          deadline = std::chrono::steady_clock::time_point::max();
        }
        continue;
      }
      if (exitWatch >= 0) {
        pollfd watch{exitWatch, POLLIN, 0};
        ::poll(&watch, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
      } else {
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
      }
    }
  }
  if (exitWatch >= 0) ::close(exitWatch);
  int status = 0;
  if (lost) {
    ::close(stopPipe[1]);
    return std::unexpected(stop.stop_requested() ? RunFailure::cancelled : RunFailure::failed);
  }
  {
    std::lock_guard lock(guard);
    ended = true;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(stopPipe[1]);
  if (timedOut) {
    log().notice("miniatureprogrammet svarede ikke i tide: " + argv->front());
    return std::unexpected(RunFailure::timedOut);
  }
  if (killed || stop.stop_requested()) return std::unexpected(RunFailure::cancelled);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(RunFailure::failed);
  auto png = ThumbnailCache::readPNG(output);
  if (!png) return std::unexpected(RunFailure::noPicture);
  return std::move(*png);
}

}  // namespace platform::Thumbnailers
