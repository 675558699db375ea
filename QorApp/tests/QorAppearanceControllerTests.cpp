/*
 * Checks how a stored word drives the program's appearance, and covers the settings menu item, the
 * module names and the window chrome. setPreference writes the word to env.defaults and sets the
 * appearance of the shared application in one call, while a word put straight into the defaults is
 * taken up by applyStored. The application object is shared by the whole process, so whatever a
 * test leaves on it outlasts that test.
 */
#include <gtest/gtest.h>

#include "QorApp/QorModuleNames.h"
#include "QorApp/QorSettings.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "design/QorDesign.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace qor {
namespace {

TEST(QorAppearanceController, StoresThenAppliesToTheWholeProgram) {
  testing::SettingsEnvironment env;
  auto& app = platform::Application::shared();
  env.appearance->setPreference(QorAppearancePreference::light);
  EXPECT_EQ(env.defaults->string("appearance"), "light");
  // Stops the test here on null, because the next line dereferences the appearance.
  ASSERT_TRUE(app.appearance());
  EXPECT_EQ(app.appearance()->name(), "Aqua");

  env.appearance->setPreference(QorAppearancePreference::system);
  EXPECT_EQ(env.defaults->string("appearance"), "system");
  // A null appearance on the application means it has no override and inherits the system's.
  EXPECT_EQ(app.appearance(), nullptr);

  // What another program stored is applied as it stands; an unknown word follows the system.
  env.defaults->set("appearance", platform::PlistValue("dark"));
  env.appearance->applyStored();
  EXPECT_EQ(app.effectiveAppearance()->name(), "DarkAqua");
  // Matching is case-sensitive: "dark" gave DarkAqua above, but "Dark" is an unknown word, so the
  // override is cleared and preference() reads as system.
  env.defaults->set("appearance", platform::PlistValue("Dark"));
  env.appearance->applyStored();
  EXPECT_EQ(app.appearance(), nullptr);
  EXPECT_EQ(env.appearance->preference(), QorAppearancePreference::system);
}

TEST(QorSettings, MenuItemAnswersCommandCommaThroughTheResponderChain) {
  testing::SettingsEnvironment env;
  auto item = QorSettings::menuItem("Settings…");
  EXPECT_EQ(item->keyEquivalent(), ",");
  EXPECT_EQ(item->keyEquivalentModifierMask(), 0x100000u);
  EXPECT_EQ(item->action(), "openSettings:");
  EXPECT_EQ(item->target(), nullptr);
  EXPECT_TRUE(item->matches(platform::Event::keyDown(43, ",", platform::ModifierFlag::command)));

  int opened = 0;
  // With a null target the action has to be looked up by name, and the application's handler is
  // where it ends up here.
  platform::Application::shared().setActionHandler("openSettings:", [&](platform::Responder*) { ++opened; });
  EXPECT_TRUE(item->perform());
  EXPECT_EQ(opened, 1);
  // The handler captures the local counter by reference, so it must be removed before the counter
  // goes out of scope.
  platform::Application::shared().setActionHandler("openSettings:", nullptr);
}

TEST(QorModuleNames, EachLibraryNamesItself) {
  EXPECT_EQ(QorDesign::name, "QorDesign");
  EXPECT_EQ(QorApp::name, "QorApp");
  EXPECT_EQ(QorFoundation::name, "QorFoundation");
  EXPECT_EQ(QorUI::name, "QorUI");
  EXPECT_EQ(QorTelemetry::name, "QorTelemetry");
}

TEST(QorSettings, SettingsChromeIsAppliedOnceAndKeepsAToolbar) {
  testing::SettingsEnvironment env;
  platform::Window window({0, 0, 300, 200}, platform::WindowStyle::titled | platform::WindowStyle::closable);
  auto existing = std::make_shared<platform::Toolbar>("some.other.toolbar");
  // Set before the chrome is applied, so that the call finds a toolbar and has to keep it.
  window.setToolbar(existing);
  applySettingsChrome(window, "dk.qor.settingsbar");
  EXPECT_TRUE(window.styleMask() & platform::WindowStyle::fullSizeContentView);
  EXPECT_TRUE(window.titlebarAppearsTransparent());
  EXPECT_EQ(window.titleVisibility(), platform::Window::TitleVisibility::hidden);
  EXPECT_EQ(window.titlebarSeparatorStyle(), platform::Window::TitlebarSeparatorStyle::none);
  EXPECT_EQ(window.toolbar(), existing);
  EXPECT_EQ(window.toolbarStyle(), platform::Toolbar::Style::unifiedCompact);
  // Taken after the first call: a second one must not resize the window again, although the style
  // mask already has the full-size content view.
  platform::Rect frame = window.frame();
  applySettingsChrome(window, "dk.qor.settingsbar");
  EXPECT_EQ(window.frame(), frame);
  EXPECT_EQ(window.toolbar(), existing);

  platform::Window bare({0, 0, 10, 10}, platform::WindowStyle::titled);
  applySettingsChrome(bare, "dk.qor.settingsbar");
  ASSERT_TRUE(bare.toolbar());
  EXPECT_EQ(bare.toolbar()->identifier, "dk.qor.settingsbar");

  // The bounds are inclusive: 5 comes down to 3, -1 comes up to 0, and 2 lies inside and is
  // returned as it is.
  EXPECT_EQ(clamped(5, 0, 3), 3);
  EXPECT_EQ(clamped(-1, 0, 3), 0);
  EXPECT_EQ(clamped(2, 0, 3), 2);
}

}  // namespace
}  // namespace qor
