#include <gtest/gtest.h>

#include <fstream>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Kivo's built program over a home whose desktop has one settings panel that hides itself from
// the app list, as the control centres' panels do; opened, the panel notes the folder it was
// started in.
class X11SettingsPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-panels");
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings("");
    std::ofstream(kivo.home / ".local/share/applications/kivo-lab-network-panel.desktop")
        << "[Desktop Entry]\nType=Application\nName=Netværkslab\nName[en]=Network Lab\nNoDisplay=true\n"
        << "Categories=GTK;Settings;X-GNOME-Settings-Panel;\n"
        << "Exec=sh -c 'pwd > " << (kivo.home / "panel-opened").string() << "'\n";
  }
  void TearDown() override { kivo.stop(); }

  testing::KivoOnX11 kivo;
};

TEST_F(X11SettingsPanelsTest, AHiddenSettingsPanelShowsOnThePanelAndOpensInTheHomeFolder) {
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("Netv"));
  std::this_thread::sleep_for(600ms);
  kivo.screenshot("kivo-x11-settings-panel-row");
  ASSERT_TRUE(kivo.key("Return"));
  // Kivo itself was started in the test's folder; the panel starts in the home, as the
  // desktop's own launchers start programs.
  ASSERT_TRUE(kivo.waitFor([&] { return !kivo.read(kivo.home / "panel-opened").empty(); }, 8000ms))
      << "the panel did not open\n" << kivo.log();
  EXPECT_EQ(kivo.read(kivo.home / "panel-opened"), kivo.home.string() + "\n");
}

TEST_F(X11SettingsPanelsTest, WithTheSettingsSearchOffThePanelIsNotFound) {
  kivo.storeSettings("<key>systemSettingsEnabled</key><false/>");
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("Netv"));
  std::this_thread::sleep_for(600ms);
  kivo.screenshot("kivo-x11-settings-panel-off");
  ASSERT_TRUE(kivo.key("Return"));
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(fs::exists(kivo.home / "panel-opened")) << "a switched-off source offers no row";
}

}  // namespace
}  // namespace kivo
