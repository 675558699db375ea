#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/resource.h>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/graphics/Image.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::KivoOnX11;

// Kivo's built program on an X server of the test's own, on a desktop that lacks what an action
// needs: no program opens folders, and the currency feed cannot be reached. The person is told in
// the panel, rather than seeing nothing happen.
class X11FailuresToldTests : public ::testing::Test {
 protected:
  void TearDown() override { kivo.stop(); }

  // `fileSizeLimit`: the most any file Kivo writes may hold, as `ulimit -f` sets it in a shell;
  // beyond it a write fails as on a full disk.
  void start(const std::string& name, const std::string& settings, std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    auto prepared = kivo.prepare(name);
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings(settings);
    fs::create_directories(kivo.home / "Documents");
    std::ofstream(kivo.home / "Documents/havnerapport.txt") << "tidevand\n";
    // A proxy nobody answers on: the rates feed cannot be fetched, as on a machine offline.
    kivo.environment = {"https_proxy=http://127.0.0.1:9", "HTTPS_PROXY=http://127.0.0.1:9",
                        "http_proxy=http://127.0.0.1:9"};
    struct rlimit before {};
    struct sigaction previous {};
    if (fileSizeLimit) {
      // Kivo inherits the limit, and the write past it fails rather than ending the program.
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
      struct rlimit small = before;
      small.rlim_cur = *fileSizeLimit;
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    auto started = kivo.start();
    if (fileSizeLimit) {
      (void)::setrlimit(RLIMIT_FSIZE, &before);
      (void)::sigaction(SIGXFSZ, &previous, nullptr);
    }
    ASSERT_TRUE(started.empty()) << started;
  }
  bool logged(const std::string& text) { return kivo.log().find(text) != std::string::npos; }
  // The card's height on screen, once it has stood still for a moment. Where no compositor runs
  // the panel's window may stay taller than its card, its outline cut to the card, so the
  // outline's extents are read.
  std::optional<int> panelHeight() {
    std::optional<int> last;
    for (int i = 0; i < 40; ++i) {
      auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$"});
      if (!found || found->standardOutput.empty()) return std::nullopt;
      std::string id = found->standardOutput.substr(0, found->standardOutput.find('\n'));
      auto shape = kivo.xvfb->run("xwininfo", {"-shape", "-id", id});
      if (!shape) return std::nullopt;
      const std::string& text = shape->standardOutput;
      // "Window shape extents:  397x147+52+52" where the outline is cut, else the window's own.
      std::optional<int> height;
      if (auto at = text.find("Window shape extents:"); at != std::string::npos) {
        auto by = text.find('x', text.find_first_of("0123456789", at));
        if (by != std::string::npos) height = std::stoi(text.substr(by + 1));
      } else if (auto at = text.find("Height:"); at != std::string::npos) {
        height = std::stoi(text.substr(at + 7));
      }
      if (!height) return std::nullopt;
      if (last == height) return height;
      last = height;
      std::this_thread::sleep_for(150ms);
    }
    return last;
  }
  std::optional<int> heightFor(const std::string& query) {
    if (!kivo.showPanel()) return std::nullopt;
    if (!kivo.type(query)) return std::nullopt;
    std::this_thread::sleep_for(500ms);
    auto height = panelHeight();
    kivo.screenshot("kivo-x11-told-" + query);
    (void)kivo.key("Escape");
    (void)KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 5s);
    return height;
  }

  KivoOnX11 kivo;
};

// Show in Folder with no file manager: the panel closes as for any action, then comes back with
// one row that says the folder could not be shown.
TEST_F(X11FailuresToldTests, ShowInFolderWithNoFileManagerComesBackToThePanel) {
  start("kivo-x11-told-folder", "<key>fileSearchEnabled</key><true/><key>fileSearchPrefixEnabled</key><true/>");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return logged("Filindeks bygget"); }, 30s)) << kivo.log();
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("'havnerapport"));
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(kivo.key("ctrl+k"));
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(kivo.type("show in folder"));
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(kivo.key("Return"));
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return logged("Couldn\u2019t show \u201chavnerapport.txt\u201d in its folder"); }, 10s))
      << kivo.log();
  EXPECT_TRUE(KivoOnX11::waitFor([&] { return kivo.panelShown(); }, 10s)) << "the panel did not come back\n" << kivo.log();
  kivo.screenshot("kivo-x11-told-show-in-folder");
}

// A conversion typed while the rates could not be fetched gets a row saying so; a text that
// names no currency gets none, and a plain sum still its answer.
TEST_F(X11FailuresToldTests, AConversionWithoutRatesSaysTheyCouldNotBeFetched) {
  start("kivo-x11-told-currency", "");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return logged("Underprocessen gav ingen kurser"); }, 30s))
      << "the rates were fetched after all\n" << kivo.log();
  auto plain = heightFor("100 xyz in eur");
  auto conversion = heightFor("100 usd in eur");
  auto sum = heightFor("100+7");
  ASSERT_TRUE(plain && conversion && sum) << kivo.log();
  EXPECT_GT(*conversion, *plain) << "no row tells of the missing rates";
  EXPECT_EQ(*conversion, *sum) << "the notice stands where the answer would";
}

// "New Email…" on the Feedback tab with no mail program: an alert on the settings window says so
// and names the address, where the button once did nothing to be seen.
TEST_F(X11FailuresToldTests, ANewEmailNoMailProgramTakesIsToldInAnAlert) {
  start("kivo-x11-told-mail", "");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(kivo.openSettingsProgram()) << "the settings program did not open\n" << kivo.log();
  auto settingsWindows = [&] {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--classname", "^KivoSettings$"});
    std::vector<std::string> ids;
    if (!found) return ids;
    std::istringstream lines(found->standardOutput);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) ids.push_back(line);
    }
    return ids;
  };
  // Control-5 reaches the window once it holds the keyboard, a while after it shows.
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        (void)kivo.key("ctrl+5");
        auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Feedback"});
        return KivoOnX11::waitFor([&] { return found && !found->standardOutput.empty(); }, 1s) ||
               !kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Feedback"})->standardOutput.empty();
      },
      20s))
      << kivo.log();
  auto windows = settingsWindows();
  ASSERT_EQ(windows.size(), 1u);
  // The first "New Email…" at the trailing edge of its row; the pointer rests on it a moment
  // before the press, as a person's does.
  (void)kivo.xvfb->run("xdotool", {"mousemove", "--window", windows[0], "554", "116"});
  std::this_thread::sleep_for(1s);
  (void)kivo.xvfb->run("xdotool", {"click", "1"});
  EXPECT_TRUE(KivoOnX11::waitFor([&] { return settingsWindows().size() == 2; }, 10s))
      << "no alert came\n" << kivo.log();
  kivo.screenshot("kivo-x11-told-no-mail-program");
}

// A copy the store has no room for (13 of 20 once went so, told only in the log): the next
// showing of the history says so above the clips, and the newest clip stays selected.
TEST_F(X11FailuresToldTests, ACopyTheHistoryCouldNotKeepIsToldWhenItShowsNext) {
  start("kivo-x11-told-clip", "<key>clipboardHistoryEnabled</key><true/>", rlim_t{1} << 20);
  if (HasFatalFailure()) return;
  auto copy = [&](const std::string& command) {
    auto copied = kivo.xvfb->run("sh", {"-c", command + " | xclip -selection clipboard -i >/dev/null 2>&1"});
    return copied && copied->status.succeeded();
  };
  // The dark pixels of the screen's left half, where the history lists its rows (the clip's
  // preview and details stand on the right): a row more shows as more ink there.
  auto listInk = [&](const std::string& name) -> std::optional<int> {
    if (!kivo.key("ctrl+super+v") || !KivoOnX11::waitFor([&] { return kivo.panelShown(); }, 10s)) return std::nullopt;
    std::this_thread::sleep_for(800ms);
    fs::path file = kivo.home / (name + ".png");
    auto taken = kivo.xvfb->run("import", {"-window", "root", file.string()});
    kivo.screenshot("kivo-x11-told-" + name);
    (void)kivo.key("Escape");
    (void)KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 5s);
    if (!taken || !taken->status.succeeded()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = platform::Image::fromBytes(bytes);
    if (!image) return std::nullopt;
    int ink = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
      for (int x = 0; x < image->pixelWidth() / 2; ++x) {
        auto p = image->pixel(x, y);
        ink += p.red < 110 && p.green < 110 && p.blue < 130 && (p.red + p.green + p.blue) > 0;
      }
    }
    return ink;
  };
  ASSERT_TRUE(copy("printf 'fyrt\\303\\245rn'"));
  std::this_thread::sleep_for(1s);
  auto kept = listInk("clip-kept");
  ASSERT_TRUE(copy("head -c 2000000 /dev/zero | tr '\\0' k"));
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return logged("udklippet kunne ikke gemmes i historikken"); }, 30s))
      << "the large copy was kept after all\n" << kivo.log();
  auto told = listInk("clip-unkept");
  auto again = listInk("clip-told-once");
  ASSERT_TRUE(kept && told && again) << kivo.log();
  EXPECT_GT(*told, *kept + 150) << "the history showed no notice of the copy it lost";
  EXPECT_LT(std::abs(*again - *kept), 150) << "the notice is told once";
}

}  // namespace
}  // namespace kivo
