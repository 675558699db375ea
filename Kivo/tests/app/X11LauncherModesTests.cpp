#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/testing/PrivateBus.h"
#include "platform/x11/testing/RecordingClient.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Kivo's built program on an X server and window manager of the test's own, with the clipboard
// history and emoji search switched on in its stored settings. The person works in another
// program (the recording client), calls the panel up with its shortcuts, and chooses there; what
// the other program receives is the test's answer.
class X11LauncherModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = platform::testing::XvfbServer::start({.windowManager = true});
    ASSERT_TRUE(server) << server.error();
    xvfb = std::move(*server);
    home = fs::temp_directory_path() / ("kivo-x11-modes-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    fs::create_directories(home / ".local/share/applications");
    fs::create_directories(home / "runtime");
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config/dk.brenvald.kivo.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>setupDone</key><true/><key>introSeen</key><true/>"
           "<key>clipboardHistoryEnabled</key><true/><key>emojiEnabled</key><true/>"
           "</dict></plist>\n";
    // A file of a type of the fixture's own, and two apps that open it and note the path.
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "Arkiv");
    fs::create_directories(home / "Udkast");
    report = home / "Documents/kvartalsrapport.kivorapport";
    std::ofstream(report) << "tal\n";
    std::ofstream(home / "Arkiv/kvartalsrapport.kivorapport") << "ældre tal\n";
    for (auto [id, name] : {std::pair{"opener", "Rapportlæser"}, std::pair{"editor", "Tekstværktøj"}}) {
      std::ofstream(home / ".local/share/applications" / (std::string(id) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=" << name
          << "\nMimeType=application/x-kivo-rapport;\nExec=sh -c 'echo \"$1\" > " << (home / id).string()
          << "' sh %f\n";
    }
    std::ofstream(home / ".config/mimeapps.list")
        << "[Default Applications]\napplication/x-kivo-rapport=opener.desktop\n"
           "[Added Associations]\napplication/x-kivo-rapport=opener.desktop;editor.desktop;\n";
    fs::create_directories(home / ".local/share/mime/packages");
    std::ofstream(home / ".local/share/mime/packages/kivo-rapport.xml")
        << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
           "<mime-type type=\"application/x-kivo-rapport\"><comment>Rapport</comment>"
           "<glob pattern=\"*.kivorapport\"/></mime-type></mime-info>\n";
    ASSERT_EQ(std::system(("update-mime-database " + (home / ".local/share/mime").string() + " >/dev/null 2>&1").c_str()), 0);
    // The session's bus with its accessibility bus, as a desktop session starts them: typing into
    // other programs is what a person allows by running an accessibility bus.
    ASSERT_TRUE(session.running());
    accessibilityBus = ::fork();
    if (accessibilityBus == 0) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
      ::setenv("DISPLAY", xvfb->displayName().c_str(), 1);
      ::execl("/usr/libexec/at-spi-bus-launcher", "at-spi-bus-launcher", "--launch-immediately", nullptr);
      ::_exit(127);
    }
    ASSERT_GT(accessibilityBus, 0);
    startKivo();
    auto client = platform::testing::RecordingClient::start(xvfb->displayName());
    ASSERT_TRUE(client) << client.error();
    recorder = std::move(*client);
  }

  void TearDown() override {
    recorder.reset();
    if (kivo > 0) {
      ::kill(kivo, SIGINT);
      int status = 0;
      auto end = std::chrono::steady_clock::now() + 10s;
      while (::waitpid(kivo, &status, WNOHANG) != kivo && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
      }
      if (std::chrono::steady_clock::now() >= end) {
        ::kill(kivo, SIGKILL);
        ::waitpid(kivo, nullptr, 0);
      }
    }
    if (accessibilityBus > 0) {
      ::kill(accessibilityBus, SIGTERM);
      ::waitpid(accessibilityBus, nullptr, 0);
    }
    xvfb.reset();
    fs::remove_all(home);
  }

  void startKivo() {
    std::vector<std::string> environment{
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(),
        "XDG_DATA_DIRS=" + (home / "none").string(),
        "KIVO_RUNTIME_DIR=" + (home / "runtime").string(),
        "DISPLAY=" + xvfb->displayName(),
        "DBUS_SESSION_BUS_ADDRESS=" + session.address(),
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
    };
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo";
    std::vector<char*> argv{program.data(), nullptr};
    kivo = ::fork();
    if (kivo == 0) {
      std::FILE* log = std::fopen((home / "kivo.log").c_str(), "w");
      if (log != nullptr) ::dup2(::fileno(log), STDERR_FILENO);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ASSERT_GT(kivo, 0);
    ASSERT_TRUE(waitFor([&] { return log().find("Katalog klart") != std::string::npos; }, 20000ms))
        << "Kivo did not finish starting:\n" << log();
  }

  static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(25ms);
    }
    return condition();
  }
  std::string log() const {
    std::ifstream file(home / "kivo.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  void type(const std::string& text) {
    auto result = xvfb->run("xdotool", {"type", "--delay", "30", text});
    ASSERT_TRUE(result && result->status.succeeded());
  }

  void key(const std::string& chord) {
    auto result = xvfb->run("xdotool", {"key", "--clearmodifiers", chord});
    ASSERT_TRUE(result && result->status.succeeded());
  }
  std::string read(const fs::path& path) const {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // The launcher with the report's row selected, its actions open and filtered to one action.
  void reportAction(const std::string& action) {
    ASSERT_TRUE(waitFor([&] { return log().find("Filindeks bygget") != std::string::npos; }, 10000ms)) << log();
    key("ctrl+space");
    ASSERT_TRUE(waitFor([&] { return panelShown(); }, 5000ms)) << log();
    std::this_thread::sleep_for(300ms);
    type("kvartalsrapport");
    std::this_thread::sleep_for(300ms);
    key("ctrl+k");
    std::this_thread::sleep_for(300ms);
    type(action);
    std::this_thread::sleep_for(200ms);
    key("Return");
    std::this_thread::sleep_for(500ms);
  }
  bool panelShown() {
    auto found = xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$"});
    return found && !found->standardOutput.empty();
  }

  std::unique_ptr<platform::testing::XvfbServer> xvfb;
  platform::testing::PrivateBus session;
  pid_t accessibilityBus = -1;
  std::unique_ptr<platform::testing::RecordingClient> recorder;
  fs::path home;
  fs::path report;
  pid_t kivo = -1;
};

TEST_F(X11LauncherModesTest, AClipCopiedWithXclipIsListedAndPastedIntoTheOtherProgram) {
  auto copied = xvfb->run("sh", {"-c", "printf 'Hej fra xclip' | xclip -selection clipboard -i >/dev/null 2>&1"});
  ASSERT_TRUE(copied && copied->status.succeeded());
  // The history's watcher looks four times a second.
  std::this_thread::sleep_for(1000ms);
  key("ctrl+super+v");
  ASSERT_TRUE(waitFor([&] { return log().find("Panelet fremme med udklipshistorikken") != std::string::npos; }, 8000ms))
      << "clipboard mode did not come:\n" << log();
  ASSERT_TRUE(waitFor([&] { return panelShown(); }, 5000ms));
  std::this_thread::sleep_for(300ms);
  key("Return");
  ASSERT_TRUE(recorder->waitUntil(
      [&] {
        const auto& events = recorder->events();
        return std::find(events.begin(), events.end(), "paste:Hej fra xclip") != events.end();
      },
      8000ms))
      << "the other program shows \"" << recorder->text() << "\"\nKivo's log:\n" << log();
  EXPECT_EQ(recorder->text(), "Hej fra xclip");
}

TEST_F(X11LauncherModesTest, AnEmojiChosenInTheGridIsInsertedIntoTheOtherProgram) {
  key("ctrl+space");
  ASSERT_TRUE(waitFor([&] { return panelShown(); }, 5000ms)) << log();
  std::this_thread::sleep_for(300ms);
  type(":+1");
  // The catalog loads on the first emoji query; the grid's first cell is the best match, one
  // step right and back again leaves it selected.
  std::this_thread::sleep_for(1500ms);
  key("Right");
  key("Left");
  key("Return");
  ASSERT_TRUE(recorder->waitUntil(
      [&] {
        const auto& events = recorder->events();
        return std::find(events.begin(), events.end(), "paste:\U0001F44D") != events.end();
      },
      8000ms))
      << "the other program shows \"" << recorder->text() << "\"\nKivo's log:\n" << log();
  EXPECT_EQ(recorder->text(), "\U0001F44D");
}

TEST_F(X11LauncherModesTest, TheActionPanelOpensTheFileWithANamedApp) {
  reportAction("open with");
  type("tekst");
  std::this_thread::sleep_for(200ms);
  if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
    fs::create_directories(folder);
    (void)xvfb->run("import", {"-window", "root", (fs::path(folder) / "kivo-x11-open-with.png").string()});
  }
  key("Return");
  // The shell makes the file before it writes the line: the line is what counts.
  ASSERT_TRUE(waitFor([&] { return read(home / "editor") == report.string() + "\n"; }, 8000ms))
      << "the named app did not get the file: \"" << read(home / "editor") << "\"\n" << log();
  EXPECT_FALSE(fs::exists(home / "opener")) << "the default app stayed out of it";
}

TEST_F(X11LauncherModesTest, AFileIsMovedIntoAFolderPickedInThePanelAndNothingIsOverwritten) {
  reportAction("move to");
  // The folder holding a file of that name refuses; the older file stays as it was.
  type("Arkiv");
  std::this_thread::sleep_for(500ms);
  key("Return");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(panelShown()) << "a refusal keeps the panel";
  EXPECT_EQ(read(home / "Arkiv/kvartalsrapport.kivorapport"), "ældre tal\n");
  EXPECT_TRUE(fs::exists(report));
  // Another folder takes it.
  for (int i = 0; i < 5; ++i) key("BackSpace");
  type("Udkast");
  std::this_thread::sleep_for(500ms);
  key("Return");
  ASSERT_TRUE(waitFor([&] { return fs::exists(home / "Udkast/kvartalsrapport.kivorapport"); }, 8000ms))
      << "the file did not move:\n" << log();
  EXPECT_FALSE(fs::exists(report));
  EXPECT_EQ(read(home / "Udkast/kvartalsrapport.kivorapport"), "tal\n");
  EXPECT_EQ(read(home / "Arkiv/kvartalsrapport.kivorapport"), "ældre tal\n");
}

}  // namespace
}  // namespace kivo
