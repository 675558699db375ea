#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Kivo's built program on an X server and window manager of the test's own, with snippet
// expansion switched on in its stored settings. The person types with xdotool into another
// program (the recording client); what that program ends up showing is the test's answer.
class X11SnippetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = platform::testing::XvfbServer::start({.windowManager = true});
    ASSERT_TRUE(server) << server.error();
    xvfb = std::move(*server);
    home = fs::temp_directory_path() / ("kivo-x11-snippets-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    fs::create_directories(home / ".local/share/applications");
    fs::create_directories(home / "runtime");
    std::ofstream(home / ".config/dk.brenvald.kivo.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>setupDone</key><true/><key>introSeen</key><true/>"
           "<key>snippetsEnabled</key><true/><key>snippetExpansion</key><true/>"
           "<key>snippets</key><array><dict><key>name</key><string>Signature</string>"
           "<key>trigger</key><string>sig</string><key>text</key><string>Med venlig hilsen, Åse</string></dict>"
           "</array></dict></plist>\n";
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

  std::unique_ptr<platform::testing::XvfbServer> xvfb;
  platform::testing::PrivateBus session;
  pid_t accessibilityBus = -1;
  std::unique_ptr<platform::testing::RecordingClient> recorder;
  fs::path home;
  pid_t kivo = -1;
};

TEST_F(X11SnippetTest, ATypedTriggerEndsAsItsExpansionInTheOtherProgram) {
  // The person's clipboard before: the loan gives it back afterwards.
  auto copied = xvfb->run("sh", {"-c", "printf 'mine' | xclip -selection clipboard -i >/dev/null 2>&1"});
  ASSERT_TRUE(copied && copied->status.succeeded());
  auto clipboardHolds = [&](const std::string& text) {
    auto now = xvfb->run("xclip", {"-o", "-selection", "clipboard"});
    return now && now->standardOutput == text;
  };
  // xclip's background half takes the selection a moment after its foreground one ends.
  ASSERT_TRUE(waitFor([&] { return clipboardHolds("mine"); }, 5000ms));
  type("Hej ;sig");
  ASSERT_TRUE(recorder->waitForText("Hej Med venlig hilsen, Åse", 8000ms))
      << "the field shows \"" << recorder->text() << "\"\nKivo's log:\n" << log();
  // The trigger was taken back with BackSpace and the expansion pasted, not typed.
  const auto& events = recorder->events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "backspace"), 4);
  EXPECT_EQ(events.back(), "paste:Med venlig hilsen, Åse");
  EXPECT_TRUE(waitFor([&] { return clipboardHolds("mine"); }, 3000ms)) << "the clipboard was not given back";

  // Typing goes on after the expansion as before.
  type(" x");
  EXPECT_TRUE(recorder->waitForText("Hej Med venlig hilsen, Åse x", 5000ms)) << recorder->text();
}

}  // namespace
}  // namespace kivo
