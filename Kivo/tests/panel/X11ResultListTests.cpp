#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Kivo's built program with twenty apps "Zeta Tool 01" to "Zeta Tool 20", each of which notes
// its number in the file "launched" of the home when it starts, and Control-key navigation
// switched on in the stored settings. The person types "zeta tool" and works the list with the
// mouse and the keyboard; what started is the test's answer.
class X11ResultListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-results");
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings("<key>controlKeyNavigationEnabled</key><true/>");
    launched = kivo.home / "launched";
    for (int i = 1; i <= 20; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "%02d", i);
      std::ofstream(kivo.home / ".local/share/applications" / ("zeta-" + std::string(number) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=Zeta Tool " << number << "\nExec=sh -c 'echo " << number
          << " >> " << launched.string() << "'\n";
    }
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
    ASSERT_TRUE(kivo.showPanel()) << kivo.log();
    ASSERT_TRUE(kivo.type("zeta tool"));
    // The panel grows to nine rows and settles.
    std::this_thread::sleep_for(800ms);
    ASSERT_TRUE(readPanelOrigin()) << "no panel window";
  }
  void TearDown() override { kivo.stop(); }

  // Where the panel window is on the screen: the card sits 52 points in from its top-left
  // corner, and the list starts under the search pane.
  bool readPanelOrigin() {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$", "getwindowgeometry", "--shell"});
    if (!found || !found->status.succeeded()) return false;
    std::istringstream lines(found->standardOutput);
    std::string line;
    bool x = false, y = false;
    while (std::getline(lines, line)) {
      if (line.starts_with("X=")) x = (originX = std::stoi(line.substr(2)), true);
      if (line.starts_with("Y=")) y = (originY = std::stoi(line.substr(2)), true);
    }
    return x && y;
  }
  // The middle of the window's row (0 to 8) of the list, on the screen.
  std::pair<int, int> rowCentre(int row) const { return {originX + 52 + 160, originY + 52 + 144 + 36 * row + 18}; }
  bool xdotool(std::vector<std::string> arguments) {
    auto result = kivo.xvfb->run("xdotool", std::move(arguments));
    return result && result->status.succeeded();
  }
  bool pointAtRow(int row) {
    auto [x, y] = rowCentre(row);
    return xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  }
  // The numbers of the apps that started, one a line.
  std::string started() const { return testing::KivoOnX11::read(launched); }
  bool waitForStart() {
    return testing::KivoOnX11::waitFor([&] { return !started().empty(); }, 8000ms);
  }

  testing::KivoOnX11 kivo;
  fs::path launched;
  int originX = 0;
  int originY = 0;
};

TEST_F(X11ResultListTest, TheWheelScrollsTheListAndTheSelectionStaysInTheWindow) {
  kivo.screenshot("x11-result-list-before-wheel");
  ASSERT_TRUE(pointAtRow(4));
  // Three notches down: the window moves three rows, the selection comes along to its top.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(xdotool({"click", "5"}));
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(300ms);
  kivo.screenshot("x11-result-list-after-wheel");
  kivo.key("Return");
  ASSERT_TRUE(waitForStart()) << kivo.log();
  EXPECT_EQ(started(), "04\n");
}

TEST_F(X11ResultListTest, ARowRunsOnlyOnAReleaseOverTheRowThatWasPressed) {
  // Press on the third row, move to the sixth, release: nothing starts.
  ASSERT_TRUE(pointAtRow(2));
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  std::this_thread::sleep_for(150ms);
  ASSERT_TRUE(pointAtRow(5));
  std::this_thread::sleep_for(150ms);
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  std::this_thread::sleep_for(1500ms);
  kivo.screenshot("x11-result-list-press-moved-off");
  EXPECT_EQ(started(), "") << "the pressed row ran";
  EXPECT_TRUE(kivo.panelShown());
  // A click on the sixth row runs it.
  ASSERT_TRUE(xdotool({"click", "1"}));
  ASSERT_TRUE(waitForStart()) << kivo.log();
  EXPECT_EQ(started(), "06\n");
}

TEST_F(X11ResultListTest, ControlJAndKMoveTheSelectionWhenSwitchedOn) {
  // Down three times and up once: the fourth row's neighbour above runs, and Control-K opened
  // no action panel on the way.
  for (const char* chord : {"ctrl+j", "ctrl+j", "ctrl+j", "ctrl+k"}) {
    kivo.key(chord);
    std::this_thread::sleep_for(150ms);
  }
  std::this_thread::sleep_for(300ms);
  kivo.screenshot("x11-result-list-control-keys");
  kivo.key("Return");
  ASSERT_TRUE(waitForStart()) << kivo.log();
  EXPECT_EQ(started(), "03\n");
}

// The same on a desktop with a touchpad and a mouse.
class X11ResultListTouchpadTest : public X11ResultListTest {
 protected:
  void SetUp() override {
    kivo.serverOptions.pointingDevices = true;
    X11ResultListTest::SetUp();
  }
};

TEST_F(X11ResultListTouchpadTest, ATouchpadsSmallMovesAddUpToARowAndAWheelNotchMovesOne) {
  using Device = platform::testing::XvfbServer::PointingDevice;
  ASSERT_TRUE(pointAtRow(4));
  // Eleven small moves of the finger, 3 points each, stay short of a 36-point row: the list
  // keeps its place, though a wheel's driver counts them as two notches.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(kivo.xvfb->scroll(Device::touchpad, 0, 24));
  std::this_thread::sleep_for(300ms);
  kivo.screenshot("x11-result-list-touchpad-short-of-a-row");
  // The twelfth makes a row; then one notch of the mouse's wheel is one more.
  ASSERT_TRUE(kivo.xvfb->scroll(Device::touchpad, 0, 24));
  ASSERT_TRUE(kivo.xvfb->click(Device::mouse, 5));
  std::this_thread::sleep_for(300ms);
  kivo.screenshot("x11-result-list-touchpad-and-wheel");
  // The selection came along to the top of the window, two rows down.
  kivo.key("Return");
  ASSERT_TRUE(waitForStart()) << kivo.log();
  EXPECT_EQ(started(), "03\n");
}

}  // namespace
}  // namespace kivo
