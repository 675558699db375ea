#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/ipc/testing/StandInAccessibilityBus.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What a person reads on a Linux desktop, from the real programs on a display of the test's own:
// the first-run setup's three pages and the panel's key hints, in the light and the dark look.
// Where the access page's Allow Access button sits in the setup window.
constexpr int allowAccessX = 403;
constexpr int allowAccessY = 365;

class X11LinuxWordsTests : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The session's accessibility bus is played by a stand-in, switched off, so that the test
    // decides when it goes on.
    auto prepared = kivo.prepare("kivo-x11-words", false);
    ASSERT_TRUE(prepared.empty()) << prepared;
    bus = std::make_unique<platform::testing::StandInAccessibilityBus>(kivo.session.address(), false);
    ASSERT_TRUE(bus->ready());
    kivo.useOwnBundle();
    // The settings program keeps its own copy of the look.
    std::ofstream(kivo.home / ".config/dk.brenvald.kivo.settings.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << look()
        << "</dict></plist>\n";
  }
  std::string look() const { return "<key>appearance</key><string>" + GetParam() + "</string>"; }
  bool windowShown(const std::string& name) {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^" + name + "$"});
    return found && !found->standardOutput.empty();
  }
  void addApp(const std::string& name) {
    std::ofstream(kivo.home / ".local/share/applications" / (name + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true\n";
  }
  // What the settings program logged (it writes to Kivo's log, the standard error it inherits).
  bool logged(const std::string& line) { return kivo.log().find(line) != std::string::npos; }

  testing::KivoOnX11 kivo;
  std::unique_ptr<platform::testing::StandInAccessibilityBus> bus;
};

TEST_P(X11LinuxWordsTests, TheSetupPagesAskOnlyForWhatLinuxHas) {
  std::ofstream(kivo.home / ".config/dk.brenvald.kivo.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << look() << "</dict></plist>\n";
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(kivo.waitFor([&] { return windowShown("Set Up Kivo"); }, 30000ms)) << kivo.log();
  // The pages slide and the doodles draw in; a person reads them once they rest.
  std::this_thread::sleep_for(2500ms);
  kivo.screenshot("linux-words-setup-1-shortcut-" + GetParam());
  ASSERT_TRUE(kivo.key("Return"));
  std::this_thread::sleep_for(1500ms);
  kivo.screenshot("linux-words-setup-2-login-" + GetParam());
  ASSERT_TRUE(kivo.key("Return"));
  // Page 3 asks Kivo at once: Linux has no Full Disk Access or Screen Recording to withhold, and
  // the accessibility bus is off, so its row offers to turn it on.
  EXPECT_TRUE(kivo.waitFor([&] { return logged("Side 3: Accessibility nej, Screen Recording ja, Full Disk Access ja"); },
                           10000ms))
      << kivo.log();
  std::this_thread::sleep_for(1500ms);
  kivo.screenshot("linux-words-setup-3-access-" + GetParam());
  EXPECT_EQ(bus->sets(), 0) << "asking turns nothing on";
  // Switched on elsewhere, the row follows.
  bus->setEnabled(true);
  EXPECT_TRUE(kivo.waitFor([&] { return logged("Side 3: Accessibility ja, Screen Recording ja, Full Disk Access ja"); },
                           10000ms))
      << kivo.log();
  std::this_thread::sleep_for(700ms);
  kivo.screenshot("linux-words-setup-3-access-granted-" + GetParam());
  EXPECT_EQ(kivo.log().find("x-apple"), std::string::npos) << kivo.log();
}

TEST_P(X11LinuxWordsTests, ThePanelsHintsNameTheKeysInWords) {
  for (const char* name : {"Calculator", "Files", "Image Viewer", "Terminal", "Text Editor"}) addApp(name);
  kivo.storeSettings(look());
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("e"));
  std::this_thread::sleep_for(700ms);
  kivo.screenshot("linux-words-panel-hints-" + GetParam());
  // Control-2 runs the second row, as its hint says; on a loaded machine the rows may come after
  // the chord, and the person presses it again.
  EXPECT_TRUE(kivo.waitFor(
      [&] {
        (void)kivo.key("ctrl+2");
        return kivo.waitFor([&] { return !kivo.panelShown(); }, 2000ms);
      },
      15000ms))
      << "the row ran and the panel went away\n"
      << kivo.log();
}

// A desktop whose folders have names of their own (Danish here, as user-dirs.dirs gives them):
// the setup's access page names them so, and Allow Access finds all three.
TEST_P(X11LinuxWordsTests, TheSetupNamesTheDesktopsOwnFolders) {
  fs::remove_all(kivo.home / "Desktop");
  for (const char* folder : {"Skrivebord", "Dokumenter", "Hentet"}) fs::create_directories(kivo.home / folder);
  std::ofstream(kivo.home / ".config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Skrivebord\"\n"
                                                          "XDG_DOWNLOAD_DIR=\"$HOME/Hentet\"\n"
                                                          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenter\"\n"
                                                          "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
  std::ofstream(kivo.home / ".config/dk.brenvald.kivo.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << look() << "</dict></plist>\n";
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(kivo.waitFor([&] { return windowShown("Set Up Kivo"); }, 30000ms)) << kivo.log();
  std::this_thread::sleep_for(2500ms);
  ASSERT_TRUE(kivo.key("Return"));
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(kivo.key("Return"));
  ASSERT_TRUE(kivo.waitFor([&] { return logged("Side 3: Accessibility"); }, 10000ms)) << kivo.log();
  std::this_thread::sleep_for(1500ms);
  kivo.screenshot("linux-words-setup-3-own-folders-" + GetParam());
  // The person presses Allow Access, the button of the Files row.
  auto window = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Set Up Kivo$"});
  ASSERT_TRUE(window && !window->standardOutput.empty());
  std::string id = window->standardOutput.substr(0, window->standardOutput.find('\n'));
  auto clicked = kivo.xvfb->run("xdotool", {"mousemove", "--window", id, std::to_string(allowAccessX),
                                            std::to_string(allowAccessY), "click", "1"});
  ASSERT_TRUE(clicked && clicked->status.succeeded());
  EXPECT_TRUE(kivo.waitFor([&] { return logged("Side 3: mapperne Skrivebord ja, Dokumenter ja, Hentet ja"); }, 20000ms))
      << kivo.log();
  std::this_thread::sleep_for(1000ms);
  kivo.screenshot("linux-words-setup-3-own-folders-allowed-" + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Looks, X11LinuxWordsTests, ::testing::Values("light", "dark"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kivo
