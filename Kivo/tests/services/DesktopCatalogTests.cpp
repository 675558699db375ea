/*
 * Checks how desktop entries become settings panels, terminals and editors. The panel test builds
 * its entries in memory and follows them through DesktopCatalog into the core's panes. The other
 * tests write entries into a DesktopFolder and hand its environment to each lookup, so an answer
 * depends on what the folder holds at that moment. Adding entries between lookups changes the
 * expected answer, so the steps inside a test must keep their order.
 */
#include "Kivo/services/DesktopCatalog.h"

#include <gtest/gtest.h>

#include "Kivo/tests/support/DesktopFolder.h"

namespace kivo {
namespace {

// A panel answers to its English names and its keywords, once each, besides its shown name.
TEST(DesktopCatalogTests, SettingsPanelsAnswerToTheirEnglishNamesAndKeywords) {
  // This entry carries two kinds of duplicate: the shown name returns as the Danish localized
  // name, and "wifi" comes in two casings. It is also hidden, yet it must still be listed as a
  // panel.
  platform::DesktopApplication network{.identifier = "gnome-network-panel.desktop",
                                       .path = "/usr/share/applications/gnome-network-panel.desktop",
                                       .name = "Netværk",
                                       .localizedNames = {{"da", "Netværk"}, {"en", "Network"}},
                                       .categories = {"GTK", "Settings"},
                                       .untranslatedName = "Network",
                                       .keywords = {"trådløst", "wifi", "WiFi"},
                                       .isHidden = true};
  platform::DesktopApplication plain{.identifier = "plain-settings.desktop",
                                     .path = "/usr/share/applications/plain-settings.desktop",
                                     .name = "Plain Settings",
                                     .categories = {"Settings"},
                                     .untranslatedName = "Plain Settings"};
  auto panels = DesktopCatalog::settingsPanels({network, plain});
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0].identifier, "gnome-network-panel.desktop");
  EXPECT_EQ(panels[0].name, "Netværk");
  EXPECT_EQ(panels[0].iconType, std::nullopt) << "the icon comes from the entry itself";

  // The core turns them into panes opened through their entries; a name the panel already has
  // is no alias.
  auto panes = SystemSettings::desktopPanes(panels);
  ASSERT_EQ(panes.size(), 2u);
  EXPECT_EQ(panes[0].url, "file:///usr/share/applications/gnome-network-panel.desktop");
  // The English name comes first, then the keywords in their own order. "WiFi" differs from the
  // earlier "wifi" only in case, so three aliases remain.
  EXPECT_EQ(panes[0].aliases, (std::vector<std::string>{"Network", "trådløst", "wifi"}));
  EXPECT_TRUE(panes[1].aliases.empty());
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
  // The category alone would make this entry a terminal; NoDisplay keeps it out of both lookups
  // below.
  desktop.addEntry("hidden-term.desktop",
                   {{"Name", "Hidden"}, {"Exec", "hterm"}, {"NoDisplay", "true"}, {"Categories", "TerminalEmulator;"}});
  own = DesktopCatalog::terminalEntry(Terminal::terminal, desktop.environment());
  ASSERT_TRUE(own);
  // XTerm displaces kitty as the desktop's own terminal although kitty is still installed: kitty
  // has a value of its own and only stands in when no other terminal is there.
  EXPECT_EQ(own->id, "xterm.desktop");
  EXPECT_EQ(DesktopCatalog::installedTerminals(desktop.environment()),
            (std::set<Terminal>{Terminal::kitty, Terminal::terminal}));
}

TEST(DesktopCatalogTests, EditorApplicationsAreTheKnownEditorsTheDesktopHas) {
  testing::DesktopFolder desktop;
  // Codium is added before code but listed after it, so the result does not follow the order of
  // adding. Gedit is installed too, yet is not among the editors returned.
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
