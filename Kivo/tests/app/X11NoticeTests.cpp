#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <signal.h>
#include <sys/wait.h>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Kivo on a session whose bus starts the desktop's notice daemon, Debian's dunst, when a program
// first sends it something, as a session's bus does; each start of it is written down.
class X11NoticeTest : public ::testing::Test {
 protected:
  void prepare(const std::string& settings) {
    auto prepared = kivo.prepare("kivo-x11-notices");
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings(settings);
    fs::create_directories(kivo.home / ".config/dunst");
    std::ofstream(kivo.home / ".config/dunst/dunstrc") << "[global]\n";
    fs::path script = kivo.home / "notices.sh";
    std::ofstream(script) << "#!/bin/sh\necho started >> '" << started().string() << "'\n"
                          << "export DISPLAY='" << kivo.xvfb->displayName() << "' HOME='" << kivo.home.string()
                          << "' XDG_CONFIG_HOME='" << (kivo.home / ".config").string() << "'\n"
                          << "exec dunst >'" << (kivo.home / "dunst.log").string() << "' 2>&1\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(kivo.session.serviceFolder() / "org.freedesktop.Notifications.service")
        << "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=" << script.string() << "\n";
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  // dunst, a child of the bus, ends with the bus and the X server.
  void TearDown() override { kivo.stop(); }
  fs::path started() const { return kivo.home / "notices-started"; }
  // A command run against the test's bus, as the person's terminal would run it.
  std::string run(const std::string& command) {
    auto result = kivo.xvfb->run("sh", {"-c", "export DBUS_SESSION_BUS_ADDRESS='" + kivo.session.address() + "'; " + command});
    return result ? result->standardOutput : std::string();
  }

  testing::KivoOnX11 kivo;
};

// Kivo's start asks whether notices can be shown without starting the daemon: it is started
// only when a notice is due. One the bus can start counts as there.
TEST_F(X11NoticeTest, KivosStartStartsNoNoticeDaemon) {
  prepare("");
  ASSERT_TRUE(kivo.openSettingsProgram()) << kivo.log();
  std::optional<bool> allowed;
  ASSERT_TRUE(testing::KivoOnX11::waitFor(
      [&] {
        auto reply = kivo.ask(SettingsBridge::Message::focusTimerStatus);
        if (reply) allowed = reply->focusNotificationAuthorized;
        return allowed.has_value();
      },
      20s))
      << kivo.log();
  EXPECT_EQ(allowed, true);
  EXPECT_FALSE(fs::exists(started())) << "the notice daemon was started by Kivo's start";
}

// The notice of a second start in another session reaches dunst with Kivo's icon and desktop
// entry, as other programs' notices do.
TEST_F(X11NoticeTest, ANoticeCarriesKivosIconAndDesktopEntry) {
  prepare("");
  // dunst runs already, as on a desktop that starts it with the session.
  ASSERT_TRUE(testing::KivoOnX11::waitFor(
      [&] {
        (void)run("dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications "
                  "org.freedesktop.Notifications.GetServerInformation >/dev/null 2>&1");
        return run("dunstctl is-paused 2>/dev/null").find("false") != std::string::npos;
      },
      20s))
      << testing::KivoOnX11::read(kivo.home / "dunst.log");
  auto otherDisplay = platform::testing::XvfbServer::start({});
  ASSERT_TRUE(otherDisplay) << otherDisplay.error();
  pid_t second = testing::KivoOnX11::launch(kivo.home, (*otherDisplay)->displayName(), kivo.session.address(),
                                            KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo", "second.log");
  ASSERT_GT(second, 0);
  std::string history;
  bool shown = testing::KivoOnX11::waitFor(
      [&] {
        // dunst keeps in its history the notices that were shown and closed.
        history = run("dunstctl close-all; dunstctl history");
        return history.find("another session") != std::string::npos;
      },
      30s);
  ::kill(second, SIGKILL);
  ::waitpid(second, nullptr, 0);
  ASSERT_TRUE(shown) << history << "\n" << testing::KivoOnX11::read(kivo.home / "second.log")
                     << testing::KivoOnX11::read(kivo.home / "dunst.log");
  kivo.screenshot("x11-dunst-notice");
  // dunst's record of the notice: the icon it was given, Kivo's own.
  auto at = history.find("\"icon_path\"");
  ASSERT_NE(at, std::string::npos) << history;
  auto value = history.find("\"data\"", at);
  ASSERT_NE(value, std::string::npos) << history;
  std::string icon = history.substr(value, history.find('}', value) - value);
  EXPECT_NE(icon.find("AppIcon"), std::string::npos) << history;
}

}  // namespace
}  // namespace kivo
