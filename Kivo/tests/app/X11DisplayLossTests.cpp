#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "Kivo/tests/support/KivoOnX11.h"
#include "Kivo/tests/support/StoredClips.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// What a sanitizer or the C library says when a process breaks its heap or memory.
bool reportsBrokenMemory(const std::string& log) {
  for (const char* sign : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "corrupted", "double free",
                           "free(): invalid", "Segmentation fault"}) {
    if (log.find(sign) != std::string::npos) return true;
  }
  return false;
}

// The session ends and takes its X server with it while Kivo runs with the clipboard history on.
class X11DisplayLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto failure = kivo.prepare("kivo-display-loss");
    ASSERT_TRUE(failure.empty()) << failure;
    kivo.storeSettings("<key>clipboardHistoryEnabled</key><true/>");
    failure = kivo.start();
    ASSERT_TRUE(failure.empty()) << failure;
  }

  testing::KivoOnX11 kivo;
};

TEST_F(X11DisplayLossTest, KivoEndsInOrderWhenTheXServerGoesUnderItsPanelAndKeepsWhatWasCopied) {
  const std::string text = "Kopieret inden sessionen sluttede";
  auto unchanged = testing::storeChanged(kivo.home);
  auto copied = kivo.xvfb->run("sh", {"-c", "printf '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1"});
  ASSERT_TRUE(copied && copied->status.succeeded());
  ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return testing::storeChanged(kivo.home) != unchanged; }, 10s))
      << "the copy was not stored:\n" << kivo.log();

  // The panel is up: it has the keyboard when the window manager goes before Kivo hears of it.
  ASSERT_TRUE(kivo.key("ctrl+space"));
  ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return kivo.panelShown(); }, 5s)) << kivo.log();
  ASSERT_TRUE(kivo.type("cal"));

  kivo.xvfb->kill();
  auto status = kivo.waitForExit(20s);
  ASSERT_TRUE(status) << "Kivo still runs after its X server went:\n" << kivo.log();
  ASSERT_TRUE(WIFEXITED(*status)) << "Kivo was ended by signal " << WTERMSIG(*status) << ":\n" << kivo.log();
  EXPECT_EQ(WEXITSTATUS(*status), 0) << kivo.log();
  std::string log = kivo.log();
  EXPECT_FALSE(reportsBrokenMemory(log)) << log;
  EXPECT_NE(log.find("Kivo stopper"), std::string::npos) << log;
  EXPECT_NE(log.find("Kivo er stoppet"), std::string::npos) << log;

  auto texts = testing::storedClipTexts(kivo.home);
  EXPECT_NE(std::ranges::find(texts, text), texts.end());
}

// The session's message bus goes (it crashed, or was restarted) while Kivo runs: Kivo runs on,
// says what it no longer follows, still answers its shortcut, and follows the desktop again once
// a bus is back at the session's address.
TEST_F(X11DisplayLossTest, KivoRunsOnWhenTheSessionBusGoesAndSaysWhatItLost) {
  kivo.session.end();
  ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return kivo.log().find("Sessionsbussen er tabt") != std::string::npos; }, 20s))
      << "nothing said what went with the bus:\n" << kivo.log();
  EXPECT_FALSE(kivo.waitForExit(0ms)) << "Kivo ended with its bus:\n" << kivo.log();
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  EXPECT_EQ(kivo.log().find("Kivo er stoppet"), std::string::npos) << kivo.log();

  ASSERT_TRUE(kivo.session.startAgain());
  EXPECT_TRUE(testing::KivoOnX11::waitFor([&] { return kivo.log().find("Sessionsbussen er tilbage") != std::string::npos; }, 60s))
      << kivo.log();
  EXPECT_EQ(::kill(kivo.pid(), 0), 0) << kivo.log();
}

// The key kept in the file store, so that no keyring code touches the bus: whatever part of
// the program took the bus first (the desktop settings' own reader among them), neither the bus's
// end nor its second end after it came back ends Kivo.
class X11SessionBusLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto failure = kivo.prepare("kivo-bus-loss");
    ASSERT_TRUE(failure.empty()) << failure;
    kivo.storeSettings("<key>clipboardHistoryEnabled</key><true/>");
    kivo.environment.push_back("KIVO_KEYCHAIN_STORE=file");
    failure = kivo.start();
    ASSERT_TRUE(failure.empty()) << failure;
  }

  testing::KivoOnX11 kivo;
};

TEST_F(X11SessionBusLossTest, KivoOutlivesEveryEndOfTheSessionBus) {
  for (int end = 1; end <= 2; ++end) {
    std::size_t before = kivo.log().size();
    kivo.session.end();
    ASSERT_TRUE(testing::KivoOnX11::waitFor(
        [&] { return kivo.log().find("Sessionsbussen er tabt", before) != std::string::npos; }, 20s))
        << kivo.log();
    // What would end it comes at once with the loss: the panel shown afterwards is a Kivo that
    // stayed.
    ASSERT_TRUE(kivo.showPanel()) << "end " << end << "\n" << kivo.log();
    ASSERT_FALSE(kivo.waitForExit(0ms)) << "Kivo ended with bus end " << end << ":\n" << kivo.log();
    ASSERT_TRUE(kivo.key("Escape"));
    ASSERT_TRUE(testing::KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 10s)) << kivo.log();
    ASSERT_TRUE(kivo.session.startAgain());
    ASSERT_TRUE(testing::KivoOnX11::waitFor(
        [&] { return kivo.log().find("Sessionsbussen er tilbage", before) != std::string::npos; }, 60s))
        << kivo.log();
  }
  EXPECT_EQ(kivo.log().find("Kivo er stoppet"), std::string::npos) << kivo.log();
}

}  // namespace
}  // namespace kivo
