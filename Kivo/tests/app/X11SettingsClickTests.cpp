#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/graphics/Image.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::KivoOnX11;

// The settings program from Kivo's panel, clicked as a quick hand clicks: the pointer moves onto
// a button and presses at once, with nothing after the click to stir the program.
class X11SettingsClickTests : public ::testing::Test {
 protected:
  void TearDown() override { kivo.stop(); }

  std::string windowNamed(const std::string& pattern) {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", pattern});
    if (!found || found->standardOutput.empty()) return "";
    return found->standardOutput.substr(0, found->standardOutput.find('\n'));
  }
  std::optional<platform::Image> picture(const std::string& window, const std::string& name) {
    fs::path file = kivo.home / (name + ".png");
    auto taken = kivo.xvfb->run("import", {"-window", window, file.string()});
    if (!taken || !taken->status.succeeded()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = platform::Image::fromBytes(bytes);
    if (!image) return std::nullopt;
    return std::move(*image);
  }
  std::string names() {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--classname", "^KivoSettings$", "getwindowname", "%@"});
    auto focus = kivo.xvfb->run("xdotool", {"getwindowfocus", "getwindowname"});
    return "windows: " + (found ? found->standardOutput : "") + "focus: " + (focus ? focus->standardOutput : "") + "\n";
  }
  // The share of pixels that differ clearly between two pictures of one window.
  static double changed(const platform::Image& a, const platform::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 1;
    long differ = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
      for (int x = 0; x < a.pixelWidth(); ++x) {
        auto p = a.pixel(x, y);
        auto q = b.pixel(x, y);
        differ += std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue) > 60;
      }
    }
    return static_cast<double>(differ) / (static_cast<double>(a.pixelWidth()) * a.pixelHeight());
  }

  KivoOnX11 kivo;
};

// A feature's "Settings" opens its page at the first click, however quick the hand: moved to and
// pressed in one stroke, and pressed the moment Done sends the page before away (the page still
// gliding off is gone for the pointer, which lands on the button the list shows again).
TEST_F(X11SettingsClickTests, AFeaturesSettingsOpensItsPageAtTheFirstQuickClick) {
  auto prepared = kivo.prepare("kivo-x11-settings-click");
  ASSERT_TRUE(prepared.empty()) << prepared;
  kivo.storeSettings("");
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(kivo.openSettingsProgram()) << "the settings program did not open\n" << kivo.log();
  std::string settings;
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        (void)kivo.key("ctrl+3");
        return KivoOnX11::waitFor([&] { return !(settings = windowNamed("^Features")).empty(); }, 1s);
      },
      20s))
      << names() << kivo.log();
  // What the window shows once two pictures a moment apart agree.
  auto settled = [&]() -> std::optional<platform::Image> {
    std::optional<platform::Image> last;
    for (int look = 0; look < 60; ++look) {
      auto now = picture(settings, "look");
      if (now && last && changed(*last, *now) < 0.001) return now;
      last = std::move(now);
      std::this_thread::sleep_for(250ms);
    }
    return std::nullopt;
  };
  auto list = settled();
  ASSERT_TRUE(list);
  kivo.screenshot("kivo-x11-settings-click-features");
  // App search's "Settings", at the trailing edge of the first row; Done at the page's foot.
  const std::vector<std::string> settingsButton = {"mousemove", "--window", settings, "532", "250", "click", "1"};
  const std::vector<std::string> doneButton = {"mousemove", "--window", settings, "342", "512", "click", "1"};
  // A page that glides in a while after the click (a loaded machine) still counts; a lost click
  // leaves the list standing.
  auto pageShows = [&] {
    return KivoOnX11::waitFor(
        [&] {
          auto now = settled();
          return now && changed(*list, *now) > 0.015;
        },
        20s);
  };
  auto clicked = kivo.xvfb->run("xdotool", settingsButton);
  ASSERT_TRUE(clicked && clicked->status.succeeded());
  EXPECT_TRUE(pageShows()) << "the first click was lost\n" << kivo.log();
  kivo.screenshot("kivo-x11-settings-click-page");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    (void)kivo.xvfb->run("xdotool", doneButton);
    (void)kivo.xvfb->run("xdotool", settingsButton);
    EXPECT_TRUE(pageShows()) << "the click right after Done was lost\n" << kivo.log();
  }
  kivo.screenshot("kivo-x11-settings-click-page-again");
}

}  // namespace
}  // namespace kivo
