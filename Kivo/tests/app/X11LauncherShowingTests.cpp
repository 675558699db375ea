#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "Kivo/tests/support/KivoOnX11.h"
#include "core/search/AppPreferences.h"
#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"
#include "core/settings/SettingsRequest.h"
#include "platform/ipc/MessagePortClient.h"
#include "platform/x11/testing/RecordingClient.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The built Kivo on a display of the test's own, met as a person meets it: the shortcut over
// what the panel shows, a Danish desktop whose calculator converts to kroner, an app hidden in
// the settings, and an emoji copied with Control-Return. What counts is what shows: the panel's
// window, the clipboard (read with xclip) and the files that apps write when they start.
class X11LauncherShowingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-showing");
    ASSERT_TRUE(prepared.empty()) << prepared;
  }
  void TearDown() override { kivo.stop(); }

  void start(const std::string& settings) {
    kivo.storeSettings(settings);
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  // An app that notes in the home that it ran.
  fs::path app(const std::string& id, const std::string& name) {
    fs::path entry = kivo.home / ".local/share/applications" / (id + ".desktop");
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=sh -c 'echo ran > "
                         << (kivo.home / id).string() << "'\n";
    return entry;
  }
  void showPanel() {
    ASSERT_TRUE(kivo.showPanel()) << "the panel " << (kivo.panelShown() ? "shows" : "does not show") << "; the keyboard is with \""
                                  << keyboardHolder() << "\"\n" << kivo.log();
  }
  // A window of the settings program is on screen and holds the keyboard.
  bool settingsWindowHasKeyboard() {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--classname", "^KivoSettings$"});
    auto focus = kivo.xvfb->run("xdotool", {"getwindowfocus"});
    if (!found || !focus || found->standardOutput.empty() || focus->standardOutput.empty()) return false;
    return found->standardOutput.find(focus->standardOutput) != std::string::npos;
  }
  // The name of the window that holds the keyboard, as xdotool reads it.
  std::string keyboardHolder() {
    auto named = kivo.xvfb->run("xdotool", {"getwindowfocus", "getwindowname"});
    return named && named->status.succeeded() ? named->standardOutput : "no window";
  }
  std::string clipboard() {
    auto read = kivo.xvfb->run("xclip", {"-o", "-selection", "clipboard"});
    return read && read->status.succeeded() ? read->standardOutput : "";
  }

  testing::KivoOnX11 kivo;
};

// The action panel lies over the apps rows it was opened from: the launcher's shortcut closes
// the panel there as it does over the rows themselves, and the next showing is the idle list,
// not the old action panel.
TEST_F(X11LauncherShowingTest, TheShortcutOverAnActionPanelClosesThePanel) {
  app("zeta", "Zeta Werkzeug");
  start("");
  showPanel();
  ASSERT_TRUE(kivo.type("zeta"));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(kivo.key("ctrl+k"));
  std::this_thread::sleep_for(400ms);
  kivo.screenshot("kivo-x11-showing-action-panel");
  ASSERT_TRUE(kivo.panelShown());
  ASSERT_TRUE(kivo.key("ctrl+space"));
  EXPECT_TRUE(kivo.waitFor([&] { return !kivo.panelShown(); }, 20s)) << "the panel stayed over the action panel\n"
                                                                     << kivo.log();
  // Shown again, the panel is the launcher's: Return on the app's row starts the app, which a
  // leftover action panel (whose first row opens it too) would not have needed typing for.
  showPanel();
  kivo.screenshot("kivo-x11-showing-after-action-panel");
  ASSERT_TRUE(kivo.type("zeta"));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(kivo.key("Return"));
  EXPECT_TRUE(kivo.waitFor([&] { return fs::exists(kivo.home / "zeta"); }, 20s)) << kivo.log();
}

// On a Danish desktop an amount in dollars alone converts to kroner, the locale's currency.
TEST_F(X11LauncherShowingTest, AnAmountInDollarsConvertsToTheLocalesCurrency) {
  auto installed = kivo.xvfb->run("sh", {"-c", "locale -a | grep -qix da_DK.utf8"});
  ASSERT_TRUE(installed && installed->status.succeeded()) << "da_DK.UTF-8 is missing: make setup generates it";
  // Today's rates, as the last download left them: young enough that no download is needed.
  fs::create_directories(kivo.home / ".local/share/dk.brenvald.kivo");
  std::ofstream(kivo.home / ".local/share/dk.brenvald.kivo/currency-rates.json")
      << R"({"date":"2026-12-24","perEuro":{"DKK":7.5,"EUR":1,"USD":1.25}})";
  kivo.environment = {"LANG=da_DK.UTF-8", "LC_MONETARY=da_DK.UTF-8"};
  start("");
  showPanel();
  ASSERT_TRUE(kivo.type("100 usd"));
  std::this_thread::sleep_for(500ms);
  kivo.screenshot("kivo-x11-showing-dollars-in-kroner");
  // Return copies the converted amount: 100 / 1.25 * 7.5.
  ASSERT_TRUE(kivo.key("Return"));
  EXPECT_TRUE(kivo.waitFor([&] { return clipboard().starts_with("600"); }, 20s))
      << "the clipboard holds \"" << clipboard() << "\"\n"
      << kivo.log();
}

// Hiding an app in App Search takes it out of the list at once, without starting Kivo again.
TEST_F(X11LauncherShowingTest, AnAppHiddenInTheSettingsLeavesTheListWithoutARestart) {
  fs::path alfa = app("alfa", "Zeta Alfa");
  app("beta", "Zeta Beta");
  start("");
  auto run = [&](const std::string& query) {
    if (!kivo.panelShown()) showPanel();
    ASSERT_TRUE(kivo.type(query));
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(kivo.key("Return"));
  };
  run("alfa");
  ASSERT_TRUE(kivo.waitFor([&] { return fs::exists(kivo.home / "alfa"); }, 20s)) << kivo.log();
  fs::remove(kivo.home / "alfa");

  ASSERT_TRUE(kivo.openSettingsProgram()) << "the settings program did not open\n" << kivo.log();
  // The person works in the settings window once it holds the keyboard: on a busy machine the
  // window manager hands it over a while after the window shows, and a panel summoned before
  // that shows without the keyboard, which went to the settings window after the panel asked.
  ASSERT_TRUE(kivo.waitFor([&] { return settingsWindowHasKeyboard(); }, 20s))
      << "the keyboard is with \"" << keyboardHolder() << "\"\n" << kivo.log();
  SettingsRequest request;
  AppPreferences preferences;
  preferences.set(AppPreference{false, ""}, alfa.string());
  request.appPreferences = preferences;
  ASSERT_TRUE(kivo.ask(SettingsBridge::Message::setAppSearchPreferences, request));
  ASSERT_TRUE(kivo.waitFor([&] { return kivo.log().find("Katalog opdateret") != std::string::npos; }, 20s))
      << kivo.log();
  if (kivo.panelShown()) {
    ASSERT_TRUE(kivo.key("Escape"));
    ASSERT_TRUE(kivo.waitFor([&] { return !kivo.panelShown(); }, 20s));
  }
  run("alfa");
  kivo.screenshot("kivo-x11-showing-hidden-app");
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(fs::exists(kivo.home / "alfa")) << "the hidden app was still offered";
  // The other app is still there, in the same Kivo.
  if (kivo.panelShown()) {
    ASSERT_TRUE(kivo.key("Escape"));
    ASSERT_TRUE(kivo.waitFor([&] { return !kivo.panelShown(); }, 20s));
  }
  run("beta");
  EXPECT_TRUE(kivo.waitFor([&] { return fs::exists(kivo.home / "beta"); }, 20s)) << kivo.log();
}

// Control-Return on an emoji puts it on the clipboard instead of typing it into the program the
// person works in (which Return does).
TEST_F(X11LauncherShowingTest, ControlReturnOnAnEmojiPutsItOnTheClipboard) {
  start("<key>emojiEnabled</key><true/>");
  auto client = platform::testing::RecordingClient::start(kivo.xvfb->displayName());
  ASSERT_TRUE(client) << client.error();
  auto recorder = std::move(*client);
  showPanel();
  ASSERT_TRUE(kivo.type(":+1"));
  // The catalog loads on the first emoji query; the grid's first cell is the best match, one
  // step right and back again leaves it selected.
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(kivo.key("Right"));
  ASSERT_TRUE(kivo.key("Left"));
  ASSERT_TRUE(kivo.key("ctrl+Return"));
  EXPECT_TRUE(kivo.waitFor([&] { return !kivo.panelShown(); }, 20s));
  // An insertion would lend the clipboard and give it back a moment later: the copy stays.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(clipboard(), "\U0001F44D") << kivo.log();
  EXPECT_EQ(recorder->text(), "") << "the emoji was typed into the other program";
}

}  // namespace
}  // namespace kivo
