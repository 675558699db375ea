#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Keys typed faster than the launcher searches, as on a busy machine: the launcher is held
// still while the person types, so that every key waits for it at once. Each search it runs
// notes itself in the log.
class X11PanelTypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-typing", false);
    ASSERT_TRUE(prepared.empty()) << prepared;
    std::ofstream(kivo.home / ".local/share/applications/zeta.desktop")
        << "[Desktop Entry]\nType=Application\nName=Zeta Werkzeug\nExec=sh -c 'echo ran > "
        << (kivo.home / "zeta").string() << "'\n";
    kivo.storeSettings("");
    kivo.environment = {"KIVO_LOG_DEBUG=1"};
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  void TearDown() override {
    if (kivo.pid() > 0) ::kill(kivo.pid(), SIGCONT);
    kivo.stop();
  }
  std::size_t searches() const {
    std::string log = kivo.log();
    std::size_t count = 0;
    for (std::size_t at = log.find("Tastetryk behandlet"); at != std::string::npos; at = log.find("Tastetryk behandlet", at + 1)) {
      ++count;
    }
    return count;
  }
  // Types while the launcher is held, then lets it go.
  void typeWhileHeld(const std::string& text, const std::string& thenKey) {
    ASSERT_EQ(::kill(kivo.pid(), SIGSTOP), 0);
    bool typed = kivo.type(text) && kivo.key(thenKey);
    ASSERT_EQ(::kill(kivo.pid(), SIGCONT), 0);
    ASSERT_TRUE(typed);
  }

  testing::KivoOnX11 kivo;
};

TEST_F(X11PanelTypingTest, KeysThatWaitAreOneSearchAndEscapeClosesWhateverIsQueued) {
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  std::size_t before = searches();
  std::string burst;
  for (int i = 0; i < 100; ++i) burst += "abcdefghij"[i % 10];
  typeWhileHeld(burst, "Escape");
  EXPECT_TRUE(kivo.waitFor([&] { return !kivo.panelShown(); }, 20s)) << "the panel stayed after Escape\n" << kivo.log();
  EXPECT_LE(searches() - before, 4u) << "each waiting key was searched for";
}

TEST_F(X11PanelTypingTest, ReturnAfterWaitingKeysRunsTheRowOfTheWholeText) {
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  typeWhileHeld("zeta werk", "Return");
  EXPECT_TRUE(kivo.waitFor([&] { return fs::exists(kivo.home / "zeta"); }, 20s)) << kivo.log();
  EXPECT_TRUE(kivo.waitFor([&] { return !kivo.panelShown(); }, 20s));
}

}  // namespace
}  // namespace kivo
