#include <gtest/gtest.h>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <chrono>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Kivo/services/CaffeineService.h"
#include "core/models/Caffeine.h"
#include "platform/foundation/FileManager.h"
#include "platform/system/PowerAssertions.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// Keep-awake on a real X server of the test's own whose screen saver starts after one idle
// second. No session bus answers (the test points the bus addresses at nothing), so the
// inhibitor is the X screen-saver extension's suspension.
struct X11CaffeineTests : ::testing::Test {
  std::unique_ptr<platform::testing::XvfbServer> server;
  std::unique_ptr<platform::X11Connection> connection;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  platform::RunLoop loop;
  std::filesystem::path folder;
  std::optional<std::string> sessionBus, systemBus;

  static std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  void SetUp() override {
    auto started = platform::testing::XvfbServer::start();
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    auto opened = platform::X11Connection::open(server->displayName());
    ASSERT_TRUE(opened);
    connection = std::move(*opened);
    connection->attach(loop);
    auto made = platform::defaultFileManager().makeTemporaryDirectory("kivo-caffeine");
    ASSERT_TRUE(made);
    folder = *made;
    sessionBus = env("DBUS_SESSION_BUS_ADDRESS");
    systemBus = env("DBUS_SYSTEM_BUS_ADDRESS");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-session-bus").string()).c_str(), 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (folder / "no-system-bus").string()).c_str(), 1);
    platform::setMainQueue(&loop);
    xcb_set_screen_saver(connection->xcb(), 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
    Caffeine::setEnabled(*defaults, true);
  }
  void TearDown() override {
    platform::setMainQueue(nullptr);
    restore("DBUS_SESSION_BUS_ADDRESS", sessionBus);
    restore("DBUS_SYSTEM_BUS_ADDRESS", systemBus);
    connection.reset();
    server.reset();
    std::filesystem::remove_all(folder);
  }
  bool saverIsOn() {
    xcb_connection_t* c = connection->xcb();
    auto* info = xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection->root()), nullptr);
    if (!info) return false;
    const bool on = info->state == XCB_SCREENSAVER_STATE_ON;
    std::free(info);
    return on;
  }
  // Serves the loop until the saver is on or the time is up; answers whether it came on.
  bool saverComesOnWithin(std::chrono::milliseconds limit) {
    return loop.runUntil([&] { return saverIsOn(); }, limit);
  }
};

TEST_F(X11CaffeineTests, KeepAwakeHoldsTheScreenSaverOffUntilItsTimeIsUp) {
  // Without a hold the saver comes on after its idle second.
  ASSERT_TRUE(saverComesOnWithin(3s));
  xcb_force_screen_saver(connection->xcb(), XCB_SCREEN_SAVER_RESET);
  connection->flush();

  auto assertions = platform::PowerAssertions::makeReal(*connection);
  CaffeineService service(*defaults, *assertions, loop);
  ASSERT_TRUE(service.start({"Two seconds", {CaffeineTarget::display}, 2}));
  xcb_force_screen_saver(connection->xcb(), XCB_SCREEN_SAVER_RESET);
  connection->flush();
  EXPECT_FALSE(saverComesOnWithin(1500ms)) << "the saver came on while keep-awake held it";
  ASSERT_TRUE(service.holding());

  ASSERT_TRUE(loop.runUntil([&] { return !service.holding(); }, 3s));
  EXPECT_TRUE(saverComesOnWithin(3s)) << "the saver stayed off after the hold ended";
}

// xscreensaver, as a desktop without a screen-saver service on its bus runs it, keeps its own idle
// time, which the X server's suspension does not reach: keep-awake holds it off all the same.
TEST_F(X11CaffeineTests, KeepAwakeHoldsXscreensaverOff) {
  std::ofstream(folder / ".xscreensaver") << "timeout: 0:00:05\nlock: False\nmode: blank\nsplash: False\n"
                                             "fade: False\nunfade: False\n";
  pid_t saver = ::fork();
  if (saver == 0) {
    ::setenv("DISPLAY", server->displayName().c_str(), 1);
    ::setenv("HOME", folder.c_str(), 1);
    ::execlp("xscreensaver", "xscreensaver", "-no-splash", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(saver, 0);
  struct Ended {
    pid_t pid;
    ~Ended() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } ending{saver};
  auto state = [&] {
    auto result = server->run("xscreensaver-command", {"-time"});
    return result ? result->standardOutput : std::string();
  };
  auto blanked = [&] { return state().find(" blanked") != std::string::npos; };
  // Unheld, it blanks after its five idle seconds.
  bool blanks = loop.runUntil(blanked, 20s);
  ASSERT_TRUE(blanks) << state();
  (void)server->run("xscreensaver-command", {"-deactivate"});

  auto assertions = platform::PowerAssertions::makeReal(*connection);
  CaffeineService service(*defaults, *assertions, loop);
  ASSERT_TRUE(service.start({"Screen on", {CaffeineTarget::display}, std::nullopt}));
  EXPECT_FALSE(loop.runUntil(blanked, 9s)) << "xscreensaver blanked while keep-awake held it: " << state();
  service.stop(false);
  EXPECT_TRUE(loop.runUntil(blanked, 20s)) << "xscreensaver stayed off after the hold ended";
}

}  // namespace
}  // namespace kivo
