#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"
#include "core/settings/SettingsRequest.h"
#include "platform/ipc/MessagePortClient.h"
#include "platform/ipc/testing/PrivateBus.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo::testing {

// Kivo's built program on an X server and window manager of the test's own, over a fixture home
// whose stored settings the test writes, with a private session bus and the accessibility bus a
// desktop session starts, switched off as its launcher leaves it until a person turns it on.
class KivoOnX11 {
 public:
  KivoOnX11() = default;
  ~KivoOnX11() { stop(); }
  KivoOnX11(const KivoOnX11&) = delete;
  KivoOnX11& operator=(const KivoOnX11&) = delete;

  // Starts the server and buses and makes the home; answers what failed, empty when all runs.
  // Without `accessibilityBus` no launcher starts, for a test that plays the bus itself.
  std::string prepare(const std::string& name, bool accessibilityBus = true) {
    auto server = platform::testing::XvfbServer::start(serverOptions);
    if (!server) return server.error();
    xvfb = std::move(*server);
    if (!session.running()) return "no session bus";
    home = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    for (const char* folder : {".config", ".local/share/applications", "runtime", "Desktop"}) {
      std::filesystem::create_directories(home / folder);
    }
    // Closed to other users, as a session's runtime folder is: Kivo's bridge opens its port
    // in no other.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    if (!accessibilityBus) return "";
    // The launcher puts its bus's socket in the runtime folder, else in ~/.cache: the home's
    // own, which Kivo is given too, so that tests side by side do not take over each other's.
    // Whether it is on is kept in its memory, as a session's settings would keep it: the bus has
    // no dconf service, and the machine's own settings stay out of the test.
    std::vector<std::string> folders = homeEnvironment(home);
    accessibilityBus_ = ::fork();
    if (accessibilityBus_ == 0) {
      for (std::string& entry : folders) ::putenv(entry.data());
      ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
      ::setenv("DISPLAY", xvfb->displayName().c_str(), 1);
      ::execl("/usr/libexec/at-spi-bus-launcher", "at-spi-bus-launcher", "--launch-immediately", nullptr);
      ::_exit(127);
    }
    return accessibilityBus_ > 0 ? "" : "no accessibility bus";
  }

  // A person's folders in the home: its XDG folders, a runtime folder closed to other users as a
  // session's is, and a settings store of the process's own (GSettings' memory backend, whatever
  // the machine's default), as "NAME=value". The runtime folder is made when missing.
  static std::vector<std::string> homeEnvironment(const std::filesystem::path& home) {
    std::error_code ignored;
    std::filesystem::create_directories(home / "xdg-runtime", ignored);
    std::filesystem::permissions(home / "xdg-runtime", std::filesystem::perms::owner_all, ignored);
    return {
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(),
        "XDG_CACHE_HOME=" + (home / ".cache").string(),
        "XDG_STATE_HOME=" + (home / ".local/state").string(),
        "XDG_RUNTIME_DIR=" + (home / "xdg-runtime").string(),
        "GSETTINGS_BACKEND=memory",
    };
  }

  // Kivo's settings: the keys and values of its defaults domain, as property-list XML.
  void storeSettings(const std::string& dictionaryBody) {
    std::ofstream(home / ".config/dk.brenvald.kivo.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>setupDone</key><true/><key>introSeen</key><true/>"
        << dictionaryBody << "</dict></plist>\n";
  }

  // Runs Kivo from a bundle of the test's own (linked to the built one). Kivos of one bundle keep
  // to their own settings programs (X11KivoProgramTests shows it), so tests side by side need no
  // bundle of their own; it stays for tests that want only their own programs on their paths.
  // Call it before start().
  void useOwnBundle() {
    namespace fs = std::filesystem;
    bundle_ = fs::path(KIVO_BUNDLE_PATH).parent_path() / ("kivo-own-" + std::to_string(::getpid())) / "Kivo.app";
    fs::remove_all(bundle_.parent_path());
    for (const fs::path& file : {fs::path("Contents/MacOS/Kivo"), fs::path("Contents/Info.plist"),
                                 fs::path("Contents/Helpers/Kivo.app/Contents/MacOS/KivoSettings"),
                                 fs::path("Contents/Helpers/Kivo.app/Contents/Info.plist")}) {
      fs::create_directories((bundle_ / file).parent_path());
      std::error_code linkError;
      fs::create_hard_link(fs::path(KIVO_BUNDLE_PATH) / file, bundle_ / file, linkError);
      if (linkError) fs::copy_file(fs::path(KIVO_BUNDLE_PATH) / file, bundle_ / file);
    }
    for (const fs::path& folder : {fs::path("Contents/Resources"), fs::path("Contents/Helpers/Kivo.app/Contents/Resources")}) {
      std::error_code missing;
      if (fs::is_directory(fs::path(KIVO_BUNDLE_PATH) / folder, missing)) {
        fs::copy(fs::path(KIVO_BUNDLE_PATH) / folder, bundle_ / folder, fs::copy_options::recursive);
      }
    }
  }

  // Starts Kivo and waits until its catalog is ready; answers what failed, empty when it runs.
  std::string start() {
    kivo_ = launch(home, xvfb->displayName(), session.address(),
                   bundle_.empty() ? std::filesystem::path(KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo")
                                   : bundle_ / "Contents/MacOS/Kivo",
                   "kivo.log", environment);
    if (kivo_ < 0) return "Kivo did not start";
    if (!waitFor([&] { return log().find("Katalog klart") != std::string::npos; }, std::chrono::seconds(20))) {
      return "Kivo did not finish starting:\n" + log();
    }
    return "";
  }

  // Kivo's built program over a fixture home on a display, its errors written to "kivo.log" (or
  // the named file) in the home: the home's own folders for settings, data and sockets, only the
  // home's applications, and the session bus when one is given. Answers the process, or -1.
  static pid_t launch(const std::filesystem::path& home, const std::string& display,
                      const std::optional<std::string>& sessionBus,
                      const std::filesystem::path& executable = KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo",
                      const std::string& logName = "kivo.log", const std::vector<std::string>& extra = {}) {
    std::vector<std::string> environment = homeEnvironment(home);
    environment.insert(environment.end(), {
        // Only the fixture's applications, MIME and icon folders and configuration (default
        // apps, autostart): the machine's own stay out of the test.
        "XDG_DATA_DIRS=" + (home / "none").string(),
        "XDG_CONFIG_DIRS=" + (home / "none").string(),
        "KIVO_RUNTIME_DIR=" + (home / "runtime").string(),
        "DISPLAY=" + display,
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
    });
    if (sessionBus) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + *sessionBus);
    // What the test adds holds over the fixture's own: the first of two same names is the one read.
    for (const std::string& entry : extra) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = executable.string();
    std::vector<char*> argv{program.data(), nullptr};
    pid_t pid = ::fork();
    if (pid == 0) {
      // A group of its own, which the settings program and whatever else Kivo starts join, so
      // that stop() ends them all before it removes the home they write in.
      ::setpgid(0, 0);
      std::FILE* log = std::fopen((home / logName).c_str(), "w");
      if (log != nullptr) ::dup2(::fileno(log), STDERR_FILENO);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    return pid;
  }

  void stop() {
    if (kivo_ > 0) {
      ::kill(kivo_, SIGINT);
      int status = 0;
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (::waitpid(kivo_, &status, WNOHANG) != kivo_) {
        if (std::chrono::steady_clock::now() >= end) {
          ::kill(kivo_, SIGKILL);
          ::waitpid(kivo_, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      endGroup(kivo_);
      kivo_ = -1;
    }
    if (accessibilityBus_ > 0) {
      ::kill(accessibilityBus_, SIGTERM);
      ::waitpid(accessibilityBus_, nullptr, 0);
      accessibilityBus_ = -1;
    }
    xvfb.reset();
    // The settings program ends with the display and may still write its files a moment after.
    if (!home.empty()) {
      std::error_code error;
      (void)waitFor([&] { return std::filesystem::remove_all(home, error) != static_cast<std::uintmax_t>(-1) && !error; },
                    std::chrono::seconds(5));
    }
    home.clear();
    if (!bundle_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(bundle_.parent_path(), ignored);
      bundle_.clear();
    }
  }

  // Ends what is left of a process group started by launch() (the settings program, which
  // outlives its Kivo, and its helpers) and waits until none of it runs, so that nothing writes in
  // the home once it is removed. What has ended but not been reaped by its new parent writes
  // nothing either.
  static void endGroup(pid_t group) {
    if (group <= 0 || ::kill(-group, SIGKILL) != 0) return;
    (void)waitFor([&] {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        // After the name: the state, the parent and the group.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0, processGroup = 0;
        if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z' && state != 'X') return false;
      }
      return true;
    }, std::chrono::seconds(10));
  }

  // Kivo's process while it runs, else -1.
  pid_t pid() const { return kivo_; }
  // Waits for Kivo to end by itself: its wait status, or none while it still runs after `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    if (kivo_ <= 0) return std::nullopt;
    int status = 0;
    bool ended = waitFor([&] { return ::waitpid(kivo_, &status, WNOHANG) == kivo_; }, timeout);
    if (!ended) return std::nullopt;
    kivo_ = -1;
    return status;
  }

  static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return condition();
  }
  std::string log() const {
    std::ifstream file(home / "kivo.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // The person at the keyboard: text typed and chords pressed with xdotool.
  bool type(const std::string& text) {
    auto result = xvfb->run("xdotool", {"type", "--delay", "30", text});
    return result && result->status.succeeded();
  }
  bool key(const std::string& chord) {
    auto result = xvfb->run("xdotool", {"key", "--clearmodifiers", chord});
    return result && result->status.succeeded();
  }
  // The launcher's panel is on screen.
  bool panelShown() {
    auto found = xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$"});
    return found && !found->standardOutput.empty();
  }
  // The panel is on screen and holds the keyboard: what is typed now reaches its field. On a
  // loaded machine the window manager hands the keyboard over a while after the window shows.
  bool panelHasKeyboard() {
    auto found = xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$"});
    auto focus = xvfb->run("xdotool", {"getwindowfocus"});
    if (!found || !focus || found->standardOutput.empty() || focus->standardOutput.empty()) return false;
    return found->standardOutput.find(focus->standardOutput) != std::string::npos;
  }
  // The person presses the launcher's shortcut and looks for the panel before typing.
  [[nodiscard]] bool showPanel(const std::string& chord = "ctrl+space") {
    return key(chord) && waitFor([&] { return panelHasKeyboard(); }, std::chrono::seconds(10));
  }
  // A window of the settings program is on screen.
  bool settingsWindowShown() {
    auto found = xvfb->run("xdotool", {"search", "--onlyvisible", "--classname", "^KivoSettings$"});
    return found && !found->standardOutput.empty();
  }
  // A question over Kivo's bridge, asked as the settings program asks it.
  std::optional<SettingsReply> ask(SettingsBridge::Message message, const SettingsRequest& request = {}) {
    platform::MessagePortClient port(SettingsBridge::portName(SettingsBridge::bundleIdentifier), home / "runtime");
    auto answer = port.send(SettingsBridge::rawValue(message), request.encode(), std::chrono::seconds(3),
                            std::chrono::seconds(3));
    if (!answer) return std::nullopt;
    return SettingsReply::decode(*answer);
  }
  // The person opens the settings program from the panel with Control-comma (again, should a
  // loaded machine make the program give up on its first answer). Kivo opens its bridge only
  // while the settings program runs; the program is ready once the bridge answers and its window
  // is on screen, since a window that maps later takes the keyboard from whatever the test types
  // into next.
  [[nodiscard]] bool openSettingsProgram() {
    using namespace std::chrono_literals;
    return waitFor(
        [&] {
          bool answers = ask(SettingsBridge::Message::state).has_value();
          if (!answers) {
            if (!summonPanelWithKeyboard()) return false;
            (void)key("ctrl+comma");
            answers = waitFor([&] { return ask(SettingsBridge::Message::state).has_value(); }, 20s);
          }
          return answers && waitFor([&] { return settingsWindowShown(); }, 20s);
        },
        120s);
  }
  // The panel on screen holding the keyboard, for a chord only the panel takes (Control-comma).
  // A panel that shows without the keyboard (it went to a window that showed after the panel
  // asked for it) hears no chord: the launcher's shortcut is pressed over it, as a person
  // presses it again, and the panel either takes the keyboard or goes, to be summoned anew.
  [[nodiscard]] bool summonPanelWithKeyboard() {
    using namespace std::chrono_literals;
    if (panelShown() && !panelHasKeyboard()) {
      (void)key("ctrl+space");
      if (!waitFor([&] { return !panelShown() || panelHasKeyboard(); }, 10s)) return false;
    }
    return panelHasKeyboard() || showPanel();
  }
  // The whole screen as a PNG in KIVO_ARTIFACTS, when that names a folder.
  void screenshot(const std::string& name) {
    const char* folder = std::getenv("KIVO_ARTIFACTS");
    if (folder == nullptr) return;
    std::filesystem::create_directories(folder);
    (void)xvfb->run("import", {"-window", "root", (std::filesystem::path(folder) / (name + ".png")).string()});
  }
  // The same, once the screen has stopped changing (a sticker or a window still coming in is
  // not what a person looks at), or after 10 s of change.
  void screenshotWhenStill(const std::string& name) {
    using namespace std::chrono_literals;
    if (std::getenv("KIVO_ARTIFACTS") == nullptr) return;
    std::string last;
    (void)waitFor([&] {
      auto shot = xvfb->run("xwd", {"-root", "-silent"});
      if (!shot) return false;
      bool still = !last.empty() && shot->standardOutput == last;
      last = std::move(shot->standardOutput);
      return still;
    }, 10s);
    screenshot(name);
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  std::unique_ptr<platform::testing::XvfbServer> xvfb;
  // The server prepare() starts: openbox unless a test sets another window manager or size.
  platform::testing::XvfbServer::Options serverOptions{.windowManager = true};
  platform::testing::PrivateBus session;
  std::filesystem::path home;
  // More of the person's environment for start(), as "NAME=value" (a locale, for one).
  std::vector<std::string> environment;

 private:
  pid_t accessibilityBus_ = -1;
  pid_t kivo_ = -1;
  std::filesystem::path bundle_;
};

}  // namespace kivo::testing
