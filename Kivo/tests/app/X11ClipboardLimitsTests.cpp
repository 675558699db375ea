#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kivo/tests/support/IncrementalOwner.h"
#include "Kivo/tests/support/KivoOnX11.h"
#include "Kivo/tests/support/StoredClips.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The most memory a process has held at once, in bytes, as the kernel counts it (VmHWM).
std::optional<long long> peakMemory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  }
  return std::nullopt;
}

// Other programs offer Kivo more than it ever keeps, or hand it over as slowly as they dare.
class X11ClipboardLimitsTest : public ::testing::Test {
 protected:
  // Kivo with its clipboard history on or off; with it off, a paste into Kivo's field is the
  // only reader another program's offer meets.
  void start(bool history) {
    auto failure = kivo.prepare("kivo-clipboard-limits");
    ASSERT_TRUE(failure.empty()) << failure;
    kivo.storeSettings(history ? "<key>clipboardHistoryEnabled</key><true/>" : "");
    // Memory the address sanitizer holds back after it is freed (to catch late uses) counts
    // as held; a small hold-back keeps the peak about what Kivo itself holds at once.
    const char* given = std::getenv("ASAN_OPTIONS");
    std::string options = given != nullptr ? given : "";
    ::setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "quarantine_size_mb=8").c_str(), 1);
    failure = kivo.start();
    if (given != nullptr) {
      ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    } else {
      ::unsetenv("ASAN_OPTIONS");
    }
    ASSERT_TRUE(failure.empty()) << failure;
  }

  // xclip takes the clipboard with a file's text and serves it from the background; a file
  // larger than one request reaches its readers in INCR pieces.
  void xclipCopiesFile(const fs::path& file) {
    auto result = kivo.xvfb->run("sh", {"-c", "xclip -selection clipboard -i '" + file.string() + "' >/dev/null 2>&1 &"});
    ASSERT_TRUE(result && result->status.succeeded());
  }
  void xclipCopies(const std::string& text) {
    auto file = kivo.home / ("copy-" + std::to_string(copies++));
    std::ofstream(file) << text;
    xclipCopiesFile(file);
  }
  // Copies a short text and waits until the store has changed since.
  bool copiedAndStored(const std::string& text) {
    auto unchanged = testing::storeChanged(kivo.home);
    xclipCopies(text);
    return testing::KivoOnX11::waitFor([&] { return testing::storeChanged(kivo.home) != unchanged; }, 10s);
  }

  // What the field holds, copied out of it (which ends any other program's offer).
  std::string fieldText() {
    (void)kivo.key("ctrl+a");
    (void)kivo.key("ctrl+c");
    auto result = kivo.xvfb->run("xclip", {"-o", "-selection", "clipboard"});
    return result && result->status.succeeded() ? result->standardOutput : "";
  }
  static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return testing::KivoOnX11::waitFor(condition, timeout);
  }

  testing::KivoOnX11 kivo;
  int copies = 0;
};

TEST_F(X11ClipboardLimitsTest, AnOfferLargerThanAnyKeptClipIsDroppedWithoutBeingHeldAndTheNextCopyIsKept) {
  start(true);
  ASSERT_TRUE(copiedAndStored("Lille kopi foer den store")) << kivo.log();
  auto before = peakMemory(kivo.pid());
  ASSERT_TRUE(before);

  // 96 MiB of text, six times the most a text clip may have.
  constexpr std::size_t offered = std::size_t{96} << 20;
  auto big = kivo.home / "big.txt";
  {
    std::ofstream file(big, std::ios::binary);
    std::string line(1023, 'x');
    line += '\n';
    for (std::size_t written = 0; written < offered; written += line.size()) file << line;
  }
  xclipCopiesFile(big);
  ASSERT_TRUE(testing::KivoOnX11::waitFor(
      [&] { return kivo.log().find("the transfer is dropped") != std::string::npos; }, 20s))
      << kivo.log();

  ASSERT_TRUE(copiedAndStored("Efter den store kopi")) << kivo.log();
  auto after = peakMemory(kivo.pid());
  ASSERT_TRUE(after);
  // Reading it whole would have cost more than the offer itself; a reader that stops at the
  // largest text clip holds at most a few times that.
  EXPECT_LT(*after - *before, static_cast<long long>(offered / 2))
      << "peak memory grew from " << *before << " to " << *after << " bytes";

  ::kill(kivo.pid(), SIGINT);
  auto status = kivo.waitForExit(20s);
  ASSERT_TRUE(status) << kivo.log();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << kivo.log();
  auto texts = testing::storedClipTexts(kivo.home);
  ASSERT_FALSE(texts.empty()) << kivo.log();
  EXPECT_EQ(texts.front(), "Efter den store kopi");
  EXPECT_EQ(std::ranges::count_if(texts, [](const std::string& t) { return t.starts_with("xxxx"); }), 0);
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST_F(X11ClipboardLimitsTest, APasteIntoTheFieldTakesNoMoreThanTheFieldHoldsAndWaitsNoLongerThanItsBound) {
  start(false);
  auto log = [&] { return kivo.log(); };
  struct Offer {
    std::string what;
    std::function<std::shared_ptr<void>()> copy;  // the other program, while the object lives
    std::string told;                             // the log line that says why nothing was pasted
  };
  const Offer offers[] = {
      {"an ordinary 2 MB copy made with xclip",
       [&]() -> std::shared_ptr<void> {
         auto file = kivo.home / "two-megabytes.txt";
         {
           std::ofstream out(file);
           std::string line(1023, 'x');
           for (int i = 0; i < 2048; ++i) out << line << '\n';
         }
         xclipCopiesFile(file);
         return nullptr;
       },
       "more than this text holds"},
      {"a 20 MB offer in INCR pieces",
       [&] {
         return std::make_shared<testing::IncrementalOwner>(
             kivo.xvfb->displayName(), testing::IncrementalOwner::Offer{.total = std::size_t{20} << 20, .piece = 256 << 10});
       },
       "more than this text holds"},
      // 48 KiB fit the field, but in pieces of 1 KiB each 0.4 s, well inside the wait for
      // a piece: nearly 20 s in all.
      {"an owner that trickles a short text",
       [&] {
         return std::make_shared<testing::IncrementalOwner>(
             kivo.xvfb->displayName(),
             testing::IncrementalOwner::Offer{.total = 48 << 10, .piece = 1024, .pause = 400ms});
       },
       "did not hand its text over"},
  };
  for (const auto& offer : offers) {
    SCOPED_TRACE(offer.what);
    auto owner = offer.copy();
    auto peakBefore = peakMemory(kivo.pid());
    ASSERT_TRUE(peakBefore);
    ASSERT_TRUE(kivo.showPanel()) << log();
    // The person pastes, thinks better of it and presses Escape: the panel goes once the
    // paste is over.
    auto pasted = std::chrono::steady_clock::now();
    ASSERT_TRUE(kivo.key("ctrl+v"));
    ASSERT_TRUE(kivo.key("Escape"));
    bool closed = waitFor([&] { return !kivo.panelShown(); }, 60s);
    auto frozen = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pasted);
    auto peakAfter = peakMemory(kivo.pid());
    ASSERT_TRUE(peakAfter);
    std::cout << offer.what << ": the panel closed " << frozen.count() << " ms after the paste; peak memory "
              << *peakBefore / 1024 / 1024 << " MB before, " << *peakAfter / 1024 / 1024 << " MB after\n";
    ASSERT_TRUE(closed) << log();
    EXPECT_LT(frozen, 10s);
    EXPECT_LT(*peakAfter - *peakBefore, 64ll << 20);
    EXPECT_TRUE(waitFor([&] { return log().find(offer.told) != std::string::npos; }, 5s)) << log();
  }

  // A text the field holds is pasted as before.
  xclipCopies("Kort tekst fra et andet program");
  ASSERT_TRUE(kivo.showPanel()) << log();
  ASSERT_TRUE(kivo.key("ctrl+v"));
  EXPECT_TRUE(waitFor([&] { return fieldText() == "Kort tekst fra et andet program"; }, 10s)) << log();
  // Nothing of the offers reached the log: Kivo's errors stay a few lines.
  EXPECT_LT(fs::file_size(kivo.home / "kivo.log"), std::uintmax_t{1} << 20);
  EXPECT_EQ(log().find(std::string(256, 'x')), std::string::npos);
  EXPECT_EQ(log().find(std::string(256, 'k')), std::string::npos);
}

TEST_F(X11ClipboardLimitsTest, AnOwnerThatTricklesItsTextHoldsTheHistoryNeitherPastANewCopyNorPastTheTransfersBound) {
  start(true);
  ASSERT_TRUE(copiedAndStored("Foer den langsomme")) << kivo.log();
  // 4 KB each 0.3 s, well inside the wait for a piece: its 8 MiB would take ten minutes.
  const testing::IncrementalOwner::Offer trickle{.total = std::size_t{8} << 20, .piece = 4096, .pause = 300ms};
  {
    testing::IncrementalOwner owner(kivo.xvfb->displayName(), trickle);
    ASSERT_TRUE(waitFor([&] { return owner.piecesSent() >= 2; }, 10s)) << kivo.log();
    // Another program copies while the history reads the trickle: its copy is kept.
    EXPECT_TRUE(copiedAndStored("Kopi midt i den langsomme")) << kivo.log();
    EXPECT_NE(kivo.log().find("the clipboard got a new owner while UTF8_STRING was on its way"), std::string::npos)
        << kivo.log();
  }
  {
    // Alone, the trickle is given up at the bound of a whole transfer.
    testing::IncrementalOwner owner(kivo.xvfb->displayName(), trickle);
    ASSERT_TRUE(waitFor([&] { return owner.piecesSent() >= 2; }, 10s)) << kivo.log();
    EXPECT_TRUE(waitFor([&] { return kivo.log().find("ms over UTF8_STRING") != std::string::npos; }, 60s))
        << kivo.log();
    EXPECT_TRUE(copiedAndStored("Efter den langsomme")) << kivo.log();
  }

  ::kill(kivo.pid(), SIGINT);
  auto status = kivo.waitForExit(20s);
  ASSERT_TRUE(status) << kivo.log();
  auto texts = testing::storedClipTexts(kivo.home);
  EXPECT_EQ(texts, (std::vector<std::string>{"Efter den langsomme", "Kopi midt i den langsomme", "Foer den langsomme"}));
}

}  // namespace
}  // namespace kivo
