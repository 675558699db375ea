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

// A Danish desktop: a person who knows the apps and panels by their English names, or a panel
// by one of its keywords, types that and Return opens the app or panel meant, shown under its
// Danish name.
TEST_F(X11SettingsPanelsTest, OnADanishDesktopEnglishNamesAndKeywordsFindTheAppsAndPanels) {
  auto installed = kivo.xvfb->run("sh", {"-c", "locale -a | grep -qix da_DK.utf8"});
  ASSERT_TRUE(installed && installed->status.succeeded()) << "da_DK.UTF-8 is missing: make setup generates it";
  const fs::path applications = kivo.home / ".local/share/applications";
  auto opens = [&](const std::string& id) {
    return "Exec=sh -c 'echo ran >> " + (kivo.home / ("opened-" + id)).string() + "'\n";
  };
  // A settings entry the app list shows, and an app, each with its Danish name.
  std::ofstream(applications / "kivo-lab-editor-settings.desktop")
      << "[Desktop Entry]\nType=Application\nName=Text Editor Settings\nName[da]=Indstillinger for tekstredigering\n"
      << "Keywords=typeface;\nCategories=Settings;\n" << opens("editor-settings");
  std::ofstream(applications / "kivo-lab-drawing.desktop")
      << "[Desktop Entry]\nType=Application\nName=Drawing Board\nName[da]=Tegnebræt\nCategories=Graphics;\n"
      << opens("drawing");
  // The hidden network panel of the fixture answers to its keywords as well.
  std::ofstream(applications / "kivo-lab-network-panel.desktop")
      << "[Desktop Entry]\nType=Application\nName=Netværkslab\nName[en]=Network Lab\nNoDisplay=true\n"
      << "Keywords=wifi;ethernet;\nKeywords[da]=trådløst;\nCategories=GTK;Settings;X-GNOME-Settings-Panel;\n"
      << opens("network");
  kivo.environment = {"LANG=da_DK.UTF-8"};
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  struct Case {
    std::string query, opened, shot;
  };
  for (const Case& c : std::vector<Case>{{"Text Editor Settings", "editor-settings", "kivo-x11-da-editor-settings"},
                                         {"Drawing Board", "drawing", "kivo-x11-da-drawing-board"},
                                         {"Network Lab", "network", "kivo-x11-da-network-lab"},
                                         {"wifi", "network", "kivo-x11-da-wifi"},
                                         {"typeface", "editor-settings", "kivo-x11-da-typeface"}}) {
    for (const char* id : {"editor-settings", "drawing", "network"}) fs::remove(kivo.home / ("opened-" + std::string(id)));
    ASSERT_TRUE(kivo.showPanel()) << kivo.log();
    ASSERT_TRUE(kivo.type(c.query));
    kivo.screenshot(c.shot);
    ASSERT_TRUE(kivo.key("Return"));
    EXPECT_TRUE(kivo.waitFor([&] { return fs::exists(kivo.home / ("opened-" + c.opened)); }, 8000ms))
        << "\"" << c.query << "\" did not open " << c.opened << "\n" << kivo.log();
    ASSERT_TRUE(kivo.waitFor([&] { return !kivo.panelShown(); }, 5000ms)) << kivo.log();
    for (const char* id : {"editor-settings", "drawing", "network"}) {
      if (id != c.opened) {
        EXPECT_FALSE(fs::exists(kivo.home / ("opened-" + std::string(id)))) << c.query << " opened " << id;
      }
    }
  }
}

}  // namespace
}  // namespace kivo
