/*
 * Starts terminal programs from the command in their desktop entry and reports failures to the log
 * rather than to the caller. A folder or a launch plan goes straight to the fork and exec code on
 * the calling thread. The text of a command file is first written on a serial queue, and the
 * finished path is then posted back to the main loop, where the terminal is started on it. Errors
 * travel as errno values inside std::expected until the outermost step logs them.
 */
#include "Kivo/services/TerminalLauncher.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/settings/SettingsBridge.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UUID.h"
#include "platform/system/MessageBuses.h"

extern char** environ;

namespace kivo {

namespace {

const platform::Logger& terminalLog() {
  static const platform::Logger log(std::string(SettingsBridge::bundleIdentifier), "terminal");
  return log;
}

// Gives the error in the form the log lines use: 13 becomes "NSPOSIXErrorDomain 13".
std::string summary(int error) { return fmt::format("NSPOSIXErrorDomain {}", error); }

// One queue shared by every launcher, so command files are written one after another and off the
// main thread.
platform::SerialQueue& writingQueue() {
  static platform::SerialQueue queue("dk.brenvald.kivo.terminal");
  return queue;
}

// Writes all of `text`, or answers the errno that stopped it.
int writeAll(int descriptor, const std::string& text) {
  // A write may take fewer bytes than asked. With 10 bytes of text and a first step of 6, the next
  // round starts at offset 6 and asks for the remaining 4.
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t step = ::write(descriptor, text.data() + written, text.size() - written);
    if (step < 0 && errno == EINTR) continue;
    // A step of zero sets no errno and would make the loop spin for ever, so it is answered as
    // EIO.
    if (step <= 0) return step < 0 ? errno : EIO;
    written += static_cast<std::size_t>(step);
  }
  return 0;
}

}  // namespace

TerminalLauncher::TerminalLauncher(platform::Workspace& workspace, Options options)
    : workspace_(workspace), options_(std::move(options)) {
  // An empty folder in the options means "use the default"; one that is given is kept as it is.
  if (options_.commandFolder.empty()) options_.commandFolder = defaultCommandFolder();
}

std::filesystem::path TerminalLauncher::defaultCommandFolder() {
  auto runtime = platform::Folders::runtime(std::string(SettingsBridge::bundleIdentifier));
  if (runtime) return *runtime / "Commands";
  // Without a runtime folder of ours the files go below our own data folder, still private.
  return platform::Folders::applicationSupport() / std::string(SettingsBridge::bundleIdentifier) / "Commands";
}

// Answers the path of a closed, runnable file, or the errno of the step that failed. Once the file
// has been created, any later failure removes it again, so a half-written program is not left in
// the folder.
std::expected<std::filesystem::path, int> TerminalLauncher::writeCommandFile(const std::filesystem::path& folder,
                                                                            const std::string& text) {
  // An errno of 0 would read as "no error" in the log, so EACCES takes its place.
  if (!platform::Folders::createPrivateFolder(folder, 0700)) return std::unexpected(errno != 0 ? errno : EACCES);
  // A folder that is not ours alone (another user's, or left open) is no place for a program.
  struct stat facts {};
  // lstat does not follow a link, so a symbolic link standing at this path fails the directory
  // test below instead of being judged by what it points to.
  if (::lstat(folder.c_str(), &facts) != 0) return std::unexpected(errno);
  if (!S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid()) return std::unexpected(EACCES);
  // The mask picks the bits for group and others. A folder with mode 0755 gives 055 and is
  // tightened to 0700; one with 0700 gives 0 and is left alone.
  if ((facts.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return std::unexpected(errno);

  std::filesystem::path file = folder / ("kivo-" + platform::UUID::random().string() + ".command");
  // O_EXCL makes an existing name an error instead of reusing that file, and O_CLOEXEC keeps this
  // writable descriptor out of a program that start() may exec from another thread meanwhile.
  int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (descriptor < 0) return std::unexpected(errno);
  int failed = writeAll(descriptor, text);
  // The umask may have taken bits away; the terminal must be able to run it.
  if (failed == 0 && ::fchmod(descriptor, 0700) != 0) failed = errno;
  // close can report a write error that came late, so its result counts, but an earlier error is
  // kept. The file must also be closed before it is run, since Linux refuses to exec a file that
  // is open for writing.
  if (::close(descriptor) != 0 && failed == 0) failed = errno;
  if (failed != 0) {
    ::unlink(file.c_str());
    return std::unexpected(failed);
  }
  return file;
}

// Runs the entry's command through two forks and waits until the exec has succeeded or failed. The
// pid answered is that of the first child, which has already been waited for, so it serves as a
// sign of success and not as a handle on the terminal.
std::expected<pid_t, int> TerminalLauncher::start(const platform::DesktopEntry& entry,
                                                  const std::vector<std::string>& arguments,
                                                  const std::optional<std::string>& directory) {
  std::vector<std::string> words = platform::DesktopEntries::commandLine(entry.exec);
  // argv[0] is taken from the first word below, so an entry without a command has to stop here.
  if (words.empty()) return std::unexpected(ENOEXEC);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::string folder = directory.value_or(platform::Folders::home().string());
  // The strings and pointer arrays are built before the fork, because the child of a process with
  // several threads may only make async-signal-safe calls, and allocating memory is not one of
  // them.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    auto equals = entry.find('=');
    if (equals != std::string_view::npos &&
        platform::MessageBuses::isNoSessionBus(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)))) {
      continue;
    }
    environment.emplace_back(*e);
  }
  environment.push_back("GIO_LAUNCHED_DESKTOP_FILE=" + entry.path.string());
  std::vector<char*> argv;
  // The pointers lead into `words` and, further down, into `environment`; neither vector may be
  // changed after this, or the pointers would dangle.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The terminal is started as a grandchild, so it belongs to no one here once it runs and
  // leaves no process behind to be waited for; a pipe closed on exec tells whether it started.
  int report[2];
  // Both ends close on exec. A successful exec therefore ends the pipe without a byte, while a
  // failure sends one errno through it.
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
  pid_t child = ::fork();
  if (child < 0) {
    // Saved first, since the two closes may overwrite errno.
    int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(error);
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    pid_t grandchild = ::fork();
    // The middle process ends at once, which hands the grandchild over to init or a subreaper.
    // _exit skips the exit handlers and stdio buffers copied from the parent; status 1 says that
    // the second fork failed.
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    platform::Process::resetSignalsInChild();
    int error = 0;
    // A folder that cannot be entered counts as a failed start, so the terminal does not open
    // somewhere else.
    if (::chdir(folder.c_str()) != 0) {
      error = errno;
    } else {
      ::execvpe(argv[0], argv.data(), envp.data());
      error = errno;
    }
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  // Reaps the first child so that no zombie stays behind. The wait is short, as that child does
  // nothing after its own fork but exit.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got = 0;
  // Blocks until the exec closes the last write end or an errno arrives. The parent has to close
  // its own write end first, or the end of the pipe would never be seen.
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) return std::unexpected(error);
  // No errno came through the pipe, but the middle process did not end with 0: there was no
  // grandchild to report anything.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(EAGAIN);
  return child;
}

// The words between the terminal's own command and the program differ by terminal: for
// "/x/a.command", WezTerm gets "start -- /x/a.command", kitty the bare path and the others "-e
// /x/a.command".
std::vector<std::string> TerminalLauncher::runWords(Terminal terminal, const std::string& program) {
  switch (terminal) {
    case Terminal::wezTerm: return {"start", "--", program};
    case Terminal::kitty: return {program};
    case Terminal::ghostty:
    case Terminal::alacritty:
    case Terminal::iTerm2:
    case Terminal::warp:
    case Terminal::terminal: return {"-e", program};
  }
  return {"-e", program};
}

void TerminalLauncher::openInTerminal(const TerminalRequest& request, Terminal terminal,
                                      const std::optional<TerminalRequest>& fallback) {
  auto entry = DesktopCatalog::terminalEntry(terminal, options_.environment);
  if (!entry) {
    terminalLog().error(fmt::format("{} er ikke installeret", terminalTitle(terminal)));
    return;
  }
  if (const auto* folder = std::get_if<TerminalRequest::OpenFolder>(&request.value)) {
    // A folder opens as the working directory of a new terminal: no terminal here takes a
    // folder handed to it as a file.
    if (auto started = start(*entry, {}, folder->path); !started) {
      terminalLog().error("mappen kunne ikke åbnes: " + summary(started.error()));
    }
    return;
  }
  if (const auto* launch = std::get_if<TerminalRequest::Launch>(&request.value)) {
    if (auto started = start(*entry, launch->arguments, launch->directory); !started) {
      terminalLog().error("terminalen kunne ikke startes: " + summary(started.error()));
    }
    return;
  }
  if (const auto* command = std::get_if<TerminalRequest::CommandFile>(&request.value)) {
    platform::RunLoop& main = platform::mainQueue();
    std::filesystem::path folder = options_.commandFolder;
    std::string text = command->text;
    // Copied, like the folder and the text, because the work outlives this call. The main loop is
    // held by reference and must outlive the queue's work.
    platform::DesktopEntry chosen = *entry;
    // Nothing of the launcher is kept: the file is written and opened even if it has gone.
    writingQueue().async([&main, folder, text, chosen, terminal] {
      auto written = writeCommandFile(folder, text);
      if (!written) {
        terminalLog().error("kommandofilen kunne ikke skrives: " + summary(written.error()));
        return;
      }
      // Starting goes back to the main loop, and only after the file is complete and closed.
      main.post([chosen, terminal, file = *written] {
        if (auto started = start(chosen, runWords(terminal, file.string()), std::nullopt); !started) {
          terminalLog().error("kommandofilen kunne ikke åbnes: " + summary(started.error()));
        }
      });
    });
    return;
  }
  // An Apple event: nothing on this desktop receives one. The terminal is told nothing, as a
  // terminal that does not handle the event would answer, and the plan's fallback runs instead.
  constexpr long eventNotHandled = -1708;
  terminalLog().error(fmt::format("Apple Eventet til {} fejlede med {}", terminalTitle(terminal), eventNotHandled));
  // The fallback is passed on without a fallback of its own, so a second Apple event ends in the
  // log and the recursion is at most one level deep.
  if (fallback) openInTerminal(*fallback, terminal, std::nullopt);
}

bool TerminalLauncher::isTerminalRunning(Terminal terminal) {
  auto entry = DesktopCatalog::terminalEntry(terminal, options_.environment);
  return entry && !workspace_.runningApplications(entry->id).empty();
}

Terminal TerminalLauncher::preferredTerminal() {
  std::set<Terminal> installed = DesktopCatalog::installedTerminals(options_.environment);
  std::set<Terminal> running;
  for (Terminal terminal : allTerminals) {
    // Terminal::terminal is asked about even when it is not in the installed set; without a
    // desktop entry isTerminalRunning answers false.
    if ((installed.contains(terminal) || terminal == Terminal::terminal) && isTerminalRunning(terminal)) {
      running.insert(terminal);
    }
  }
  return Terminals::choose(installed, running);
}

std::string TerminalLauncher::loginShell() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it knows no limit, and 16384 bytes are used then.
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_shell == nullptr || found->pw_shell[0] == '\0') {
    return std::string(Shell::fallback);
  }
  // pw_shell points into the local buffer, so the text is copied into the returned string before
  // the buffer goes.
  return found->pw_shell;
}

bool TerminalLauncher::isExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::optional<std::string> TerminalLauncher::applicationPath(const std::string& identifier) const {
  return DesktopCatalog::applicationPath(identifier, options_.environment);
}

std::vector<InstalledEditor> TerminalLauncher::installedEditors() const {
  return InstalledEditor::findAll(platform::Folders::home().string(), &TerminalLauncher::isExecutable);
}

}  // namespace kivo
