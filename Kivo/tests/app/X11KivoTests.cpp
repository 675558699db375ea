#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Long enough that only a fault, never a busy machine, reaches it.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20000ms) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(25ms);
  }
  return condition();
}

// Kivo's built bundle on an X server and window manager of the test's own, over a fixture home
// with one desktop entry whose command writes a marker file. Outside tools play the person.
class X11KivoTests : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = platform::testing::XvfbServer::start({.windowManager = true});
    ASSERT_TRUE(server) << server.error();
    xvfb = std::move(*server);
    // A desktop colour of its own, so the screenshots show what of the panel's window is drawn.
    tool("xsetroot", {"-solid", "#5b7088"});
    home = fs::temp_directory_path() / ("kivo-x11-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".local/share/applications");
    fs::create_directories(home / "runtime");
    marker = home / "marker";
    std::ofstream(home / ".local/share/applications/marker.desktop")
        << "[Desktop Entry]\nType=Application\nName=Markør\nIcon=" << (home / "marker.svg").string()
        << "\nExec=sh -c \"echo ran > " << marker.string() << "\"\n";
    // Its icon, drawn in the rows and the card.
    std::ofstream(home / "marker.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
           "<rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"14\" fill=\"#e0603a\"/></svg>\n";
    // An entry that does not parse is logged and left out; the rest of the catalog loads.
    std::ofstream(home / ".local/share/applications/broken.desktop") << "this is no desktop entry\n";
    // A person past the first start: file search is on with its default rules over the home.
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config/dk.brenvald.kivo.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>setupDone</key><true/><key>introSeen</key><true/></dict></plist>\n";
    // A file of a type of the fixture's own, opened by default with an entry that notes the path.
    fs::create_directories(home / "Documents");
    report = home / "Documents/kvartalsrapport.kivorapport";
    std::ofstream(report) << "tal\n";
    opened = home / "opened";
    std::ofstream(home / ".local/share/applications/opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Rapportlæser\nNoDisplay=true\nMimeType=application/x-kivo-rapport;\n"
           "Exec=sh -c 'echo \"$1\" > " << opened.string() << "' sh %f\n";
    std::ofstream(home / ".config/mimeapps.list")
        << "[Default Applications]\napplication/x-kivo-rapport=opener.desktop\n";
    fs::create_directories(home / ".local/share/mime/packages");
    std::ofstream(home / ".local/share/mime/packages/kivo-rapport.xml")
        << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
           "<mime-type type=\"application/x-kivo-rapport\"><comment>Rapport</comment>"
           "<glob pattern=\"*.kivorapport\"/></mime-type></mime-info>\n";
    ASSERT_EQ(std::system(("update-mime-database " + (home / ".local/share/mime").string() + " >/dev/null 2>&1").c_str()), 0);
    start();
  }

  void TearDown() override {
    if (kivo > 0) {
      ::kill(kivo, SIGINT);
      EXPECT_TRUE(waitFor([&] { return reaped(); }, 10000ms)) << "Kivo did not end on Control-C";
      if (kivo > 0) {
        ::kill(kivo, SIGKILL);
        ::waitpid(kivo, nullptr, 0);
      }
    }
    xvfb.reset();
    fs::remove_all(home);
  }

  void start() {
    // A log of an earlier run would say the new one had started before it has.
    fs::remove(home / "kivo.log");
    // These runs get no session bus of their own.
    kivo = testing::KivoOnX11::launch(home, xvfb->displayName(), std::nullopt);
    ASSERT_GT(kivo, 0);
    // The catalog is announced after start-up has registered the hot key.
    ASSERT_TRUE(waitFor([&] { return log().find("Katalog klart") != std::string::npos; }, 20000ms))
        << "Kivo did not finish starting:\n" << log();
  }

  std::string log() const {
    std::ifstream file(home / "kivo.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  bool reaped() {
    int status = 0;
    if (::waitpid(kivo, &status, WNOHANG) != kivo) return false;
    exitStatus = status;
    kivo = -1;
    return true;
  }

  std::string tool(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = xvfb->run(program, arguments);
    return result ? result->standardOutput : std::string();
  }

  std::string windows(bool visibleOnly) {
    std::vector<std::string> arguments{"search"};
    if (visibleOnly) arguments.push_back("--onlyvisible");
    arguments.insert(arguments.end(), {"--name", "^Kivo$"});
    return tool("xdotool", arguments);
  }

  bool panelShown() { return !windows(true).empty(); }
  // The shown panel holds the keyboard: what a person's next key needs.
  bool panelHasKeyboard() {
    std::string shown = windows(true);
    std::string focus = tool("xdotool", {"getwindowfocus"});
    return !shown.empty() && !focus.empty() && shown.find(focus) != std::string::npos;
  }
  void key(const std::string& chord) { tool("xdotool", {"key", "--clearmodifiers", chord}); }
  void type(const std::string& text) { tool("xdotool", {"type", "--delay", "30", text}); }

  void pressHotKey(bool expectShown) {
    key("ctrl+space");
    ASSERT_TRUE(waitFor([&] { return panelShown() == expectShown; }))
        << (expectShown ? "the panel did not come" : "the panel did not go");
    if (expectShown) {
      // The person types once the panel holds the keyboard, which the window manager hands it a
      // while after the window shows on a busy machine.
      ASSERT_TRUE(waitFor([&] { return panelHasKeyboard(); })) << "the panel came without the keyboard";
    } else {
      // A closing card runs out before the person's next key.
      std::this_thread::sleep_for(300ms);
    }
  }

  void screenshot(const std::string& name) {
    const char* folder = std::getenv("KIVO_ARTIFACTS");
    if (folder == nullptr) return;
    fs::create_directories(folder);
    tool("import", {"-window", "root", (fs::path(folder) / (name + ".png")).string()});
  }

  std::unique_ptr<platform::testing::XvfbServer> xvfb;
  fs::path home;
  fs::path marker;
  fs::path report;
  fs::path opened;
  pid_t kivo = -1;
  int exitStatus = -1;
};

TEST_F(X11KivoTests, TheHotKeyShowsThePanelAndReturnOpensTheTypedApp) {
  EXPECT_FALSE(panelShown());
  pressHotKey(true);
  type("mark");
  // The row is ranked on each keystroke; Return runs the first one.
  std::this_thread::sleep_for(200ms);
  screenshot("kivo-x11-typed-mark");
  key("Return");
  EXPECT_TRUE(waitFor([&] { return fs::exists(marker); })) << "the desktop entry's command did not run";
  EXPECT_TRUE(waitFor([&] { return !panelShown(); })) << "the panel stayed after opening an app";
}

TEST_F(X11KivoTests, DanishLettersReachTheFieldOnAnyLayoutAndFindTheApp) {
  // What the field holds, copied out of it.
  auto fieldText = [&] {
    key("ctrl+a");
    key("ctrl+c");
    return tool("xclip", {"-o", "-selection", "clipboard"});
  };
  pressHotKey(true);
  // The US layout has no "ø": xdotool lends it a spare key code for the stroke and takes it back
  // a moment later, often before Kivo, still ranking the last keystroke, reads it. Kivo's watcher
  // of such loans must itself see the loan while it lasts, which at xdotool's quickest (some 15 ms)
  // a watcher thread kept off a busy machine's processors misses, as any X program would; lent
  // for some 100 ms, as slower typing tools lend, it is seen.
  type("mark");
  tool("xdotool", {"type", "--delay", "200", "ø"});
  EXPECT_TRUE(waitFor([&] { return fieldText() == "markø"; })) << fieldText();
  // The person switches to the Danish layout while Kivo runs: "ø" is then a key of the layout.
  tool("setxkbmap", {"-layout", "dk"});
  type("markør");
  EXPECT_TRUE(waitFor([&] { return fieldText() == "markør"; })) << fieldText();
  screenshot("kivo-x11-typed-markoer-danish-layout");
  key("Return");
  EXPECT_TRUE(waitFor([&] { return fs::exists(marker); })) << "the app named \"Markør\" was not the first row";
}

TEST_F(X11KivoTests, TheCalculatorRowCopiesItsResult) {
  pressHotKey(true);
  type("2+3");
  std::this_thread::sleep_for(200ms);
  screenshot("kivo-x11-calculator");
  key("Return");
  EXPECT_TRUE(waitFor([&] { return tool("xclip", {"-o", "-selection", "clipboard"}) == "5"; }))
      << "clipboard holds: " << tool("xclip", {"-o", "-selection", "clipboard"});
}

TEST_F(X11KivoTests, EscapeClosesAndTheHotKeyShowsAgainRightAway) {
  // A show soon after a close, at the pauses a person leaves, must bring the panel back.
  for (auto pause : {50ms, 300ms, 1000ms}) {
    pressHotKey(true);
    key("Escape");
    ASSERT_TRUE(waitFor([&] { return !panelShown(); })) << "Escape did not close the panel";
    std::this_thread::sleep_for(pause);
    key("ctrl+space");
    ASSERT_TRUE(waitFor([&] { return panelShown(); })) << "no panel " << pause.count() << " ms after a close";
    ASSERT_TRUE(waitFor([&] { return panelHasKeyboard(); })) << "the panel came without the keyboard";
    key("Escape");
    ASSERT_TRUE(waitFor([&] { return !panelShown(); }));
    std::this_thread::sleep_for(300ms);
  }
}

TEST_F(X11KivoTests, TheHotKeyTogglesThePanel) {
  for (int round = 0; round < 3; ++round) {
    pressHotKey(true);
    // While the panel holds the keyboard, the same chord closes it.
    pressHotKey(false);
  }
}

TEST_F(X11KivoTests, AFileQueryShowsTheFileAndReturnOpensItWithItsDefaultApp) {
  ASSERT_TRUE(waitFor([&] { return log().find("Filindeks bygget") != std::string::npos; }, 20000ms)) << log();
  pressHotKey(true);
  type("kvartalsrap");
  std::this_thread::sleep_for(200ms);
  screenshot("kivo-x11-file-row");
  key("Return");
  // The opener's shell makes the file before its echo has written the line: wait for the line.
  ASSERT_TRUE(waitFor([&] {
    std::error_code error;
    return fs::exists(opened) && fs::file_size(opened, error) > 0;
  })) << "the file's default app did not run:\n" << log();
  std::string path;
  std::getline(std::ifstream(opened), path);
  EXPECT_EQ(path, report.string());
  EXPECT_TRUE(waitFor([&] { return !panelShown(); })) << "the panel stayed after opening a file";
}

TEST_F(X11KivoTests, OnlyTheCardOfTheLargerWindowIsOnScreen) {
  // Without a compositor the clear room around the card would show black: the window is cut to
  // its drawn pixels, so the card shows and the margin is the desktop.
  pressHotKey(true);
  std::string id = windows(true);
  ASSERT_FALSE(id.empty());
  id = id.substr(0, id.find('\n'));
  std::string info;
  int windowWidth = -1, windowHeight = -1, shapeWidth = -1, shapeHeight = -1;
  auto look = [&] {
    info = tool("xwininfo", {"-shape", "-id", id});
    auto number = [&](const std::string& label) {
      auto at = info.find(label);
      return at == std::string::npos ? -1 : std::stoi(info.substr(at + label.size()));
    };
    windowWidth = number("Width: ");
    windowHeight = number("Height: ");
    const std::string label = "Window shape extents:";
    auto extents = info.find(label);
    if (extents == std::string::npos) return false;
    std::size_t used = 0;
    shapeWidth = std::stoi(info.substr(extents + label.size()), &used);
    shapeHeight = std::stoi(info.substr(extents + label.size() + used + 1));
    return std::abs(windowWidth - shapeWidth - 104) <= 2 && std::abs(windowHeight - shapeHeight - 202) <= 2;
  };
  // The card opens with a glide: the cut follows it and is looked at once it has settled.
  (void)waitFor(look);
  // The room: 52 points on the left, right and top, 150 below.
  EXPECT_NEAR(windowWidth - shapeWidth, 104, 2) << info;
  EXPECT_NEAR(windowHeight - shapeHeight, 202, 2) << info;
  screenshot("kivo-x11-idle");
}

TEST_F(X11KivoTests, TheStoredDarkAppearanceDrawsTheDarkCard) {
  // The person chose dark: Kivo starts again with it and the card on screen is the dark one.
  ::kill(kivo, SIGINT);
  ASSERT_TRUE(waitFor([&] { return reaped(); }, 10000ms));
  std::ofstream(home / ".config/dk.brenvald.kivo.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>setupDone</key><true/><key>introSeen</key><true/><key>appearance</key><string>dark</string></dict></plist>\n";
  start();
  pressHotKey(true);
  type("mark");
  std::this_thread::sleep_for(200ms);
  screenshot("kivo-x11-dark");
  std::string id = windows(true);
  id = id.substr(0, id.find('\n'));
  std::string info = tool("xwininfo", {"-id", id});
  ASSERT_NE(info.find("Absolute upper-left Y:"), std::string::npos) << "window " << id << ": " << info;
  auto number = [&](const std::string& label) { return std::stoi(info.substr(info.find(label) + label.size())); };
  int x = number("Absolute upper-left X:") + 52 + 30, y = number("Absolute upper-left Y:") + 52 + 6;
  fs::path shot = home / "shot.png";
  tool("import", {"-window", "root", shot.string()});
  std::string light = tool("convert", {shot.string(), "-format", "%[fx:int(255*p{" + std::to_string(x) + "," +
                                                                       std::to_string(y) + "}.intensity)]",
                                       "info:"});
  ASSERT_FALSE(light.empty());
  EXPECT_LT(std::stoi(light), 80) << "the card at " << x << "," << y << " is not dark";
}

// A person presses the launcher's chord from the moment Kivo is started, again while nothing
// shows: the panel answers one of the first chords Kivo holds, before the rest of the start, and
// it is the whole card, its grain over the background of the stored appearance.
TEST_F(X11KivoTests, TheChordPressedFromTheStartShowsTheGrainedCard) {
  struct Case {
    const char* appearance;
    bool dark;
  };
  for (auto c : {Case{"light", false}, Case{"dark", true}}) {
    SCOPED_TRACE(c.appearance);
    ::kill(kivo, SIGINT);
    ASSERT_TRUE(waitFor([&] { return reaped(); }, 10000ms));
    std::ofstream(home / ".config/dk.brenvald.kivo.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>setupDone</key><true/><key>introSeen</key><true/><key>appearance</key><string>"
        << c.appearance << "</string></dict></plist>\n";
    fs::remove(home / "kivo.log");
    kivo = testing::KivoOnX11::launch(home, xvfb->displayName(), std::nullopt);
    ASSERT_GT(kivo, 0);
    // Each press is given its time to show the panel before the next: a second chord taken
    // before the first is answered would close the panel again.
    int presses = 0;
    auto until = std::chrono::steady_clock::now() + 30s;
    while (!panelShown() && std::chrono::steady_clock::now() < until) {
      key("ctrl+space");
      ++presses;
      (void)waitFor([&] { return panelShown(); }, 1000ms);
    }
    ASSERT_TRUE(panelShown()) << "no chord showed the panel in " << presses << " presses:\n" << log();
    ASSERT_TRUE(waitFor([&] { return panelHasKeyboard(); })) << "the panel came without the keyboard";
    // The card has settled from its glide when the next look finds it in the same place.
    std::string id = windows(true);
    id = id.substr(0, id.find('\n'));
    std::string info;
    auto place = [&] {
      info = tool("xwininfo", {"-id", id});
      return info.find("Absolute upper-left Y:") != std::string::npos;
    };
    ASSERT_TRUE(waitFor(place)) << "window " << id << ": " << info;
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(place());
    screenshot(std::string("kivo-x11-shown-from-the-start-") + c.appearance);
    auto number = [&](const std::string& label) { return std::stoi(info.substr(info.find(label) + label.size())); };
    // A strip of the card's background beside its search field, inside the rounded corner.
    int x = number("Absolute upper-left X:") + 52 + 30, y = number("Absolute upper-left Y:") + 52 + 6;
    fs::path shot = home / "shot.png";
    tool("import", {"-window", "root", shot.string()});
    std::string strip = tool("convert", {shot.string(), "-crop", "48x6+" + std::to_string(x) + "+" + std::to_string(y),
                                         "+repage", "-colorspace", "gray", "-format",
                                         "%[fx:int(255*mean)] %[fx:int(1000*standard_deviation)]", "info:"});
    int mean = -1, spread = -1;
    ASSERT_EQ(std::sscanf(strip.c_str(), "%d %d", &mean, &spread), 2) << strip;
    if (c.dark) {
      EXPECT_LT(mean, 80) << "the card is not dark";
    } else {
      EXPECT_GT(mean, 170) << "the card is not light";
    }
    // The grain: a flat fill would give every pixel of the strip one grey.
    EXPECT_GT(spread, 0) << "the card's background has no grain";
  }
}

TEST_F(X11KivoTests, ControlCEndsKivoCleanly) {
  ::kill(kivo, SIGINT);
  ASSERT_TRUE(waitFor([&] { return reaped(); }, 10000ms));
  EXPECT_TRUE(WIFEXITED(exitStatus));
  EXPECT_EQ(WEXITSTATUS(exitStatus), 0) << log();
  EXPECT_TRUE(windows(false).empty());
}

}  // namespace
}  // namespace kivo
