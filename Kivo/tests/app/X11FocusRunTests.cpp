#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// Kivo's built program with a focus timer switched on and one preset, "Deep work", stored, as
// another edition would have left them.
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

  std::string settings() const { return testing::KivoOnX11::read(kivo.home / ".config/dk.brenvald.kivo.plist"); }

  testing::KivoOnX11 kivo;
};

TEST_F(X11FocusRunTest, AStoredFocusTimerOffersThePanelNoRunInThisEdition) {
  // This edition has no focus timer: a preset stored by another edition is neither offered
  // nor started, so nothing is kept of a run.
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("Deep work the report"));
  std::this_thread::sleep_for(600ms);
  kivo.screenshot("kivo-x11-focus-withheld");
  ASSERT_TRUE(kivo.key("Escape"));
  ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 3000ms)) << "the panel stayed open";
  EXPECT_EQ(settings().find("focusHistory"), std::string::npos) << kivo.log();
}

}  // namespace
}  // namespace kivo
