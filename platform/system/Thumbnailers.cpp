#include "platform/system/Thumbnailers.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

pid_t start(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Nothing is read from the child, and nothing it says may fill a pipe and stop it.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  Process::startWithDefaultSignals(attributes);
  pid_t pid = -1;
  int failed = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return failed == 0 ? pid : -1;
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
  pid_t pid = start(*argv);
  if (pid < 0) {
    log().error("miniatureprogrammet kunne ikke startes: " + argv->front());
    return std::unexpected(RunFailure::notStarted);
  }

  // The child stays unreaped until the group is killed, so its number (and the group's) can
  // never name another process when a stop arrives from another thread.
  std::mutex guard;
  bool ended = false;
  bool killed = false;
  auto killGroup = [&] {
    std::lock_guard lock(guard);
    if (!ended) {
      killed = true;
      ::kill(-pid, SIGKILL);
    }
  };
  int exitWatch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool timedOut = false;
  bool lost = false;
  {
    std::stop_callback onStop(stop, killGroup);
    auto deadline = std::chrono::steady_clock::now() + timeout;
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
        timedOut = true;
        killGroup();
        // Killed: the watch sees it end as soon as the kernel has taken it down.
        deadline = std::chrono::steady_clock::time_point::max();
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
  if (lost) return std::unexpected(stop.stop_requested() ? RunFailure::cancelled : RunFailure::failed);
  {
    std::lock_guard lock(guard);
    // What it left running behind it goes with it.
    ::kill(-pid, SIGKILL);
    ended = true;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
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
