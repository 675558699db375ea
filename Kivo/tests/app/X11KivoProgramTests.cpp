#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The process's exit status within the time, or none while it still runs.
std::optional<int> exitWithin(pid_t pid, std::chrono::milliseconds time) {
  std::optional<int> status;
  testing::KivoOnX11::waitFor(
      [&] {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) != pid) return false;
        status = raw;
        return true;
      },
      time);
  return status;
}

// A field line ("SigBlk", "SigIgn", "PPid") of a process's status, without its name.
std::string statusLine(pid_t pid, const std::string& field) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with(field + ":")) return line.substr(field.size() + 2);
  }
  return "";
}

// The settings program that the given Kivo started, from the bundle it shares with others.
pid_t settingsProgramOf(pid_t kivo) {
  fs::path executable = fs::canonical(KIVO_BUNDLE_PATH "/Contents/Helpers/Kivo.app/Contents/MacOS/KivoSettings");
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (fs::read_symlink(entry.path() / "exe", ignored) != executable) continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    if (statusLine(pid, "PPid") == std::to_string(kivo)) return pid;
  }
  return -1;
}

bool windowShown(testing::KivoOnX11& kivo, const std::string& title) {
  auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
  return found && !found->standardOutput.empty();
}

void storeFirstStart(testing::KivoOnX11& kivo) {
  std::ofstream(kivo.home / ".config/dk.brenvald.kivo.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict></dict></plist>\n";
}

// Starting Kivo again while it runs is how a desktop's menu, dock or shortcut reaches it: the
// running Kivo shows its panel, and the second start ends at once, successfully, leaving one
// Kivo on the home's stores.
TEST(X11KivoProgramTests, ASecondStartShowsTheRunningKivosPanelAndEnds) {
  testing::KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-second-start");
  ASSERT_TRUE(prepared.empty()) << prepared;
  kivo.storeSettings("");
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_FALSE(kivo.panelShown());

  pid_t second = testing::KivoOnX11::launch(kivo.home, kivo.xvfb->displayName(), kivo.session.address(),
                                            KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo", "second.log");
  ASSERT_GT(second, 0);
  auto status = exitWithin(second, 5000ms);
  if (!status) {
    ::kill(second, SIGKILL);
    ::waitpid(second, nullptr, 0);
  }
  ASSERT_TRUE(status) << "the second start kept running:\n" << testing::KivoOnX11::read(kivo.home / "second.log");
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << "status " << *status << ":\n" << testing::KivoOnX11::read(kivo.home / "second.log");
  EXPECT_TRUE(kivo.waitFor([&] { return kivo.panelShown(); }, 5000ms)) << kivo.log();
  // The card's first frames, for the picture.
  std::this_thread::sleep_for(500ms);
  kivo.screenshot("kivo-x11-second-start-shows-the-panel");
  EXPECT_EQ(::kill(kivo.pid(), 0), 0) << "the running Kivo ended";
  EXPECT_EQ(kivo.log().find("Genvejen er optaget"), std::string::npos);
  std::string secondLog = testing::KivoOnX11::read(kivo.home / "second.log");
  EXPECT_EQ(secondLog.find("Katalog klart"), std::string::npos) << secondLog;
  // The person at the terminal is told in English too.
  EXPECT_NE(secondLog.find("Kivo already runs; the running Kivo shows its panel."), std::string::npos) << secondLog;
}

// A running Kivo that hangs (stopped here with SIGSTOP) cannot show its panel: a second start
// waits for it a while, then says on its standard error that a Kivo runs but does not answer,
// and fails; nothing starts beside the hung one. Once it runs on and is ended, it says so.
TEST(X11KivoProgramTests, AStartWhileKivoHangsSaysItDoesNotAnswerAndFails) {
  testing::KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-hung-start");
  ASSERT_TRUE(prepared.empty()) << prepared;
  kivo.storeSettings("");
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_EQ(::kill(kivo.pid(), SIGSTOP), 0);

  pid_t second = testing::KivoOnX11::launch(kivo.home, kivo.xvfb->displayName(), kivo.session.address(),
                                            KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo", "second.log");
  ASSERT_GT(second, 0);
  auto status = exitWithin(second, 30000ms);
  if (!status) {
    ::kill(second, SIGKILL);
    ::waitpid(second, nullptr, 0);
  }
  ::kill(kivo.pid(), SIGCONT);
  std::string secondLog = testing::KivoOnX11::read(kivo.home / "second.log");
  ASSERT_TRUE(status) << "the second start kept running:\n" << secondLog;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status << ":\n" << secondLog;
  EXPECT_NE(secondLog.find("Kivo already runs but does not answer; this start ends."), std::string::npos) << secondLog;
  EXPECT_NE(secondLog.find("Kivo kører allerede, men svarer ikke"), std::string::npos) << secondLog;
  EXPECT_EQ(secondLog.find("Katalog klart"), std::string::npos) << secondLog;

  ASSERT_EQ(::kill(kivo.pid(), SIGINT), 0);
  auto ended = kivo.waitForExit(20000ms);
  ASSERT_TRUE(ended) << kivo.log();
  EXPECT_NE(kivo.log().find("Kivo er stoppet"), std::string::npos) << kivo.log();
  EXPECT_NE(kivo.log().find("Kivo stopped.\n"), std::string::npos) << kivo.log();
}

// The same person logged in a second time, on another display, with the same home: the Kivo of
// the first session keeps its panel to itself, and the second start says, on its standard
// error, in its log and in one notice of the desktop, that Kivo already runs in another session
// and on which display, and fails.
TEST(X11KivoProgramTests, AStartInAnotherSessionOfTheSameUserSaysWhereKivoRunsAndFails) {
  testing::KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-other-session");
  ASSERT_TRUE(prepared.empty()) << prepared;
  kivo.storeSettings("");
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  auto otherDisplay = platform::testing::XvfbServer::start({.windowManager = true});
  ASSERT_TRUE(otherDisplay) << otherDisplay.error();
  constexpr const char* notifications = R"(<node><interface name="org.freedesktop.Notifications">
    <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
    </interface></node>)";
  platform::testing::FakeBusService notices(
      kivo.session.address(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", notifications,
      [](const platform::testing::FakeBusService::Call&) -> platform::testing::FakeBusService::Answer {
        return {"(uint32 3,)"};
      });
  ASSERT_TRUE(kivo.waitFor([&] { return notices.ready(); }, 5000ms));

  pid_t second = testing::KivoOnX11::launch(kivo.home, (*otherDisplay)->displayName(), kivo.session.address(),
                                            KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo", "second.log");
  ASSERT_GT(second, 0);
  auto status = exitWithin(second, 10000ms);
  if (!status) {
    ::kill(second, SIGKILL);
    ::waitpid(second, nullptr, 0);
  }
  std::string secondLog = testing::KivoOnX11::read(kivo.home / "second.log");
  ASSERT_TRUE(status) << "the second start kept running:\n" << secondLog;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status << ":\n" << secondLog;
  const std::string display = kivo.xvfb->displayName();
  EXPECT_NE(secondLog.find("Kivo already runs in another session. It runs on display " + display + "."),
            std::string::npos)
      << secondLog;
  EXPECT_NE(secondLog.find("Kivo kører allerede i en anden session, på skærmen " + display), std::string::npos)
      << secondLog;
  EXPECT_EQ(secondLog.find("Katalog klart"), std::string::npos) << secondLog;
  auto calls = notices.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].arguments.find("Kivo already runs in another session"), std::string::npos) << calls[0].arguments;
  EXPECT_NE(calls[0].arguments.find("display " + display), std::string::npos) << calls[0].arguments;

  // Nothing showed in the first session, where no one asked for it, and its Kivo runs on.
  EXPECT_FALSE(kivo.panelShown());
  EXPECT_EQ(::kill(kivo.pid(), 0), 0) << "the running Kivo ended";
  EXPECT_EQ(kivo.log().find("viser panelet"), std::string::npos) << kivo.log();
}

// Two homes that share their settings folder (a linked ~/.config) but keep their data and
// runtime folders apart: the second start reaches the running Kivo instead of writing the same
// defaults file beside it.
TEST(X11KivoProgramTests, AStartOnTheSameDefaultsWithOtherDataReachesTheRunningKivo) {
  testing::KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-shared-defaults");
  ASSERT_TRUE(prepared.empty()) << prepared;
  kivo.storeSettings("");
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;

  fs::path other = kivo.home / "other-home";
  for (const char* folder : {".local/share/applications", "runtime", "Desktop"}) fs::create_directories(other / folder);
  fs::permissions(other / "runtime", fs::perms::owner_all);
  fs::create_directory_symlink(kivo.home / ".config", other / ".config");
  pid_t second = testing::KivoOnX11::launch(other, kivo.xvfb->displayName(), kivo.session.address(),
                                            KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo", "second.log");
  ASSERT_GT(second, 0);
  auto status = exitWithin(second, 10000ms);
  if (!status) {
    ::kill(second, SIGKILL);
    ::waitpid(second, nullptr, 0);
  }
  std::string secondLog = testing::KivoOnX11::read(other / "second.log");
  ASSERT_TRUE(status) << "a second Kivo runs on the same defaults:\n" << secondLog;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << ":\n" << secondLog;
  EXPECT_TRUE(kivo.waitFor([&] { return kivo.panelShown(); }, 5000ms)) << kivo.log();
  EXPECT_EQ(secondLog.find("Katalog klart"), std::string::npos) << secondLog;
  EXPECT_EQ(::kill(kivo.pid(), 0), 0) << "the running Kivo ended";
}

// The message-bus programs whose environment names the home: started for it, and by no one else.
std::vector<pid_t> busProgramsOf(const fs::path& home) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    std::string program = fs::read_symlink(entry.path() / "exe", ignored).filename().string();
    if (program != "dbus-launch" && program != "dbus-daemon") continue;
    std::string environment = testing::KivoOnX11::read(entry.path() / "environ");
    if (environment.find(std::string("HOME=") + home.string() + '\0') != std::string::npos) {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

// A session that names no message bus, with the desktop's interface settings installed: the
// first start opens the settings program's setup window, and neither program leaves a bus of
// its own behind (as the settings library would start one), before or after both have ended.
TEST(X11KivoProgramTests, WithoutASessionBusNeitherProgramStartsOne) {
  testing::KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-no-bus", false);
  ASSERT_TRUE(prepared.empty()) << prepared;
  storeFirstStart(kivo);
  // The only data folder the programs are given holds the settings' schema.
  fs::path schemas = kivo.home / "none/glib-2.0/schemas";
  fs::create_directories(schemas);
  std::ofstream(schemas / "org.gnome.desktop.interface.gschema.xml")
      << "<schemalist><schema id=\"org.gnome.desktop.interface\" path=\"/org/gnome/desktop/interface/\">"
         "<key name=\"icon-theme\" type=\"s\"><default>'hicolor'</default></key></schema></schemalist>\n";
  ASSERT_EQ(std::system(("glib-compile-schemas " + schemas.string()).c_str()), 0);
  // An app with an icon, whose theme the catalog reads from those settings.
  std::ofstream(kivo.home / ".local/share/applications/fixture-editor.desktop")
      << "[Desktop Entry]\nType=Application\nName=Fixture Editor\nExec=true\nIcon=text-editor\n";

  // The desktop's own settings store, which asks the session bus for its changes, over the
  // home's (empty) database: the store that would start a bus, where there is one installed.
  pid_t kivoPid = testing::KivoOnX11::launch(kivo.home, kivo.xvfb->displayName(), std::nullopt,
                                             KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo", "kivo.log",
                                             {"GSETTINGS_BACKEND=dconf"});
  ASSERT_GT(kivoPid, 0);
  bool shown = kivo.waitFor([&] { return windowShown(kivo, "Set Up Kivo"); }, 40000ms);
  pid_t settings = settingsProgramOf(kivoPid);
  std::vector<pid_t> whileRunning = busProgramsOf(kivo.home);
  ::kill(kivoPid, SIGINT);
  auto status = exitWithin(kivoPid, 20000ms);
  if (!status) {
    ::kill(kivoPid, SIGKILL);
    ::waitpid(kivoPid, nullptr, 0);
  }
  if (settings > 0) (void)kivo.waitFor([&] { return ::kill(settings, 0) != 0; }, 10000ms);
  std::vector<pid_t> afterwards = busProgramsOf(kivo.home);
  for (pid_t left : afterwards) ::kill(left, SIGKILL);
  std::string log = testing::KivoOnX11::read(kivo.home / "kivo.log");
  EXPECT_TRUE(shown) << "the setup window did not come:\n" << log;
  EXPECT_GT(settings, 0) << log;
  EXPECT_TRUE(whileRunning.empty()) << whileRunning.size() << " bus programs started for the home\n" << log;
  EXPECT_TRUE(afterwards.empty()) << afterwards.size() << " bus programs outlived Kivo\n" << log;
}

// A program started from the panel can be ended politely: nothing Kivo holds back or ignores
// reaches it.
TEST(X11KivoProgramTests, AProgramStartedFromThePanelHasNoSignalBlockedOrIgnored) {
  testing::KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-launched-signals");
  ASSERT_TRUE(prepared.empty()) << prepared;
  fs::path written = kivo.home / "signals";
  std::ofstream(kivo.home / ".local/share/applications/signalprobe.desktop")
      << "[Desktop Entry]\nType=Application\nName=Signalprobe\n"
         "Exec=sh -c 'grep -E \"^Sig(Blk|Ign)\" /proc/self/status > "
      << written.string() << ".part && mv " << written.string() << ".part " << written.string() << "'\n";
  kivo.storeSettings("");
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("signalprobe"));
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(kivo.key("Return"));
  ASSERT_TRUE(kivo.waitFor([&] { return fs::exists(written); }, 10000ms)) << "the entry did not run:\n" << kivo.log();
  EXPECT_EQ(testing::KivoOnX11::read(written), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// Two Kivos of one bundle, as one person's two graphical sessions or two tests side by side run
// them: each has its own settings program (a first start's setup window on its own display), and
// ending one leaves the other's settings program running and untouched.
TEST(X11KivoProgramTests, TwoKivosOfOneBundleKeepToTheirOwnSettingsPrograms) {
  testing::KivoOnX11 first, second;
  auto prepared = first.prepare("kivo-x11-two-kivos-a");
  ASSERT_TRUE(prepared.empty()) << prepared;
  prepared = second.prepare("kivo-x11-two-kivos-b");
  ASSERT_TRUE(prepared.empty()) << prepared;
  storeFirstStart(first);
  storeFirstStart(second);
  auto started = first.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(first.waitFor([&] { return windowShown(first, "Set Up Kivo"); }, 30000ms)) << first.log();
  started = second.start();
  ASSERT_TRUE(started.empty()) << started;
  EXPECT_TRUE(second.waitFor([&] { return windowShown(second, "Set Up Kivo"); }, 30000ms))
      << "the second Kivo's setup window did not come:\n" << second.log();

  pid_t firstSettings = settingsProgramOf(first.pid());
  pid_t secondSettings = settingsProgramOf(second.pid());
  ASSERT_GT(firstSettings, 0) << first.log();
  ASSERT_GT(secondSettings, 0) << second.log();
  // Nothing blocked: neither inherited nor by its own handling of the ending signals. (What it
  // ignores by now is its libraries' choice: the bus library ignores SIGPIPE.)
  EXPECT_EQ(statusLine(firstSettings, "SigBlk"), "0000000000000000");

  // The second Kivo's own settings program goes with it.
  second.stop();
  EXPECT_TRUE(testing::KivoOnX11::waitFor(
      [&] {
        std::error_code error;
        (void)fs::read_symlink("/proc/" + std::to_string(secondSettings) + "/exe", error);
        return static_cast<bool>(error);
      },
      5000ms));
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(::kill(firstSettings, 0), 0) << "the first Kivo's settings program ended:\n" << first.log();
  EXPECT_TRUE(windowShown(first, "Set Up Kivo")) << first.log();
  EXPECT_EQ(first.log().find("Hjælperen er død"), std::string::npos) << first.log();
  first.screenshot("kivo-x11-two-kivos-first-keeps-its-setup");
}

}  // namespace
}  // namespace kivo
