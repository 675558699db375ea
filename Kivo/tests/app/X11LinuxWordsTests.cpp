#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/panel/ResultsView.h"
#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ipc/testing/StandInAccessibilityBus.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What a person reads on a Linux desktop, from the real programs on a display of the test's own:
// the first-run setup's three pages and the panel's key hints, in the light and the dark look.
// Where the access page's Allow Access button sits in the setup window.
constexpr int allowAccessX = 403;
constexpr int allowAccessY = 365;

class X11LinuxWordsTests : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The session's accessibility bus is played by a stand-in, switched off, so that the test
    // decides when it goes on.
    auto prepared = kivo.prepare("kivo-x11-words", false);
    ASSERT_TRUE(prepared.empty()) << prepared;
    bus = std::make_unique<platform::testing::StandInAccessibilityBus>(kivo.session.address(), false);
    ASSERT_TRUE(bus->ready());
    kivo.useOwnBundle();
    // The settings program keeps its own copy of the look.
    std::ofstream(kivo.home / ".config/dk.brenvald.kivo.settings.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << look()
        << "</dict></plist>\n";
  }
  std::string look() const { return "<key>appearance</key><string>" + GetParam() + "</string>"; }
  bool windowShown(const std::string& name) {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^" + name + "$"});
    return found && !found->standardOutput.empty();
  }
  void addApp(const std::string& name) {
    std::ofstream(kivo.home / ".local/share/applications" / (name + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true\n";
  }
  // What the settings program logged (it writes to Kivo's log, the standard error it inherits).
  bool logged(const std::string& line) { return kivo.log().find(line) != std::string::npos; }

  // How closely each hint text, drawn as the panel draws its hints, matches the best place of
  // the panel's pixels as the server shows them: the correlation of the text's ink with the
  // pixels' lightness (its size either way, for dark text on light and light on dark), 1 for a
  // perfect match.
  // The panel's grain lies over the text, so even the right text matches less than perfectly.
  static constexpr double matchFloor = 0.7;
  std::map<std::string, double> hintMatches(const std::vector<std::string>& texts) {
    std::map<std::string, double> scores;
    for (const auto& text : texts) scores[text] = 0;
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$"});
    if (!found || found->standardOutput.empty()) return scores;
    std::string id = found->standardOutput.substr(0, found->standardOutput.find('\n'));
    fs::path shot = kivo.home / "panel-hints.png";
    auto taken = kivo.xvfb->run("import", {"-window", id, "png:" + shot.string()});
    if (!taken || !taken->status.succeeded()) return scores;
    std::ifstream file(shot, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    auto image = platform::Image::fromBytes(bytes);
    if (!image) return scores;
    const int width = image->pixelWidth(), height = image->pixelHeight();
    std::vector<double> light(static_cast<std::size_t>(width) * height);
    auto data = image->bytes();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = data.data() + static_cast<std::size_t>(y) * image->bytesPerRow() + 4 * x;
        light[static_cast<std::size_t>(y) * width + x] = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
      }
    }
    for (const auto& text : texts) {
      auto drawn = ResultsView::hintAttributedText(text, platform::Color::black());
      auto size = platform::TextLayout::measure(drawn);
      auto bitmap = platform::BitmapContext::make(size, 1);
      if (!bitmap) continue;
      platform::TextLayout(drawn, {}).draw(bitmap->context(), {0, 0});
      // The ink's rows and columns only, so that blank margins do not dilute the match.
      int left = bitmap->pixelWidth(), right = -1, top = bitmap->pixelHeight(), bottom = -1;
      for (int y = 0; y < bitmap->pixelHeight(); ++y) {
        for (int x = 0; x < bitmap->pixelWidth(); ++x) {
          if (bitmap->pixel(x, y).alpha < 16) continue;
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
      if (right < left) continue;
      const int w = right - left + 1, h = bottom - top + 1;
      std::vector<double> ink;
      double inkMean = 0;
      for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) ink.push_back(bitmap->pixel(x, y).alpha);
      }
      for (double v : ink) inkMean += v;
      inkMean /= static_cast<double>(ink.size());
      double inkNorm = 0;
      for (double& v : ink) {
        v -= inkMean;
        inkNorm += v * v;
      }
      double best = 0;
      for (int oy = 0; oy + h <= height; ++oy) {
        // The hints sit at the rows' right end.
        for (int ox = width / 2; ox + w <= width; ++ox) {
          double sum = 0, sumSquares = 0, cross = 0;
          for (int y = 0; y < h; ++y) {
            const double* row = &light[static_cast<std::size_t>(oy + y) * width + ox];
            const double* mask = &ink[static_cast<std::size_t>(y) * w];
            for (int x = 0; x < w; ++x) {
              sum += row[x];
              sumSquares += row[x] * row[x];
              cross += row[x] * mask[x];
            }
          }
          double n = static_cast<double>(w) * h;
          double variance = sumSquares - sum * sum / n;
          if (variance <= 1e-6 || inkNorm <= 1e-6) continue;
          best = std::max(best, std::abs(cross) / std::sqrt(variance * inkNorm));
        }
      }
      scores[text] = best;
    }
    return scores;
  }

  testing::KivoOnX11 kivo;
  std::unique_ptr<platform::testing::StandInAccessibilityBus> bus;
};

TEST_P(X11LinuxWordsTests, TheSetupPagesAskOnlyForWhatLinuxHas) {
  std::ofstream(kivo.home / ".config/dk.brenvald.kivo.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << look() << "</dict></plist>\n";
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(kivo.waitFor([&] { return windowShown("Set Up Kivo"); }, 30000ms)) << kivo.log();
  // The pages slide and the doodles draw in; a person reads them once they rest.
  std::this_thread::sleep_for(2500ms);
  kivo.screenshot("linux-words-setup-1-shortcut-" + GetParam());
  ASSERT_TRUE(kivo.key("Return"));
  std::this_thread::sleep_for(1500ms);
  kivo.screenshot("linux-words-setup-2-login-" + GetParam());
  ASSERT_TRUE(kivo.key("Return"));
  // Page 3 asks Kivo at once: Linux has no Full Disk Access or Screen Recording to withhold, and
  // the accessibility bus is off, so its row offers to turn it on.
  EXPECT_TRUE(kivo.waitFor([&] { return logged("Side 3: Accessibility nej, Screen Recording ja, Full Disk Access ja"); },
                           10000ms))
      << kivo.log();
  std::this_thread::sleep_for(1500ms);
  kivo.screenshot("linux-words-setup-3-access-" + GetParam());
  EXPECT_EQ(bus->sets(), 0) << "asking turns nothing on";
  // Switched on elsewhere, the row follows.
  bus->setEnabled(true);
  EXPECT_TRUE(kivo.waitFor([&] { return logged("Side 3: Accessibility ja, Screen Recording ja, Full Disk Access ja"); },
                           10000ms))
      << kivo.log();
  std::this_thread::sleep_for(700ms);
  kivo.screenshot("linux-words-setup-3-access-granted-" + GetParam());
  EXPECT_EQ(kivo.log().find("x-apple"), std::string::npos) << kivo.log();
}

TEST_P(X11LinuxWordsTests, ThePanelsHintsNameTheKeysInWords) {
  for (const char* name : {"Calculator", "Files", "Image Viewer", "Terminal", "Text Editor"}) addApp(name);
  kivo.storeSettings(look());
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("e"));
  // What a person reads beside the rows: "Enter" on the selected one, the chords on the others,
  // never the Mac's key symbol. The panel's pixels are searched for each text as Kivo draws it.
  std::map<std::string, double> found;
  EXPECT_TRUE(kivo.waitFor(
      [&] {
        found = hintMatches({"Enter", "Ctrl+2", "Ctrl+3", "\u23CE", "Return"});
        return found["Enter"] >= matchFloor && found["Ctrl+2"] >= matchFloor && found["Ctrl+3"] >= matchFloor;
      },
      15000ms))
      << "Enter " << found["Enter"] << ", Ctrl+2 " << found["Ctrl+2"] << ", Ctrl+3 " << found["Ctrl+3"] << "\n"
      << kivo.log();
  // The symbol and another word match clearly less than the word drawn.
  EXPECT_LT(found["\u23CE"] + 0.1, found["Enter"]) << found["\u23CE"];
  EXPECT_LT(found["Return"] + 0.1, found["Enter"]) << found["Return"];
  kivo.screenshot("linux-words-panel-hints-" + GetParam());
  // Control-2 runs the second row, as its hint says; on a loaded machine the rows may come after
  // the chord, and the person presses it again.
  EXPECT_TRUE(kivo.waitFor(
      [&] {
        (void)kivo.key("ctrl+2");
        return kivo.waitFor([&] { return !kivo.panelShown(); }, 2000ms);
      },
      15000ms))
      << "the row ran and the panel went away\n"
      << kivo.log();
}

// A desktop whose folders have names of their own (Danish here, as user-dirs.dirs gives them):
// the setup's access page names them so, and Allow Access finds all three.
TEST_P(X11LinuxWordsTests, TheSetupNamesTheDesktopsOwnFolders) {
  fs::remove_all(kivo.home / "Desktop");
  for (const char* folder : {"Skrivebord", "Dokumenter", "Hentet"}) fs::create_directories(kivo.home / folder);
  std::ofstream(kivo.home / ".config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Skrivebord\"\n"
                                                          "XDG_DOWNLOAD_DIR=\"$HOME/Hentet\"\n"
                                                          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenter\"\n"
                                                          "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
  std::ofstream(kivo.home / ".config/dk.brenvald.kivo.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << look() << "</dict></plist>\n";
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(kivo.waitFor([&] { return windowShown("Set Up Kivo"); }, 30000ms)) << kivo.log();
  std::this_thread::sleep_for(2500ms);
  ASSERT_TRUE(kivo.key("Return"));
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(kivo.key("Return"));
  ASSERT_TRUE(kivo.waitFor([&] { return logged("Side 3: Accessibility"); }, 10000ms)) << kivo.log();
  std::this_thread::sleep_for(1500ms);
  kivo.screenshot("linux-words-setup-3-own-folders-" + GetParam());
  // The person presses Allow Access, the button of the Files row.
  auto window = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Set Up Kivo$"});
  ASSERT_TRUE(window && !window->standardOutput.empty());
  std::string id = window->standardOutput.substr(0, window->standardOutput.find('\n'));
  auto clicked = kivo.xvfb->run("xdotool", {"mousemove", "--window", id, std::to_string(allowAccessX),
                                            std::to_string(allowAccessY), "click", "1"});
  ASSERT_TRUE(clicked && clicked->status.succeeded());
  EXPECT_TRUE(kivo.waitFor([&] { return logged("Side 3: mapperne Skrivebord ja, Dokumenter ja, Hentet ja"); }, 20000ms))
      << kivo.log();
  std::this_thread::sleep_for(1000ms);
  kivo.screenshot("linux-words-setup-3-own-folders-allowed-" + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Looks, X11LinuxWordsTests, ::testing::Values("light", "dark"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kivo
