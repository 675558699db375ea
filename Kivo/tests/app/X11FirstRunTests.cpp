#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// Kivo started for the first time opens the settings program with what is still owed: the
// setup window before anything else, or the intro when setup is done but the intro unseen.
TEST(X11FirstRunTests, AFirstStartOpensWhatIsOwed) {
  struct Case {
    std::string stored;  // the defaults domain's keys
    std::string window;  // the settings program's window that comes
  };
  for (const Case& c : {Case{"", "Set Up Kivo"}, Case{"<key>setupDone</key><true/>", "Welcome to Kivo"}}) {
    SCOPED_TRACE(c.window);
    testing::KivoOnX11 kivo;
    auto prepared = kivo.prepare("kivo-x11-first-run");
    ASSERT_TRUE(prepared.empty()) << prepared;
    std::ofstream(kivo.home / ".config/dk.brenvald.kivo.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << c.stored
        << "</dict></plist>\n";
    kivo.useOwnBundle();
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
    bool shown = kivo.waitFor(
        [&] {
          auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^" + c.window + "$"});
          return found && !found->standardOutput.empty();
        },
        30000ms);
    kivo.screenshot("kivo-x11-first-run-" + std::string(c.stored.empty() ? "setup" : "intro"));
    EXPECT_TRUE(shown) << "no \"" << c.window << "\" window; Kivo's log:\n" << kivo.log();
    EXPECT_EQ(kivo.log().find("kunne ikke åbnes"), std::string::npos) << kivo.log();
  }
}

// The intro as a new user meets it: once setup is done, Kivo opens it.
struct IntroOnX11 {
  testing::KivoOnX11 kivo;
  std::string failure;
  explicit IntroOnX11(const std::string& name) {
    failure = kivo.prepare(name);
    if (!failure.empty()) return;
    std::ofstream(kivo.home / ".config/dk.brenvald.kivo.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>setupDone</key><true/></dict></plist>\n";
    kivo.useOwnBundle();
    failure = kivo.start();
  }
  bool hasKeyboard() {
    return kivo.waitFor(
        [&] {
          auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Welcome to Kivo$"});
          auto focus = kivo.xvfb->run("xdotool", {"getwindowfocus"});
          return found && focus && !focus->standardOutput.empty() &&
                 found->standardOutput.find(focus->standardOutput) != std::string::npos;
        },
        30000ms);
  }
  bool introShows(bool shows) {
    return kivo.waitFor(
        [&] {
          auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Welcome to Kivo$"});
          return found && found->standardOutput.empty() != shows;
        },
        30000ms);
  }
};

// The music that ships in the bundle plays from the intro's start: at the drop, when the
// launcher panel is asked for, the track stands at its own drop. That the track's loudness jumps
// there is checked in the file itself (IntroMusicTests); here, that the two meet.
TEST(X11FirstRunTests, TheIntroPlaysItsMusicWithTheDropOnThePanel) {
  IntroOnX11 intro("kivo-x11-intro-music");
  ASSERT_TRUE(intro.failure.empty()) << intro.failure;
  ASSERT_TRUE(intro.introShows(true)) << intro.kivo.log();
  const std::string line = "Panelet bedes frem ";
  ASSERT_TRUE(intro.kivo.waitFor([&] { return intro.kivo.log().find(line) != std::string::npos; }, 30000ms))
      << intro.kivo.log();
  std::string log = intro.kivo.log();
  EXPECT_EQ(log.find("Introens musik"), std::string::npos) << log;
  auto track = log.find("sporet står ved ", log.find(line));
  ASSERT_NE(track, std::string::npos) << "no track position, so no music played:\n" << log;
  double position = std::stod(log.substr(track + std::string("sporet står ved ").size()));
  // The panel is asked for 6.08 s into the intro; the track, started on the same zero, is
  // then at its drop (the player's position moves in steps of its buffers).
  EXPECT_NEAR(position, 6.08, 0.25) << log;
}

// Ctrl+W and Ctrl+Q cut the intro short as Super+W and Super+Q do: the windows go at once and
// the launcher panel is never asked for.
TEST(X11FirstRunTests, CtrlWAndCtrlQCutTheIntroShort) {
  for (const char* chord : {"ctrl+w", "ctrl+q"}) {
    SCOPED_TRACE(chord);
    IntroOnX11 intro(std::string("kivo-x11-intro-cut-") + chord[5]);
    ASSERT_TRUE(intro.failure.empty()) << intro.failure;
    ASSERT_TRUE(intro.introShows(true)) << intro.kivo.log();
    // The window manager hands the intro the keyboard a moment after it shows; the person
    // presses the chord into it.
    ASSERT_TRUE(intro.hasKeyboard()) << intro.kivo.log();
    ASSERT_TRUE(intro.kivo.key(chord));
    EXPECT_TRUE(intro.introShows(false)) << intro.kivo.log();
    intro.kivo.screenshot(std::string("kivo-x11-intro-cut-") + chord[5]);
    EXPECT_EQ(intro.kivo.log().find("Panelet bedes frem"), std::string::npos)
        << "the intro ran to its drop instead of ending:\n" << intro.kivo.log();
  }
}

}  // namespace
}  // namespace kivo
