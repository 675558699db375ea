#include "Kivo/services/SettingsHelper.h"

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "Kivo/services/SettingsHost.h"
#include "platform/foundation/Process.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/Workspace.h"
#include "platform/ui/Application.h"
#include "platform/ui/DisplayServer.h"
#include "shared/LogSubsystem.h"

extern char** environ;

namespace kivo {

namespace {

std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical;
}

int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Another Kivo of this bundle may run beside this one: the same person in a second graphical
// session, or test runs side by side. Its KivoSettings is none of ours to end, bring forward or
// wait for. Ours is the one this process started, or one of this user that was started for
// this runtime folder (whose bridge port it talks to, and where only one Kivo runs) and this
// display: what a KivoSettings inherits from the Kivo that starts it, and keeps from the start.
bool belongsToThisKivo(pid_t pid) {
  return platform::Process::parentOf(pid) == ::getpid() || platform::Process::startedForThisSession(pid);
}

}  // namespace

std::filesystem::path SettingsHelper::helperURL(const std::filesystem::path& mainBundle) {
  return mainBundle / "Contents" / "Helpers" / "Kivo.app";
}

std::filesystem::path SettingsHelper::helperExecutable(const std::filesystem::path& mainBundle) {
  return helperURL(mainBundle) / "Contents" / "MacOS" / "KivoSettings";
}

const std::vector<std::string>& SettingsHelper::tourLaunchArguments() {
  static const std::vector<std::string> arguments{"-KivoShowsTour", "YES"};
  return arguments;
}

SettingsHelper::Processes SettingsHelper::systemProcesses() {
  Processes processes;
  processes.start = [](const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                       bool) -> std::expected<pid_t, std::string> {
    // A program started on an X desktop comes to the front by itself; a tour start does too,
    // and the tour's own window decides what it shows first.
    std::vector<std::string> all{executable.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The program is told when the person asked for it, so that the desktop lets its window come
    // up in front with the keyboard rather than behind the window the person came from.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!std::string_view(*entry).starts_with("DESKTOP_STARTUP_ID=")) environment.emplace_back(*entry);
    }
    std::string launch = platform::Application::shared().displayServer().launchIdentifier("KivoSettings");
    if (!launch.empty()) environment.push_back("DESKTOP_STARTUP_ID=" + launch);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    platform::Process::startWithDefaultSignals(attributes);
    pid_t pid = 0;
    int status = ::posix_spawn(&pid, executable.c_str(), nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (status != 0) return std::unexpected(std::string(std::strerror(status)));
    return pid;
  };
  processes.running = [](const std::filesystem::path& executable) -> std::optional<pid_t> {
    auto wanted = resolved(executable);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const auto name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code ignored;
      auto exe = std::filesystem::read_symlink(entry.path() / "exe", ignored);
      if (ignored || exe != wanted) continue;
      // A process gone meanwhile is skipped, and so is every copy that is not ours.
      pid_t pid = static_cast<pid_t>(std::stol(name));
      if (pid != ::getpid() && belongsToThisKivo(pid)) return pid;
    }
    return std::nullopt;
  };
  processes.terminate = [](pid_t pid) { return ::kill(pid, SIGTERM) == 0; };
  processes.activate = [](pid_t pid) {
    auto app = platform::SystemPlatform::get<platform::Workspace>().runningApplication(pid);
    return app && app->activate();
  };
  return processes;
}

SettingsHelper::SettingsHelper(SettingsHost& host, std::filesystem::path executable, Processes processes,
                               platform::RunLoop* loop)
    : log_(logSubsystem(), "settingshelper"),
      host_(host),
      executable_(std::move(executable)),
      processes_(std::move(processes)),
      loop_(loop) {}

SettingsHelper::~SettingsHelper() {
  *self_ = nullptr;
  stopWatching();
}

platform::RunLoop& SettingsHelper::loop() const { return loop_ ? *loop_ : platform::mainQueue(); }

std::optional<pid_t> SettingsHelper::runningHelper() const {
  return processes_.running ? processes_.running(executable_) : std::nullopt;
}

bool SettingsHelper::open(std::optional<SettingsDestination> destination, bool tour) {
  if (destination) word_.pendingDestination = destination;
  if (word_.isShowingTour) {
    log_.notice("Indstillingerne bedt om under touren: tourens hjælper viser vinduet");
    if (onTourSettingsRequest) onTourSettingsRequest();
    auto pid = runningHelper();
    if (!pid) {
      log_.error("Tourens hjælper kunne ikke aktiveres: hjælperen kører ikke");
      return true;
    }
    watch(*pid);
    // The tour's KivoSettings opens its settings window itself once it hears of the request;
    // until then it has no window to bring forward, and a refused activation is no failure.
    if (processes_.activate) (void)processes_.activate(*pid);
    return true;
  }
  if (word_.isShowingIntro) {
    log_.notice("Indstillingerne bedt om under introen: introens hjælper afsluttes, og indstillingerne åbnes når den er død");
    opensAfterIntro_ = true;
    if (auto pid = runningHelper()) {
      watch(*pid);
      if (processes_.terminate) (void)processes_.terminate(*pid);
    }
    return true;
  }
  if (!host_.open()) return false;
  observeTerminations();
  // Never a second instance: a KivoSettings that runs already is brought forward and watched.
  if (auto pid = runningHelper()) {
    if (!tour && processes_.activate) (void)processes_.activate(*pid);
    watch(*pid);
    return true;
  }
  std::vector<std::string> arguments;
  if (tour) arguments = tourLaunchArguments();
  auto started = processes_.start ? processes_.start(executable_, arguments, !tour)
                                  : std::expected<pid_t, std::string>(std::unexpected("no way to start it"));
  if (!started) {
    log_.error("Hjælperen kunne ikke startes: " + started.error());
    host_.close();
    stopWatching();
    return true;
  }
  watch(*started);
  return true;
}

bool SettingsHelper::playIntro() {
  auto pid = runningHelper();
  if (!word_.isShowingIntro && !pid) {
    word_.pendingIntro = true;
    return open(std::nullopt, false);
  }
  log_.notice(word_.isShowingIntro
                  ? "Play Intro under introen: introens hjælper afsluttes, og introen starter forfra når den er død"
                  : "Play Intro med indstillingerne åbne: hjælperen afsluttes, og introen åbnes når den er død");
  opensIntroAfterHelper_ = true;
  observeTerminations();
  if (!pid) return true;
  watch(*pid);
  if (!processes_.terminate || !processes_.terminate(*pid)) {
    log_.error("Hjælperen kunne ikke afsluttes, og introen vises ikke");
    opensIntroAfterHelper_ = false;
  }
  return true;
}

bool SettingsHelper::startTour() {
  auto pid = runningHelper();
  if (!word_.isShowingIntro && !pid && !word_.isShowingTour) {
    word_.pendingTour = true;
    return open(std::nullopt, true);
  }
  log_.notice(fmt::format(
      "Touren bedt om med en hjælper i gang (intro: {}, tour: {}, pid: {}): den afsluttes, og touren åbnes når den er død",
      word_.isShowingIntro ? 1 : 0, word_.isShowingTour ? 1 : 0, pid.value_or(0)));
  opensTourAfterHelper_ = true;
  observeTerminations();
  if (!pid) return true;
  watch(*pid);
  if (!processes_.terminate || !processes_.terminate(*pid)) {
    log_.error("Hjælperen kunne ikke afsluttes, og touren vises ikke");
    opensTourAfterHelper_ = false;
  }
  return true;
}

void SettingsHelper::watch(pid_t pid) {
  if (pid < 1 || pid == watchedPID_ || pid == lastDeadPID_) return;
  if (exitWatch_ != 0) loop().unwatch(exitWatch_);
  exitWatch_ = 0;
  if (exitSource_ >= 0) ::close(exitSource_);
  exitSource_ = -1;
  watchedPID_ = pid;
  // A pidfd turns readable when the process ends, whoever its parent is.
  exitSource_ = openPidfd(pid);
  if (exitSource_ >= 0) {
    std::weak_ptr<SettingsHelper*> weak = self_;
    exitWatch_ = loop().watch(exitSource_, [weak, pid](unsigned) {
      auto held = weak.lock();
      if (held && *held) (*held)->helperDied(pid);
    });
  }
  // The process may have ended before the watch was armed.
  if (::kill(pid, 0) != 0 && errno == ESRCH) helperDied(pid);
}

void SettingsHelper::stopWatching() {
  if (exitWatch_ != 0) loop().unwatch(exitWatch_);
  exitWatch_ = 0;
  if (exitSource_ >= 0) ::close(exitSource_);
  exitSource_ = -1;
  watchedPID_ = 0;
  observesTerminations_ = false;
}

void SettingsHelper::helperDied(pid_t pid) {
  if (pid != 0 && pid == lastDeadPID_) return;
  lastDeadPID_ = pid;
  // A KivoSettings this process started is reaped here; for any other the call changes nothing.
  if (pid > 0) (void)::waitpid(pid, nullptr, WNOHANG);
  log_.notice(fmt::format("Hjælperen er død (pid {})", pid));
  host_.close();
  stopWatching();
  if (onHelperDied) onHelperDied();
  word_.isShowingIntro = false;
  word_.isShowingTour = false;
  if (opensAfterIntro_) {
    opensAfterIntro_ = false;
    (void)open(std::nullopt, false);
  }
  if (opensIntroAfterHelper_) {
    opensIntroAfterHelper_ = false;
    word_.pendingIntro = true;
    (void)open(std::nullopt, false);
  }
  if (opensTourAfterHelper_) {
    opensTourAfterHelper_ = false;
    word_.pendingTour = true;
    (void)open(std::nullopt, true);
  }
}

}  // namespace kivo
