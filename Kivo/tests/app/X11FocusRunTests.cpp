#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// Kivo's built program with the focus timer switched on and one preset, "Deep work", stored.
class X11FocusRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-focus");
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings(
        "<key>focusTimerEnabled</key><true/><key>focusTimerSound</key><false/><key>focusTimerPresets</key><array><dict>"
        "<key>name</key><string>Deep work</string><key>work</key><integer>1500</integer>"
        "<key>break</key><integer>300</integer><key>rounds</key><integer>1</integer></dict></array>");
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  void TearDown() override { kivo.stop(); }

  void choose(const std::string& typed, const std::string& screenshot) {
    ASSERT_TRUE(kivo.showPanel()) << kivo.log();
    ASSERT_TRUE(kivo.type(typed));
    std::this_thread::sleep_for(600ms);
    kivo.screenshot(screenshot);
    ASSERT_TRUE(kivo.key("Return"));
    ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 3000ms)) << "the panel stayed open";
  }
  std::string settings() const { return testing::KivoOnX11::read(kivo.home / ".config/dk.brenvald.kivo.plist"); }

  testing::KivoOnX11 kivo;
};

TEST_F(X11FocusRunTest, APresetChosenInThePanelRunsUntilItsStopRowEndsItIntoTheHistory) {
  // The preset's name and a note: the run starts with the note.
  choose("Deep work the report", "kivo-x11-focus-start");
  std::this_thread::sleep_for(2500ms);
  // The running run offers its stop row; choosing it keeps the time worked in the history.
  choose("Stop focus", "kivo-x11-focus-stop-row");
  ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return settings().find("focusHistory") != std::string::npos; }, 5000ms))
      << "no focus session was stored: the run never started\n" << kivo.log();
  std::string stored = settings();
  EXPECT_NE(stored.find("Deep work"), std::string::npos);
  EXPECT_NE(stored.find("the report"), std::string::npos);
}

}  // namespace
}  // namespace kivo
