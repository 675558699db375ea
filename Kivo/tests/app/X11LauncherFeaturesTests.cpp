#include <gtest/gtest.h>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/x11/X11Connection.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Kivo's built program on an X server of the test's own whose screen saver starts after one
// idle second, with keep-awake's "Meeting" preset stored, and a home holding a note of a type of
// the fixture's own that a small app of the fixture opens (noting the path it got).
class X11LauncherFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-features");
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings(
        "<key>caffeineEnabled</key><true/><key>caffeinePresets</key><array><dict>"
        "<key>name</key><string>Meeting</string><key>targets</key><array>"
        "<string>PreventUserIdleDisplaySleep</string></array></dict></array>");
    const fs::path& home = kivo.home;
    fs::create_directories(home / "Projekter");
    std::ofstream(home / "Noter.kivonote") << "husk mælk\n";
    std::ofstream(home / ".local/share/applications/noteviser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Noteviser\nMimeType=application/x-kivo-note;\n"
        << "Exec=sh -c 'echo \"$1\" > " << (home / "opened").string() << "' sh %f\n";
    std::ofstream(home / ".config/mimeapps.list") << "[Default Applications]\napplication/x-kivo-note=noteviser.desktop\n";
    fs::create_directories(home / ".local/share/mime/packages");
    std::ofstream(home / ".local/share/mime/packages/kivo-note.xml")
        << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
           "<mime-type type=\"application/x-kivo-note\"><comment>Note</comment>"
           "<glob pattern=\"*.kivonote\"/></mime-type></mime-info>\n";
    ASSERT_EQ(std::system(("update-mime-database " + (home / ".local/share/mime").string() + " >/dev/null 2>&1").c_str()), 0);
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
    auto opened = platform::X11Connection::open(kivo.xvfb->displayName());
    ASSERT_TRUE(opened);
    connection = std::move(*opened);
  }
  void TearDown() override {
    connection.reset();
    kivo.stop();
  }

  void type(const std::string& text) { ASSERT_TRUE(kivo.type(text)); }
  void key(const std::string& chord) { ASSERT_TRUE(kivo.key(chord)); }
  bool panelShown() { return kivo.panelShown(); }
  // The person types once the panel holds the keyboard.
  void showPanel() { ASSERT_TRUE(kivo.showPanel()) << kivo.log(); }
  bool saverIsOn() {
    xcb_connection_t* c = connection->xcb();
    auto* info = xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection->root()), nullptr);
    if (!info) return false;
    const bool on = info->state == XCB_SCREENSAVER_STATE_ON;
    std::free(info);
    return on;
  }
  // The saver starts after one idle second from now on.
  void restartSaver() {
    xcb_set_screen_saver(connection->xcb(), 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
    xcb_force_screen_saver(connection->xcb(), XCB_SCREEN_SAVER_RESET);
    connection->flush();
  }

  testing::KivoOnX11 kivo;
  std::unique_ptr<platform::X11Connection> connection;
};

TEST_F(X11LauncherFeaturesTest, TypingTheHomeFolderListsItsEntriesAndOpensOne) {
  showPanel();
  type("~/");
  std::this_thread::sleep_for(600ms);
  kivo.screenshot("kivo-x11-typed-home");
  // The home's own note is among the rows: narrowed to it, Return opens it with its app.
  type("Not");
  std::this_thread::sleep_for(400ms);
  key("Return");
  ASSERT_TRUE(kivo.waitFor([&] { return kivo.read(kivo.home / "opened") == (kivo.home / "Noter.kivonote").string() + "\n"; },
                           8000ms))
      << "the note did not open: \"" << kivo.read(kivo.home / "opened") << "\"\n" << kivo.log();
}

TEST_F(X11LauncherFeaturesTest, KeepAwakeTurnedOnFromThePanelHoldsTheScreenSaverOff) {
  restartSaver();
  ASSERT_TRUE(kivo.waitFor([&] { return saverIsOn(); }, 4000ms)) << "the saver does not start by itself";
  showPanel();
  type("Meeting");
  std::this_thread::sleep_for(400ms);
  key("Return");
  ASSERT_TRUE(kivo.waitFor([&] { return !panelShown(); }, 3000ms));
  std::this_thread::sleep_for(300ms);
  restartSaver();
  EXPECT_FALSE(kivo.waitFor([&] { return saverIsOn(); }, 2500ms)) << "the saver came on while keep-awake held it\n"
                                                                  << kivo.log();
  // The panel now offers to end the hold; choosing it lets the saver come on again.
  showPanel();
  type("Meeting");
  std::this_thread::sleep_for(400ms);
  kivo.screenshot("kivo-x11-keep-awake-held");
  key("Return");
  ASSERT_TRUE(kivo.waitFor([&] { return !panelShown(); }, 3000ms));
  restartSaver();
  EXPECT_TRUE(kivo.waitFor([&] { return saverIsOn(); }, 4000ms)) << "the saver stayed off after the hold ended";
}

}  // namespace
}  // namespace kivo
