#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// The built Kivo on an X server with openbox, its intro seen and its tour not yet taken: the
// person takes the tour from the panel and opens the settings as the first sticker says.
class X11TourTests : public ::testing::Test {
 protected:
  // The tour's stickers are looked at in both appearances: each test takes one.
  void begin(const std::string& look) {
    appearance = look;
    auto prepared = kivo.prepare("kivo-tour");
    ASSERT_TRUE(prepared.empty()) << prepared;
    // Other tests' Kivos, run from the shared bundle, end the settings program they find there.
    kivo.useOwnBundle();
    kivo.storeSettings("<key>appearance</key><string>" + look + "</string>");
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  void TearDown() override { kivo.stop(); }

  bool logged(const std::string& line) { return kivo.log().find(line) != std::string::npos; }
  std::size_t times(const std::string& line) {
    std::string log = kivo.log();
    std::size_t count = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) ++count;
    return count;
  }

  bool settingsWindowHasKeyboard() {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--classname", "^KivoSettings$"});
    auto focus = kivo.xvfb->run("xdotool", {"getwindowfocus"});
    if (!found || !focus || found->standardOutput.empty() || focus->standardOutput.empty()) return false;
    return found->standardOutput.find(focus->standardOutput) != std::string::npos;
  }

  // "tour" and Return in the panel, then Control-comma: the tour's second step, on the settings
  // window the tour's own settings program opened.
  void reachTheSecondStep() {
    ASSERT_TRUE(kivo.showPanel()) << kivo.log();
    ASSERT_TRUE(kivo.type("tour"));
    ASSERT_TRUE(kivo.key("Return"));
    ASSERT_TRUE(kivo.waitFor([&] { return logged("Touren står fremme med trin 1 af 4"); }, 30s))
        << "the tour did not start\n" << kivo.log();
    kivo.screenshotWhenStill("kivo-x11-tour-" + appearance + "-step-1");
    if (!kivo.panelHasKeyboard()) {
      ASSERT_TRUE(kivo.showPanel()) << kivo.log();
    }
    ASSERT_TRUE(kivo.key("ctrl+comma"));
    ASSERT_TRUE(kivo.waitFor([&] { return kivo.settingsWindowShown() && logged("Touren står på trin 2 af 4"); }, 30s))
        << "the settings window did not come for the tour\n" << kivo.log();
    kivo.screenshotWhenStill("kivo-x11-tour-" + appearance + "-step-2");
  }

  testing::KivoOnX11 kivo;
  std::string appearance;
};

// The tour's settings program opens its window itself when Kivo tells it of the request; Kivo
// once reported the hand-over as failed each time, because the program had no window yet to
// bring forward.
TEST_F(X11TourTests, TheSettingsOpenedForTheTourAreNoFailure) {
  begin("dark");
  if (HasFatalFailure()) return;
  reachTheSecondStep();
  EXPECT_FALSE(logged("Tourens hjælper kunne ikke aktiveres")) << kivo.log();
  EXPECT_TRUE(logged("Indstillingerne bedt om under touren")) << kivo.log();
}

// Escape closes the settings window; on the tour's second step that leaves the tour. The
// person is handed back to where they were, Kivo hears that the tour is over, the settings
// program ends with nothing left to show, and the tour can be taken again from the panel.
TEST_F(X11TourTests, EscapeOnTheSecondStepLeavesTheTourInOrder) {
  begin("light");
  if (HasFatalFailure()) return;
  reachTheSecondStep();
  ASSERT_TRUE(kivo.waitFor([&] { return settingsWindowHasKeyboard(); }, 20s))
      << "the settings window never held the keyboard\n" << kivo.log();
  ASSERT_TRUE(kivo.key("Escape"));
  ASSERT_TRUE(kivo.waitFor([&] { return logged("KivoSettings er stoppet"); }, 20s)) << kivo.log();
  std::string log = kivo.log();
  auto handedBack = log.find("Introens hjælper giver forgrunden");
  auto over = log.find("Touren er slut");
  ASSERT_NE(handedBack, std::string::npos) << log;
  ASSERT_NE(over, std::string::npos) << log;
  EXPECT_LT(handedBack, over) << "the foreground goes back before the tour ends\n" << log;
  EXPECT_FALSE(kivo.settingsWindowShown());
  EXPECT_EQ(::kill(kivo.pid(), 0), 0) << "Kivo runs on\n" << log;

  // Taken again: a new settings program shows the tour's first step.
  std::size_t before = times("Touren står fremme med trin 1 af 4");
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("tour"));
  ASSERT_TRUE(kivo.key("Return"));
  EXPECT_TRUE(kivo.waitFor([&] { return times("Touren står fremme med trin 1 af 4") > before; }, 30s)) << kivo.log();
}

}  // namespace
}  // namespace kivo
