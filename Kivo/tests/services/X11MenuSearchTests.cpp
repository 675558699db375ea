#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Kivo/services/MenuSearchService.h"
#include "core/sources/MenuReader.h"
#include "core/sources/MenuSearch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ipc/testing/PrivateBus.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/system/X11AppAccessibility.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/testing/XvfbServer.h"

extern char** environ;

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A GTK program's menus read and pressed through the desktop's accessibility bus: the
// program's own X server and session bus, at-spi-bus-launcher as a session starts it, and the
// menu search service over the real AT-SPI accessibility. The program plays a desktop app whose
// bar begins with its File menu.
class X11MenuSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = platform::testing::XvfbServer::start({.windowManager = true});
    ASSERT_TRUE(server) << server.error();
    xvfb = std::move(*server);
    ASSERT_TRUE(session.running());
    if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedBus = before;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
    platform::setMainQueue(&loop);
    platform::setLogSink(log);
    busLauncher = spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
    marker = fs::temp_directory_path() / ("kivo-menusearch-" + std::to_string(::getpid()));
    fs::remove(marker);
    app = spawn({"/usr/bin/python3", std::string(KIVO_SOURCE_DIR) + "/platform/system/tests/fixtures/menu_app.py",
                 marker.string()});
    auto opened = platform::X11Connection::open(xvfb->displayName());
    ASSERT_TRUE(opened);
    connection = std::move(*opened);
    connection->attach(loop);
  }
  void TearDown() override {
    for (pid_t pid : {app, busLauncher}) {
      if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
    connection.reset();
    platform::setLogSink(nullptr);
    platform::setMainQueue(nullptr);
    if (savedBus) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBus->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    fs::remove(marker);
  }

  pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view text(*e);
      if (!text.starts_with("DISPLAY=")) environment.emplace_back(text);
    }
    environment.push_back("DISPLAY=" + xvfb->displayName());
    std::vector<char*> argv, envp;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
  }
  // Serves the loop until `done` holds, for at most `timeout`: long enough that only a fault,
  // never a busy machine starting a GTK program and its accessibility bus, reaches it.
  bool serve(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < deadline) loop.runUntil(done, 20ms);
    return done();
  }

  platform::RunLoop loop;
  std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
  std::unique_ptr<platform::testing::XvfbServer> xvfb;
  platform::testing::PrivateBus session;
  std::optional<std::string> savedBus;
  std::unique_ptr<platform::X11Connection> connection;
  pid_t busLauncher = -1;
  pid_t app = -1;
  fs::path marker;
};

TEST_F(X11MenuSearchTest, TheFileMenuOfADesktopAppIsReadAndItsItemPressed) {
  ASSERT_GT(app, 0);
  platform::X11AppAccessibility accessibility(*connection);
  ASSERT_TRUE(serve([&] { return accessibility.isProcessTrusted(true); })) << "the bus answers and is turned on";
  // Which app it is, and that it is in front, is the workspace's part: a simulated one says so.
  platform::SimulatedWorkspace workspace;
  workspace.launch({.processIdentifier = app, .bundleIdentifier = "menu-app.desktop",
                    .bundleURL = fs::path("/usr/share/applications/menu-app.desktop")});
  workspace.setFrontmost(app);
  auto defaults = platform::makeMemoryDefaults();
  MenuSearch::setEnabled(true, *defaults);
  MenuSearchService service(*defaults, workspace, accessibility, {}, loop, ::getpid(), true);
  service.settingsDidChange();

  MenuSearch::App target{static_cast<std::int32_t>(app), "menu-app.desktop", "/usr/share/applications/menu-app.desktop"};
  std::optional<MenuCache::Entry> entry;
  // The program's window and its menus come up on the bus a little after it starts.
  ASSERT_TRUE(serve([&] {
    if (entry && !entry->rows.empty()) return true;
    if (!entry || service.pendingCount() == 0) {
      entry.reset();
      service.entry(target, [&](const MenuCache::Entry& got) { entry = got; });
    }
    return false;
  })) << "no menu rows were read";
  std::vector<std::string> titles;
  for (const auto& row : entry->rows) titles.push_back(row.name);
  for (const char* title : {"File → New", "File → Quit", "Edit → Paste"}) {
    EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title << ::testing::PrintToString(titles);
  }
  EXPECT_TRUE(service.cache.lookup("menu-app.desktop", app));

  // Read as a bar whose first menu is the system's, the File menu would be passed over.
  MenuAccessibilityAdapter plain(accessibility);
  MenuReader::Reading reading;
  MenuReader::menusQueue().sync([&] { reading = MenuReader::read(plain, app, {}); });
  ASSERT_FALSE(reading.bar.empty());
  EXPECT_EQ(reading.bar[0].title, "File");
  EXPECT_TRUE(!reading.bar[0].submenu || reading.bar[0].submenu->empty());

  // File is the bar's first menu and Quit its third item.
  service.press({static_cast<std::int32_t>(app), "menu-app.desktop", {{"File", 1}, {"Quit", 2}}, std::nullopt});
  EXPECT_TRUE(serve([&] { return fs::exists(marker); })) << ::testing::PrintToString(log->messages("menus"));
}

}  // namespace
}  // namespace kivo
