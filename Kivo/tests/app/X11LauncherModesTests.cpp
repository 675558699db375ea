#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"
#include "Kivo/tests/support/StoredClips.h"
#include "platform/x11/testing/RecordingClient.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Kivo's built program on an X server and window manager of the test's own, with the clipboard
// history and emoji search switched on in its stored settings. The person works in another
// program (the recording client), calls the panel up with its shortcuts, and chooses there; what
// the other program receives is the test's answer.
class X11LauncherModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-modes");
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings("<key>clipboardHistoryEnabled</key><true/><key>emojiEnabled</key><true/>");
    const fs::path& home = kivo.home;
    // A file of a type of the fixture's own, and two apps that open it and note the path.
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "Arkiv");
    fs::create_directories(home / "Udkast");
    report = home / "Documents/kvartalsrapport.kivorapport";
    std::ofstream(report) << "tal\n";
    std::ofstream(home / "Arkiv/kvartalsrapport.kivorapport") << "ældre tal\n";
    for (auto [id, name] : {std::pair{"opener", "Rapportlæser"}, std::pair{"editor", "Tekstværktøj"}}) {
      std::ofstream(home / ".local/share/applications" / (std::string(id) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=" << name
          << "\nMimeType=application/x-kivo-rapport;\nExec=sh -c 'echo \"$1\" > " << (home / id).string()
          << "' sh %f\n";
    }
    std::ofstream(home / ".config/mimeapps.list")
        << "[Default Applications]\napplication/x-kivo-rapport=opener.desktop\n"
           "[Added Associations]\napplication/x-kivo-rapport=opener.desktop;editor.desktop;\n";
    fs::create_directories(home / ".local/share/mime/packages");
    std::ofstream(home / ".local/share/mime/packages/kivo-rapport.xml")
        << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
           "<mime-type type=\"application/x-kivo-rapport\"><comment>Rapport</comment>"
           "<glob pattern=\"*.kivorapport\"/></mime-type></mime-info>\n";
    ASSERT_EQ(std::system(("update-mime-database " + (home / ".local/share/mime").string() + " >/dev/null 2>&1").c_str()), 0);
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
    auto client = platform::testing::RecordingClient::start(kivo.xvfb->displayName());
    ASSERT_TRUE(client) << client.error();
    recorder = std::move(*client);
  }

  void TearDown() override {
    recorder.reset();
    kivo.stop();
  }

  std::string log() const { return kivo.log(); }
  void type(const std::string& text) { ASSERT_TRUE(kivo.type(text)); }
  void key(const std::string& chord) { ASSERT_TRUE(kivo.key(chord)); }
  bool panelShown() { return kivo.panelShown(); }
  static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return testing::KivoOnX11::waitFor(condition, timeout);
  }
  // The launcher with the report's row selected, its actions open and filtered to one action.
  void reportAction(const std::string& action) {
    ASSERT_TRUE(waitFor([&] { return log().find("Filindeks bygget") != std::string::npos; }, 10000ms)) << log();
    ASSERT_TRUE(kivo.showPanel()) << log();
    type("kvartalsrapport");
    std::this_thread::sleep_for(300ms);
    key("ctrl+k");
    std::this_thread::sleep_for(300ms);
    type(action);
    std::this_thread::sleep_for(200ms);
    key("Return");
    std::this_thread::sleep_for(500ms);
  }

  testing::KivoOnX11 kivo;
  std::unique_ptr<platform::testing::RecordingClient> recorder;
  fs::path report;
};

TEST_F(X11LauncherModesTest, AClipCopiedWithXclipIsListedAndPastedIntoTheOtherProgram) {
  auto unchanged = testing::storeChanged(kivo.home);
  auto copied = kivo.xvfb->run("sh", {"-c", "printf 'Hej fra xclip' | xclip -selection clipboard -i >/dev/null 2>&1"});
  ASSERT_TRUE(copied && copied->status.succeeded());
  // The history's watcher looks four times a second; it has the copy once its store changed.
  ASSERT_TRUE(waitFor([&] { return testing::storeChanged(kivo.home) != unchanged; }, 20000ms))
      << "the copy was not stored:\n" << log();
  key("ctrl+super+v");
  ASSERT_TRUE(waitFor([&] { return log().find("Panelet fremme med udklipshistorikken") != std::string::npos; }, 8000ms))
      << "clipboard mode did not come:\n" << log();
  // Return once the panel holds the keyboard.
  ASSERT_TRUE(waitFor([&] { return kivo.panelHasKeyboard(); }, 10000ms)) << log();
  key("Return");
  ASSERT_TRUE(recorder->waitUntil(
      [&] {
        const auto& events = recorder->events();
        return std::find(events.begin(), events.end(), "paste:Hej fra xclip") != events.end();
      },
      8000ms))
      << "the other program shows \"" << recorder->text() << "\"\nKivo's log:\n" << log();
  EXPECT_EQ(recorder->text(), "Hej fra xclip");
}

TEST_F(X11LauncherModesTest, AnEmojiChosenInTheGridIsInsertedIntoTheOtherProgram) {
  ASSERT_TRUE(kivo.showPanel()) << log();
  type(":+1");
  // The catalog loads on the first emoji query; the grid's first cell is the best match, one
  // step right and back again leaves it selected.
  std::this_thread::sleep_for(1500ms);
  key("Right");
  key("Left");
  key("Return");
  ASSERT_TRUE(recorder->waitUntil(
      [&] {
        const auto& events = recorder->events();
        return std::find(events.begin(), events.end(), "paste:\U0001F44D") != events.end();
      },
      8000ms))
      << "the other program shows \"" << recorder->text() << "\"\nKivo's log:\n" << log();
  EXPECT_EQ(recorder->text(), "\U0001F44D");
}

// The emoji reaches the other program through a lent clipboard, which stays out of the history;
// the emoji is kept there as text Kivo inserted, and the copy before it is on the clipboard again.
TEST_F(X11LauncherModesTest, AnInsertedEmojiIsKeptAsKivosTextAndTheCopyBeforeItComesBack) {
  auto clipboardText = [&] {
    auto result = kivo.xvfb->run("xclip", {"-o", "-selection", "clipboard"});
    return result && result->status.succeeded() ? result->standardOutput : "";
  };
  auto copiedAndStored = [&](const std::string& text) {
    auto unchanged = testing::storeChanged(kivo.home);
    auto copied = kivo.xvfb->run("sh", {"-c", "printf '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1"});
    return copied && copied->status.succeeded() &&
           waitFor([&] { return testing::storeChanged(kivo.home) != unchanged; }, 10000ms);
  };
  ASSERT_TRUE(copiedAndStored("Kopi foer emojien")) << log();
  key("ctrl+space");
  ASSERT_TRUE(waitFor([&] { return kivo.panelHasKeyboard(); }, 10000ms)) << log();
  type(":heart");
  std::this_thread::sleep_for(1500ms);
  key("Right");
  key("Left");
  key("Return");
  ASSERT_TRUE(recorder->waitUntil(
      [&] {
        const auto& events = recorder->events();
        return std::any_of(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("paste:"); });
      },
      8000ms))
      << "the other program shows \"" << recorder->text() << "\"\nKivo's log:\n" << log();
  const std::string inserted = recorder->text();
  ASSERT_FALSE(inserted.empty());
  // The clipboard holds the copy again once the other program has read the emoji.
  EXPECT_TRUE(waitFor([&] { return clipboardText() == "Kopi foer emojien"; }, 5000ms)) << clipboardText();
  // A later copy is kept after the emoji; the copy put back is no new clip.
  ASSERT_TRUE(copiedAndStored("Kopi efter emojien")) << log();
  ::kill(kivo.pid(), SIGINT);
  ASSERT_TRUE(kivo.waitForExit(20000ms)) << log();
  EXPECT_EQ(testing::storedClipTexts(kivo.home),
            (std::vector<std::string>{"Kopi efter emojien", inserted, "Kopi foer emojien"}))
      << "inserted: " << inserted;
}

TEST_F(X11LauncherModesTest, TheActionPanelOpensTheFileWithANamedApp) {
  reportAction("open with");
  type("tekst");
  std::this_thread::sleep_for(200ms);
  kivo.screenshot("kivo-x11-open-with");
  key("Return");
  // The shell makes the file before it writes the line: the line is what counts.
  ASSERT_TRUE(waitFor([&] { return kivo.read(kivo.home / "editor") == report.string() + "\n"; }, 8000ms))
      << "the named app did not get the file: \"" << kivo.read(kivo.home / "editor") << "\"\n" << log();
  EXPECT_FALSE(fs::exists(kivo.home / "opener")) << "the default app stayed out of it";
}

TEST_F(X11LauncherModesTest, AFileIsMovedIntoAFolderPickedInThePanelAndNothingIsOverwritten) {
  reportAction("move to");
  // The folder holding a file of that name refuses; the older file stays as it was.
  type("Arkiv");
  std::this_thread::sleep_for(500ms);
  key("Return");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(panelShown()) << "a refusal keeps the panel";
  EXPECT_EQ(kivo.read(kivo.home / "Arkiv/kvartalsrapport.kivorapport"), "ældre tal\n");
  EXPECT_TRUE(fs::exists(report));
  // Another folder takes it.
  for (int i = 0; i < 5; ++i) key("BackSpace");
  type("Udkast");
  std::this_thread::sleep_for(500ms);
  key("Return");
  ASSERT_TRUE(waitFor([&] { return fs::exists(kivo.home / "Udkast/kvartalsrapport.kivorapport"); }, 8000ms))
      << "the file did not move:\n" << log();
  EXPECT_FALSE(fs::exists(report));
  EXPECT_EQ(kivo.read(kivo.home / "Udkast/kvartalsrapport.kivorapport"), "tal\n");
  EXPECT_EQ(kivo.read(kivo.home / "Arkiv/kvartalsrapport.kivorapport"), "ældre tal\n");
}

}  // namespace
}  // namespace kivo
