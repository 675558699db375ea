// KivoSettings as its own process against Kivo's side of the bridge played by the test: the
// built executable, started from a bundle laid out as the program expects to find itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KivoSettings/tests/support/BridgeTestHost.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ipc/testing/PrivateBus.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Message = SettingsBridge::Message;

// Serves the test's main loop (and so the test host) until the condition holds.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto& loop = platform::mainQueue();
  auto tick = loop.every(20ms, [] {});
  bool met = loop.runUntil(condition, timeout);
  loop.cancel(tick);
  return met;
}

// A copy of Kivo's bundle with the settings program at its helper path and a stand-in for Kivo
// (a sleeping process) at Contents/MacOS/Kivo, so that "Kivo runs at the launcher's bundle".
class SettingsProcess {
 public:
  SettingsProcess() {
    static int counter = 0;
    // Beside the build, so that the executable can be linked rather than copied.
    root_ = fs::path(KIVO_BUNDLE_PATH).parent_path() / ("settings-process-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(counter++));
    fs::remove_all(root_);
    fs::path helper = root_ / "Kivo.app/Contents/Helpers/Kivo.app/Contents";
    fs::create_directories(helper / "MacOS");
    fs::create_directories(root_ / "Kivo.app/Contents/MacOS");
    fs::create_directories(root_ / "home/.config");
    for (const char* folder : {"runtime", "xdg-runtime"}) {
      fs::create_directories(root_ / folder);
      fs::permissions(root_ / folder, fs::perms::owner_all);
    }
    std::error_code error;
    fs::create_hard_link(KIVO_SETTINGS_EXECUTABLE, helper / "MacOS/KivoSettings", error);
    if (error) fs::copy_file(KIVO_SETTINGS_EXECUTABLE, helper / "MacOS/KivoSettings");
    fs::copy_file(fs::path(KIVO_SETTINGS_EXECUTABLE).parent_path().parent_path() / "Info.plist", helper / "Info.plist");
    fs::copy_file("/bin/sleep", root_ / "Kivo.app/Contents/MacOS/Kivo");
    ::setenv("KIVO_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
  }
  ~SettingsProcess() {
    stop(settings_);
    stop(kivo_);
    ::unsetenv("KIVO_RUNTIME_DIR");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The stand-in for Kivo runs with the environment the settings program gets, as the Kivo that
  // starts it would: the settings program stays only for a Kivo of its own session.
  void startKivo(const std::string& display = {}, const std::string& sessionBus = {}) {
    kivo_ = spawn(root_ / "Kivo.app/Contents/MacOS/Kivo", {"60"}, environment(display, sessionBus));
  }
  void stopKivo() { stop(kivo_); }
  void startSettings(const std::string& display = {}, const std::string& sessionBus = {}) {
    settings_ = spawn(root_ / "Kivo.app/Contents/Helpers/Kivo.app/Contents/MacOS/KivoSettings", {},
                      environment(display, sessionBus), root_ / "settings.log");
  }
  std::vector<std::string> environment(const std::string& display, const std::string& sessionBus) const {
    std::vector<std::string> environment{
        "HOME=" + (root_ / "home").string(),
        "XDG_CONFIG_HOME=" + (root_ / "home/.config").string(),
        "XDG_DATA_HOME=" + (root_ / "home/.local/share").string(),
        "XDG_CACHE_HOME=" + (root_ / "home/.cache").string(),
        "XDG_STATE_HOME=" + (root_ / "home/.local/state").string(),
        "XDG_RUNTIME_DIR=" + (root_ / "xdg-runtime").string(),
        "GSETTINGS_BACKEND=memory",
        "KIVO_RUNTIME_DIR=" + (root_ / "runtime").string(),
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
    };
    if (!display.empty()) environment.push_back("DISPLAY=" + display);
    if (!sessionBus.empty()) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + sessionBus);
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
  }
  // Whether the settings program ended, with status 0, within the time.
  bool settingsEnds(std::chrono::milliseconds timeout) {
    bool ended = waitFor([&] { return reaped(); }, timeout);
    return ended && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  }
  bool settingsRuns() { return settings_ > 0 && !reaped(); }
  // The wait status of the settings program once it has ended.
  int settingsStatus() const { return status_; }
  std::string log() const {
    std::ifstream file(root_ / "settings.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  const fs::path& root() const { return root_; }

 private:
  static pid_t spawn(const fs::path& program, const std::vector<std::string>& arguments,
                     std::vector<std::string> environment, const fs::path& log = {}) {
    std::vector<std::string> argvText{program.string()};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& entry : argvText) argv.push_back(entry.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (!log.empty()) {
        if (std::FILE* file = std::fopen(log.c_str(), "w")) {
          ::dup2(::fileno(file), STDERR_FILENO);
          ::dup2(::fileno(file), STDOUT_FILENO);
        }
      }
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    return pid;
  }
  bool reaped() {
    if (settings_ <= 0) return true;
    if (::waitpid(settings_, &status_, WNOHANG) != settings_) return false;
    settings_ = -1;
    return true;
  }
  static void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i) ::usleep(10000);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }

  fs::path root_;
  pid_t settings_ = -1;
  pid_t kivo_ = -1;
  int status_ = 0;
};

bool received(const testing::BridgeTestHost& host, Message message) {
  for (const auto& entry : host.received) {
    if (entry.message == message) return true;
  }
  return false;
}

TEST(SettingsProcessTests, WithoutKivoTheSettingsProgramEndsAtOnce) {
  SettingsProcess process;
  process.startSettings();
  EXPECT_TRUE(process.settingsEnds(10s)) << process.log();
}

TEST(SettingsProcessTests, ASilentKivoEndsItAfterTheTimeOut) {
  SettingsProcess process;
  platform::RunLoop stalled;  // a port nobody answers on
  testing::BridgeTestHost host({}, &stalled);
  ASSERT_TRUE(host.isOpen());
  auto started = std::chrono::steady_clock::now();
  process.startSettings();
  EXPECT_TRUE(process.settingsEnds(15s)) << process.log();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2900ms) << "it waited for the 3-second time-out";
}

TEST(SettingsProcessTests, ItFillsTheWindowFromKivoAndEndsWhenKivoIsGone) {
  SettingsProcess process;
  process.startKivo();
  testing::BridgeTestHost host([](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    if (message == Message::state) reply.appearance = "dark";
    return reply;
  });
  ASSERT_TRUE(host.isOpen());
  process.startSettings();
  ASSERT_TRUE(waitFor([&] { return received(host, Message::pendingSettingsDestination); }, 20s)) << process.log();
  auto messages = host.messages();
  ASSERT_GE(messages.size(), 4u);
  EXPECT_EQ(messages[0], Message::state);
  EXPECT_EQ(messages[1], Message::pendingSetup);
  EXPECT_EQ(messages[2], Message::pendingIntro);
  EXPECT_EQ(messages[3], Message::state) << "the window's first fill";
  // With Kivo still there the program stays past a launcher check; once Kivo is gone it ends.
  waitFor([] { return false; }, 2500ms);
  EXPECT_TRUE(process.settingsRuns()) << process.log();
  process.stopKivo();
  EXPECT_TRUE(process.settingsEnds(6s)) << process.log();
  // Kivo's appearance became the settings program's own.
  std::ifstream defaults(process.root() / "home/.config/dk.brenvald.kivo.settings.plist");
  std::string stored((std::istreambuf_iterator<char>(defaults)), {});
  EXPECT_NE(stored.find("dark"), std::string::npos);
}

// On a real X server: the window appears, and a chord typed while its recorder records reaches
// Kivo with its key names on the recorder.
TEST(X11SettingsTests, TheWindowAppearsAndRecordsAChordTypedWithXdotool) {
  auto xvfb = platform::testing::XvfbServer::start({.windowManager = true});
  ASSERT_TRUE(xvfb) << xvfb.error();
  SettingsProcess process;
  process.startKivo((*xvfb)->displayName());
  bool paused = false;
  testing::BridgeTestHost host([&](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
    SettingsReply reply;
    if (message == Message::state) reply.shortcut = Shortcut{49, Shortcut::control};
    if (message == Message::suspendHotKey) paused = true;
    if (message == Message::resumeHotKey) paused = false;
    if (message == Message::applyShortcut && request.shortcut) {
      reply.shortcut = request.shortcut;
      reply.registered = true;
    }
    return reply;
  });
  process.startSettings((*xvfb)->displayName());
  std::string window;
  ASSERT_TRUE(waitFor(
      [&] {
        auto found = (*xvfb)->run("xdotool", {"search", "--onlyvisible", "--classname", "^KivoSettings$"});
        if (found && !found->standardOutput.empty()) window = found->standardOutput.substr(0, found->standardOutput.find('\n'));
        return !window.empty();
      },
      20s))
      << process.log();
  ASSERT_TRUE(waitFor([&] { return received(host, Message::pendingSettingsDestination); }, 10s));
  waitFor([] { return false; }, 300ms);
  if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
    fs::create_directories(folder);
    (void)(*xvfb)->run("import", {"-window", "root", (fs::path(folder) / "x11-settings-window.png").string()});
  }
  // The recorder sits in the first group, at the trailing column, 113 points below the window’s top.
  (void)(*xvfb)->run("xdotool", {"mousemove", "--window", window, "530", "113", "click", "1"});
  ASSERT_TRUE(waitFor([&] { return paused; }, 5s)) << "a click on the recorder suspends Kivo's hot keys\n"
                                                    << process.log();
  (void)(*xvfb)->run("xdotool", {"key", "ctrl+alt+k"});
  ASSERT_TRUE(waitFor([&] { return received(host, Message::applyShortcut); }, 5s)) << process.log();
  const SettingsRequest* sent = nullptr;
  for (const auto& entry : host.received) {
    if (entry.message == Message::applyShortcut) sent = &entry.request;
  }
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->shortcut, (Shortcut{40, Shortcut::control | Shortcut::option}));
  EXPECT_FALSE(paused) << "the hot keys are back once the chord is recorded";
  waitFor([] { return false; }, 300ms);
  if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
    fs::create_directories(folder);
    (void)(*xvfb)->run("import", {"-window", "root", (fs::path(folder) / "x11-settings-recorded-chord.png").string()});
  }
}

// What a sanitizer or the C library says when a process breaks its heap or memory.
bool reportsBrokenMemory(const std::string& log) {
  for (const char* sign : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "corrupted", "double free",
                           "free(): invalid", "Segmentation fault"}) {
    if (log.find(sign) != std::string::npos) return true;
  }
  return false;
}

// The session ends and takes its X server with it while the settings window is up and its
// recorder records (so that its end asks Kivo to take its hot keys back): the program ends as a
// quit does, with status 0, whether Kivo still answers or went first. The session bus is a
// private one that outlives the server (without one the bus library starts one tied to the
// display, whose end ends the program first, by a signal).
TEST(X11SettingsDisplayLossTests, TheSettingsProgramEndsInOrderWhenTheXServerGoes) {
  for (bool kivoAnswers : {true, false}) {
    SCOPED_TRACE(kivoAnswers ? "Kivo still answers" : "Kivo's port went first");
    auto xvfb = platform::testing::XvfbServer::start({.windowManager = true});
    ASSERT_TRUE(xvfb) << xvfb.error();
    const std::string display = (*xvfb)->displayName();
    platform::testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    SettingsProcess process;
    process.startKivo(display, bus.address());
    bool paused = false;
    auto host = std::make_unique<testing::BridgeTestHost>([&](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
      SettingsReply reply;
      if (message == Message::state) reply.shortcut = Shortcut{49, Shortcut::control};
      if (message == Message::suspendHotKey) paused = true;
      return reply;
    });
    ASSERT_TRUE(host->isOpen());
    process.startSettings(display, bus.address());
    std::string window;
    ASSERT_TRUE(waitFor(
        [&] {
          auto found = (*xvfb)->run("xdotool", {"search", "--onlyvisible", "--classname", "^KivoSettings$"});
          if (found && !found->standardOutput.empty()) window = found->standardOutput.substr(0, found->standardOutput.find('\n'));
          return !window.empty();
        },
        20s))
        << process.log();
    ASSERT_TRUE(waitFor([&] { return received(*host, Message::pendingSettingsDestination); }, 10s)) << process.log();
    (void)(*xvfb)->run("xdotool", {"mousemove", "--window", window, "530", "113", "click", "1"});
    ASSERT_TRUE(waitFor([&] { return paused; }, 5s)) << "the recorder did not start\n" << process.log();
    if (!kivoAnswers) host.reset();

    (*xvfb)->kill();
    process.settingsEnds(20s);
    ASSERT_FALSE(process.settingsRuns()) << "the settings program still runs after its X server went:\n" << process.log();
    const int status = process.settingsStatus();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ":\n" << process.log();
    EXPECT_EQ(WEXITSTATUS(status), 0) << process.log();
    const std::string log = process.log();
    EXPECT_FALSE(reportsBrokenMemory(log)) << log;
    EXPECT_NE(log.find("Forbindelsen til skærmen " + display + " er tabt ("), std::string::npos) << log;
    EXPECT_NE(log.find("); KivoSettings stopper"), std::string::npos) << log;
    EXPECT_NE(log.find("KivoSettings er stoppet"), std::string::npos) << log;
    if (kivoAnswers) {
      EXPECT_TRUE(received(*host, Message::resumeHotKey)) << "Kivo got its hot keys back\n" << log;
    }
  }
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

// The real Kivo opens the real settings program (Control-Space, then the panel's settings key),
// a switch turned on in the window reaches Kivo, and the next settings program Kivo opens shows
// it from Kivo's reply.
class X11KivoAndSettingsTests : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = platform::testing::XvfbServer::start({.windowManager = true});
    ASSERT_TRUE(started) << started.error();
    xvfb = std::move(*started);
    home = fs::temp_directory_path() / ("kivo-settings-home-" + std::to_string(::getpid()));
    fs::remove_all(home);
    for (const char* folder : {".config", ".local/share/applications", "runtime", "xdg-runtime", "Documents"}) {
      fs::create_directories(home / folder);
    }
    fs::permissions(home / "runtime", fs::perms::owner_all);
    fs::permissions(home / "xdg-runtime", fs::perms::owner_all);
    // A person past the first start: Kivo opens no setup window or intro of its own.
    std::ofstream(home / ".config/dk.brenvald.kivo.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>setupDone</key><true/><key>introSeen</key><true/></dict></plist>\n";
    std::vector<std::string> environment{
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(),
        "XDG_CACHE_HOME=" + (home / ".cache").string(),
        "XDG_STATE_HOME=" + (home / ".local/state").string(),
        "XDG_RUNTIME_DIR=" + (home / "xdg-runtime").string(),
        "GSETTINGS_BACKEND=memory",
        "XDG_DATA_DIRS=" + (home / "none").string(),
        "KIVO_RUNTIME_DIR=" + (home / "runtime").string(),
        "DISPLAY=" + xvfb->displayName(),
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
    };
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // A bundle of the test's own (linked to the built one): Kivo finds its running settings
    // program by its executable's path, so another test's Kivo must not find ours, nor ours theirs.
    bundle = fs::path(KIVO_BUNDLE_PATH).parent_path() / ("kivo-settings-e2e-" + std::to_string(::getpid())) / "Kivo.app";
    fs::remove_all(bundle.parent_path());
    for (const fs::path& file : {fs::path("Contents/MacOS/Kivo"), fs::path("Contents/Info.plist"),
                                 fs::path("Contents/Helpers/Kivo.app/Contents/MacOS/KivoSettings"),
                                 fs::path("Contents/Helpers/Kivo.app/Contents/Info.plist")}) {
      fs::create_directories((bundle / file).parent_path());
      std::error_code linkError;
      fs::create_hard_link(fs::path(KIVO_BUNDLE_PATH) / file, bundle / file, linkError);
      if (linkError) fs::copy_file(fs::path(KIVO_BUNDLE_PATH) / file, bundle / file);
    }
    fs::copy(fs::path(KIVO_BUNDLE_PATH) / "Contents/Resources", bundle / "Contents/Resources",
             fs::copy_options::recursive);
    std::string program = (bundle / "Contents/MacOS/Kivo").string();
    std::vector<char*> argv{program.data(), nullptr};
    kivo = ::fork();
    if (kivo == 0) {
      if (std::FILE* log = std::fopen((home / "kivo.log").c_str(), "w")) ::dup2(::fileno(log), STDERR_FILENO);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ASSERT_TRUE(waitFor([&] { return log().find("Katalog klart") != std::string::npos; }, 30s)) << log();
  }
  void TearDown() override {
    if (kivo > 0) {
      ::kill(kivo, SIGINT);
      waitFor([&] { return ::waitpid(kivo, nullptr, WNOHANG) == kivo; }, 10s);
      ::kill(kivo, SIGKILL);
      ::waitpid(kivo, nullptr, WNOHANG);
    }
    xvfb.reset();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    if (!bundle.empty()) fs::remove_all(bundle.parent_path(), ignored);
  }
  std::string log() const {
    std::ifstream file(home / "kivo.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  std::string tool(const std::vector<std::string>& arguments) {
    auto result = xvfb->run("xdotool", arguments);
    return result ? result->standardOutput : std::string();
  }
  std::string settingsWindow() {
    std::string found = tool({"search", "--onlyvisible", "--classname", "^KivoSettings$"});
    return found.substr(0, found.find('\n'));
  }
  // Opens the settings window through Kivo's panel and answers its X window (empty when it did
  // not come). A Kivo too busy to answer within the bridge's time-out ends the settings program,
  // as it should; the caller asks again.
  std::string openSettings() {
    tool({"key", "--clearmodifiers", "ctrl+space"});
    if (!waitFor([&] { return !tool({"search", "--onlyvisible", "--name", "^Kivo$"}).empty(); }, 10s)) return {};
    tool({"key", "--clearmodifiers", "ctrl+comma"});
    std::string window;
    waitFor(
        [&] {
          window = settingsWindow();
          return !window.empty();
        },
        10s);
    return window;
  }
  // The red, green and blue of a point of the window, as the X server shows it.
  std::array<int, 3> pixel(const std::string& window, int x, int y) {
    // Read from the window itself: a window manager's frame lies around it.
    fs::path shot = home / "shot.png";
    (void)xvfb->run("import", {"-window", window, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                               "+repage", shot.string()});
    auto text = xvfb->run("convert", {shot.string(), "-format", "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"});
    std::array<int, 3> rgb{0, 0, 0};
    if (text) std::sscanf(text->standardOutput.c_str(), "%d %d %d", &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
  }

  std::unique_ptr<platform::testing::XvfbServer> xvfb;
  fs::path home;
  fs::path bundle;
  pid_t kivo = -1;
};

TEST_F(X11KivoAndSettingsTests, ASwitchTurnedOnInTheWindowIsKivosNextAnswer) {
  // The track of a switch, left of its knob: grey when off, the accent when on.
  auto isOn = [&](const std::string& window, int x, int y) {
    auto rgb = pixel(window, x, y);
    return rgb[2] - rgb[0] > 80;
  };
  const int x = 580, menuBarY = 213, navigateY = 305;
  std::string window;
  ASSERT_TRUE(waitFor(
      [&] {
        window = openSettings();
        return !window.empty();
      },
      60s))
      << log();
  // Filled from Kivo's state: Kivo shows its menu bar icon unless told otherwise.
  ASSERT_TRUE(waitFor([&] { return isOn(window, x, menuBarY); }, 10s)) << log();
  EXPECT_FALSE(isOn(window, x, navigateY)) << "Navigate with Ctrl and H-J-K-L starts off";
  tool({"mousemove", "--window", window, std::to_string(x + 8), std::to_string(navigateY), "click", "1"});
  EXPECT_TRUE(waitFor([&] { return isOn(window, x, navigateY); }, 10s)) << "Kivo took it and answered on";
  if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
    fs::create_directories(folder);
    (void)xvfb->run("import", {"-window", "root", (fs::path(folder) / "x11-kivo-settings-switched.png").string()});
  }
  // Closing the window ends the settings program; Kivo opens a fresh one, filled from its reply.
  tool({"key", "--window", window, "ctrl+w"});
  ASSERT_TRUE(waitFor([&] { return settingsWindow().empty(); }, 10s));
  std::string again;
  ASSERT_TRUE(waitFor(
      [&] {
        again = openSettings();
        return !again.empty();
      },
      60s))
      << log();
  ASSERT_TRUE(waitFor([&] { return isOn(again, x, menuBarY); }, 10s)) << log();
  EXPECT_TRUE(isOn(again, x, navigateY)) << "Kivo's next answer shows the switch on\n" << log();
}

}  // namespace
}  // namespace kivo
