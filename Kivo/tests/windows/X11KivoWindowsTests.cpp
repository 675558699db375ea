#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <xcb/xinput.h>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/testing/RecordingClient.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using testing::KivoOnX11;

// Where a program's window lies, as xwininfo tells it: its own area, inside the window
// manager's frame.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << " at (" << g.x << "," << g.y << ")";
}

// Kivo's built program with window management switched on in its stored settings, on an X
// server with openbox, beside other programs driven as a person would with xdotool.
class X11KivoWindowsTests : public ::testing::Test {
 protected:
  void TearDown() override {
    for (pid_t pid : programs_) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    kivo.stop();
  }

  // Prepares and starts Kivo with these settings besides window management; the engine's log
  // says when a chord arms a gesture, which a person sees as the pointer's new shape.
  void startKivo(const std::string& name, const std::string& settings) {
    ASSERT_EQ(kivo.prepare(name), "");
    kivo.storeSettings("<key>windowManagementEnabled</key><true/>" + settings);
    kivo.environment.push_back("VREL_LOG=1");
    ASSERT_EQ(kivo.start(), "");
  }

  pid_t spawn(const std::vector<std::string>& arguments) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("DISPLAY", kivo.xvfb->displayName().c_str(), 1);
      // xev tells every event on its output; nobody reads it here.
      int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
      std::vector<char*> argv;
      for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    if (pid > 0) programs_.push_back(pid);
    return pid;
  }

  std::string output(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = kivo.xvfb->run(program, arguments);
    return result && result->status.succeeded() ? result->standardOutput : std::string();
  }
  void tool(const std::vector<std::string>& arguments) {
    auto result = kivo.xvfb->run("xdotool", arguments);
    ASSERT_TRUE(result && result->status.succeeded()) << "xdotool " << arguments.front();
  }

  // The visible window of this name, once there is one.
  std::string windowNamed(const std::string& name) {
    std::string window;
    KivoOnX11::waitFor(
        [&] {
          std::istringstream found(output("xdotool", {"search", "--onlyvisible", "--name", "^" + name + "$"}));
          return static_cast<bool>(found >> window);
        },
        15s);
    return window;
  }
  std::optional<Geometry> geometry(const std::string& window) {
    std::istringstream lines(output("xwininfo", {"-id", window}));
    Geometry g;
    int found = 0;
    for (std::string line; std::getline(lines, line);) {
      auto value = [&](const std::string& label, int& into) {
        if (auto at = line.find(label); at != std::string::npos) {
          into = std::atoi(line.c_str() + at + label.size());
          ++found;
        }
      };
      value("Absolute upper-left X:", g.x);
      value("Absolute upper-left Y:", g.y);
      value("Width:", g.width);
      value("Height:", g.height);
    }
    if (found != 4) return std::nullopt;
    return g;
  }
  bool settlesAt(const std::string& window, const Geometry& expected) {
    return KivoOnX11::waitFor([&] { return geometry(window) == expected; }, 5s);
  }

  std::size_t arms(const std::string& gesture) {
    std::string log = kivo.log();
    std::string needle = "-> arm(" + gesture + ",";
    std::size_t count = 0;
    for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
    return count;
  }
  // Holds a chord down until the engine has armed its gesture. Right after Kivo's start its
  // engine may not listen yet: the person lets go and presses again.
  bool hold(const std::string& chord, const std::string& gesture) {
    return KivoOnX11::waitFor(
        [&] {
          std::size_t before = arms(gesture);
          (void)output("xdotool", {"keydown", chord});
          if (KivoOnX11::waitFor([&] { return arms(gesture) > before; }, 3s)) return true;
          (void)output("xdotool", {"keyup", chord});
          return false;
        },
        30s);
  }
  // The pointer moved as a hand moves it, in small steps.
  void travel(int dx, int dy, int steps = 10) {
    for (int i = 0; i < steps; ++i) {
      int x = dx * (i + 1) / steps - dx * i / steps, y = dy * (i + 1) / steps - dy * i / steps;
      tool({"mousemove_relative", "--", std::to_string(x), std::to_string(y)});
    }
  }

  // The desktop openbox shows, counted from 0.
  int currentDesktop() {
    std::string value = output("xprop", {"-root", "_NET_CURRENT_DESKTOP"});
    auto at = value.find("= ");
    return at == std::string::npos ? -1 : std::atoi(value.c_str() + at + 2);
  }
  // Kivo's window engine answers the workspace keys once it runs.
  bool desktopKeysAnswer() {
    return KivoOnX11::waitFor(
        [&] {
          (void)output("xdotool", {"key", "ctrl+super+Right"});
          if (!KivoOnX11::waitFor([&] { return currentDesktop() == 1; }, 2s)) return false;
          (void)output("xdotool", {"key", "ctrl+super+Left"});
          return KivoOnX11::waitFor([&] { return currentDesktop() == 0; }, 2s);
        },
        30s);
  }
  bool switcherShown() {
    return !output("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$"}).empty();
  }

  KivoOnX11 kivo;

 private:
  std::vector<pid_t> programs_;
};

// A resize after a move follows the pointer from each of the four corners, with openbox's frame
// around the window: the grabbed corner goes where the pointer goes and the opposite one stays.
// The other program is xev, whose window takes the pointer's moves for itself, as the windows of
// most toolkits do.
TEST_F(X11KivoWindowsTests, TheResizeChordFollowsThePointerFromEveryCornerAfterAMove) {
  startKivo("kivo-window-resize", "");
  ASSERT_GT(spawn({"xev", "-geometry", "300x300+400+300", "-name", "resizable"}), 0);
  std::string window = windowNamed("resizable");
  ASSERT_FALSE(window.empty()) << "xev showed no window";
  auto start = geometry(window);
  ASSERT_TRUE(start);

  tool({"mousemove", std::to_string(start->x + 150), std::to_string(start->y + 150)});
  ASSERT_TRUE(hold("super+ctrl", "move")) << kivo.log();
  travel(60, 40);
  tool({"keyup", "super+ctrl"});
  Geometry moved{start->x + 60, start->y + 40, start->width, start->height};
  ASSERT_TRUE(settlesAt(window, moved)) << "the move left the window at " << *geometry(window);

  struct Corner {
    const char* name;
    bool right, bottom;
    int inside;  // how far inside the corner the pointer starts, both ways
  };
  Geometry now = moved;
  for (Corner corner : {Corner{"bottom right", true, true, 10}, Corner{"top left", false, false, 20},
                        Corner{"top right", true, false, 5}, Corner{"bottom left", false, true, 15}}) {
    SCOPED_TRACE(corner.name);
    // Inside the corner, then outwards by (40, 30).
    int px = corner.right ? now.x + now.width - corner.inside : now.x + corner.inside;
    int py = corner.bottom ? now.y + now.height - corner.inside : now.y + corner.inside;
    int dx = corner.right ? 40 : -40, dy = corner.bottom ? 30 : -30;
    tool({"mousemove", std::to_string(px), std::to_string(py)});
    ASSERT_TRUE(hold("super+shift", "resize"));
    travel(dx, dy);
    tool({"keyup", "super+shift"});
    Geometry expected{corner.right ? now.x : now.x + dx, corner.bottom ? now.y : now.y + dy, now.width + 40,
                      now.height + 30};
    EXPECT_TRUE(settlesAt(window, expected))
        << "expected " << expected << " after the pointer's (" << dx << "," << dy << "), the window is "
        << *geometry(window);
    now = *geometry(window);
  }
  kivo.screenshot("kivo-windows-resized");
}

// While the switcher holds the keyboard its keys still reach it and Kivo's other taps: Escape
// ends a session with the chord still held, letting go of the chord ends the next one, and a
// snippet typed after each session expands (Kivo knows Super is up again).
TEST_F(X11KivoWindowsTests, TheSwitcherHearsItsKeysAndSnippetsExpandAfterEachSession) {
  startKivo("kivo-switcher-keys",
            "<key>windowSwitcherEnabled</key><true/>"
            "<key>snippetsEnabled</key><true/><key>snippetExpansion</key><true/>"
            "<key>snippets</key><array><dict><key>name</key><string>Signature</string>"
            "<key>trigger</key><string>sig</string><key>text</key><string>Hilsen</string></dict></array>");
  auto client = platform::testing::RecordingClient::start(kivo.xvfb->displayName());
  ASSERT_TRUE(client) << client.error();
  auto& front = **client;
  ASSERT_TRUE(kivo.type("a ;sig"));
  ASSERT_TRUE(front.waitForText("a Hilsen", 8000ms)) << "before any session: \"" << front.text() << "\"";

  struct Session {
    const char* name;
    bool byEscape;
    std::string after;
  };
  std::string shown = "a Hilsen";
  for (const Session& session : {Session{"ended by Escape", true, " b ;sig"}, Session{"ended by letting go", false, " c ;sig"}}) {
    SCOPED_TRACE(session.name);
    tool({"keydown", "super"});
    tool({"key", "grave"});
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return switcherShown(); }, 10s)) << "no switcher\n" << kivo.log();
    if (session.byEscape) {
      tool({"key", "Escape"});
      EXPECT_TRUE(KivoOnX11::waitFor([&] { return !switcherShown(); }, 5s)) << "Escape did not end the session";
      tool({"keyup", "super"});
    } else {
      tool({"keyup", "super"});
      EXPECT_TRUE(KivoOnX11::waitFor([&] { return !switcherShown(); }, 5s)) << "letting go did not end the session";
    }
    ASSERT_TRUE(front.focus());
    ASSERT_TRUE(kivo.type(session.after));
    shown += session.after.substr(0, session.after.find(';')) + "Hilsen";
    EXPECT_TRUE(front.waitForText(shown, 8000ms)) << "after the session: \"" << front.text() << "\"";
    shown = front.text();
  }
  EXPECT_EQ(kivo.log().find("tilstandstasterne gik tabt"), std::string::npos)
      << "the release of the chord was found only by the watch";
}

// Kivo pastes a snippet with the chord Control-V, the keys of another program's paste. The
// person chose that chord for the switcher: pressed by them (through xdotool, as an on-screen
// keyboard would) it opens the switcher, posted by Kivo it passes on to the program and pastes.
TEST_F(X11KivoWindowsTests, KivosOwnPasteChordOpensNoSwitcherWhereThePersonsDoes) {
  startKivo("kivo-own-chord",
            "<key>windowSwitcherEnabled</key><true/>"
            "<key>windowSwitcherKeyCode</key><integer>9</integer>"
            "<key>windowSwitcherModifiers</key><integer>4096</integer>"
            "<key>snippetsEnabled</key><true/><key>snippetExpansion</key><true/>"
            "<key>snippets</key><array><dict><key>name</key><string>Signature</string>"
            "<key>trigger</key><string>sig</string><key>text</key><string>Hilsen</string></dict></array>");
  auto client = platform::testing::RecordingClient::start(kivo.xvfb->displayName());
  ASSERT_TRUE(client) << client.error();
  auto& front = **client;
  // The person's chord, until the switcher listens (right after the start it may not yet).
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        tool({"keydown", "ctrl"});
        tool({"key", "v"});
        bool shown = KivoOnX11::waitFor([&] { return switcherShown(); }, 3s);
        tool({"keyup", "ctrl"});
        return shown;
      },
      30s))
      << "the person's Control-V opened no switcher\n"
      << kivo.log();
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return !switcherShown(); }, 5s)) << "letting go did not end the session";
  ASSERT_TRUE(front.focus());
  front.clear();

  // Kivo's own: the paste reaches the program, and no session began.
  ASSERT_TRUE(kivo.type("a ;sig"));
  EXPECT_TRUE(front.waitForText("a Hilsen", 8000ms)) << "\"" << front.text() << "\"\n" << kivo.log();
  const auto& events = front.events();
  EXPECT_NE(std::find(events.begin(), events.end(), "paste:Hilsen"), events.end());
  EXPECT_FALSE(switcherShown());
}

// The keys that jump to a desktop are the desktop's or Control-Super with a digit: Alt with a
// digit stays with the program in front (which picks its tabs with it).
TEST_F(X11KivoWindowsTests, AltDigitsStayWithTheProgramAndControlSuperDigitsJumpToTheDesktop) {
  startKivo("kivo-desktop-keys", "");
  auto client = platform::testing::RecordingClient::start(kivo.xvfb->displayName());
  ASSERT_TRUE(client) << client.error();
  auto& front = **client;
  ASSERT_TRUE(desktopKeysAnswer()) << kivo.log();
  ASSERT_TRUE(front.focus());
  front.clear();

  tool({"key", "alt+3"});
  EXPECT_TRUE(front.waitUntil([&] { return !front.events().empty(); }, 5000ms)) << "Alt+3 never reached the program";
  EXPECT_EQ(front.events(), std::vector<std::string>{"chord:alt+3"});
  EXPECT_EQ(currentDesktop(), 0);

  tool({"key", "ctrl+super+3"});
  EXPECT_TRUE(KivoOnX11::waitFor([&] { return currentDesktop() == 2; }, 5s)) << "on desktop " << currentDesktop();
}

// A desktop chord the person chose stays theirs: with Alt stored, Alt with a digit jumps.
TEST_F(X11KivoWindowsTests, ADesktopChordThePersonChoseStaysTheirs) {
  startKivo("kivo-desktop-chord", "<key>windowManagementDesktopKeys</key><integer>4</integer>");
  ASSERT_TRUE(desktopKeysAnswer()) << kivo.log();
  tool({"key", "alt+3"});
  EXPECT_TRUE(KivoOnX11::waitFor([&] { return currentDesktop() == 2; }, 5s)) << "on desktop " << currentDesktop();
}

// Whether another program may take the touchpad's swipes for itself: a passive swipe grab on the
// root is refused while Kivo holds one. A grab that succeeds is let go again.
bool anotherProgramCanGrabSwipes(const std::string& display) {
  auto other = platform::X11Connection::open(display);
  if (!other) return false;
  auto& x = **other;
  auto version = x.reply(xcb_input_xi_query_version(x.xcb(), 2, 4), xcb_input_xi_query_version_reply);
  if (!version) return false;
  const std::uint32_t swipes[2] = {(1u << 30) | (1u << 31), 1u << 0};
  std::uint32_t anyModifier = XCB_INPUT_MODIFIER_MASK_ANY;
  auto reply = x.reply(xcb_input_xi_passive_grab_device(x.xcb(), XCB_CURRENT_TIME, x.root(), XCB_NONE, 0,
                                                        XCB_INPUT_DEVICE_ALL_MASTER, 1, 2,
                                                        XCB_INPUT_GRAB_TYPE_GESTURE_SWIPE_BEGIN,
                                                        XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0,
                                                        swipes, &anyModifier),
                       xcb_input_xi_passive_grab_device_reply);
  bool granted = reply && xcb_input_xi_passive_grab_device_modifiers_length(reply->get()) == 0;
  if (granted) {
    xcb_input_xi_passive_ungrab_device(x.xcb(), x.root(), 0, XCB_INPUT_DEVICE_ALL_MASTER, 1,
                                       XCB_INPUT_GRAB_TYPE_GESTURE_SWIPE_BEGIN, &anyModifier);
    x.flush();
  }
  return granted;
}

// With instant switching off, the swipes of three fingers and more stay the programs' (and the
// desktop's): throwing takes a swipe only while its chord is held.
TEST_F(X11KivoWindowsTests, TouchpadSwipesStayWithTheProgramsWhileNoFeatureWantsThem) {
  startKivo("kivo-swipes", "<key>windowManagementSpaces</key><false/>");
  // The engine runs: the resize chord arms.
  ASSERT_TRUE(hold("super+shift", "resize")) << kivo.log();
  tool({"keyup", "super+shift"});
  EXPECT_TRUE(anotherProgramCanGrabSwipes(kivo.xvfb->displayName()));
}

// With instant switching on, Kivo takes the swipes (sideways ones switch desktops).
TEST_F(X11KivoWindowsTests, InstantSwitchingTakesTheTouchpadsSwipes) {
  startKivo("kivo-swipes-on", "");
  EXPECT_TRUE(KivoOnX11::waitFor([&] { return !anotherProgramCanGrabSwipes(kivo.xvfb->displayName()); }, 20s));
}

}  // namespace
}  // namespace kivo
