#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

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

// Another program offers Kivo, whose clipboard history is on, more than it ever keeps.
class X11ClipboardLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto failure = kivo.prepare("kivo-clipboard-limits");
    ASSERT_TRUE(failure.empty()) << failure;
    kivo.storeSettings("<key>clipboardHistoryEnabled</key><true/>");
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

  testing::KivoOnX11 kivo;
  int copies = 0;
};

TEST_F(X11ClipboardLimitsTest, AnOfferLargerThanAnyKeptClipIsDroppedWithoutBeingHeldAndTheNextCopyIsKept) {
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
