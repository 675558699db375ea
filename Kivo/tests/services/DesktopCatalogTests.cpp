#include "Kivo/services/DesktopCatalog.h"

#include <gtest/gtest.h>

#include "Kivo/tests/support/DesktopFolder.h"

namespace kivo {
namespace {

TEST(DesktopCatalogTests, SettingsPanelsAreTheSettingsEntriesHiddenOnesIncluded) {
  testing::DesktopFolder desktop;
  desktop.addEntry("gnome-network-panel.desktop", {{"Name", "Network"},
                                                   {"Name[da]", "Netværk"},
                                                   {"Exec", "gnome-control-center network"},
                                                   {"Icon", "network-workgroup"},
                                                   {"NoDisplay", "true"},
                                                   {"Categories", "GTK;Settings;X-GNOME-Settings-Panel;"}});
  desktop.addEntry("org.gnome.Calculator.desktop", {{"Name", "Calculator"}, {"Exec", "gnome-calculator"},
                                                    {"Categories", "GNOME;Utility;"}});
  auto panels = DesktopCatalog::settingsPanels(desktop.environment(), {"da-DK"});
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0].identifier, "gnome-network-panel.desktop");
  EXPECT_EQ(panels[0].name, "Netværk");
  EXPECT_EQ(panels[0].otherNames, std::vector<std::string>{"Network"});
  EXPECT_EQ(panels[0].iconType, std::nullopt) << "the icon comes from the entry itself";
  EXPECT_EQ(panels[0].path, (desktop.root() / "data/applications/gnome-network-panel.desktop").string());

  // The core turns them into panes opened through their entries.
  auto panes = SystemSettings::desktopPanes(panels);
  ASSERT_EQ(panes.size(), 1u);
  EXPECT_EQ(panes[0].url, "file://" + panels[0].path);
}

TEST(DesktopCatalogTests, TerminalsAreFoundByTheirBuildsAndTheDesktopsOwnByItsCategory) {
  testing::DesktopFolder desktop;
  EXPECT_EQ(DesktopCatalog::installedTerminals(desktop.environment()), std::set<Terminal>{});
  desktop.addEntry("kitty.desktop", {{"Name", "kitty"}, {"Exec", "kitty"}, {"Categories", "System;TerminalEmulator;"}});
  // Only kitty is a terminal emulator: the desktop's own terminal is kitty then.
  auto own = DesktopCatalog::terminalEntry(Terminal::terminal, desktop.environment());
  ASSERT_TRUE(own);
  EXPECT_EQ(own->id, "kitty.desktop");

  desktop.addEntry("xterm.desktop", {{"Name", "XTerm"}, {"Exec", "xterm"}, {"Categories", "System;TerminalEmulator;"}});
  desktop.addEntry("hidden-term.desktop",
                   {{"Name", "Hidden"}, {"Exec", "hterm"}, {"NoDisplay", "true"}, {"Categories", "TerminalEmulator;"}});
  own = DesktopCatalog::terminalEntry(Terminal::terminal, desktop.environment());
  ASSERT_TRUE(own);
  EXPECT_EQ(own->id, "xterm.desktop");
  EXPECT_EQ(DesktopCatalog::installedTerminals(desktop.environment()),
            (std::set<Terminal>{Terminal::kitty, Terminal::terminal}));
}

TEST(DesktopCatalogTests, EditorApplicationsAreTheKnownEditorsTheDesktopHas) {
  testing::DesktopFolder desktop;
  desktop.addEntry("codium.desktop", {{"Name", "VSCodium"}, {"Exec", "codium %F"}});
  desktop.addEntry("code.desktop", {{"Name", "Visual Studio Code"}, {"Exec", "code %F"}});
  desktop.addEntry("gedit.desktop", {{"Name", "Text Editor"}, {"Exec", "gedit %U"}});
  auto editors = DesktopCatalog::editorApplications(desktop.environment());
  ASSERT_EQ(editors.size(), 2u);
  EXPECT_EQ(editors[0].title, "code");
  EXPECT_EQ(editors[1].title, "codium");
  EXPECT_EQ(DesktopCatalog::applicationPath("com.microsoft.VSCode", desktop.environment()), std::nullopt);
}

}  // namespace
}  // namespace kivo
