/*
 * Drives the open panel with key presses and checks where it goes and what it answers. The fixture
 * shows the panel as a sheet over a temporary folder tree, and its completion handler stores the
 * response code and the chosen paths for the tests to compare. Three tests send events straight to
 * the panel's window: they pick folders from the list, type paths into the location field, filter
 * files by ending and answer from a script. The last test types through xdotool into an Xvfb
 * server, so it must run the loop and wait for the effects of its input.
 */
#include "platform/ui/OpenPanel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Folders.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/ui/tests/UITestSupport.h"
#include "platform/x11/testing/XvfbServer.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A small folder tree of the test's own: two folders (one nested), a hidden one, a text file
// and a desktop entry.
struct PanelTree {
  // The process id keeps test processes that run at once apart. Within one process each tree has
  // the same path, so a second fixture in a test wipes and rebuilds the folder of the first.
  fs::path root = fs::temp_directory_path() / ("open-panel-" + std::to_string(::getpid()));
  PanelTree() {
    // Leftovers of an earlier process with the same id would show up in the listings. A missing
    // folder is no error here.
    fs::remove_all(root);
    fs::create_directories(root / "Projekter/kivo");
    fs::create_directories(root / "arkiv");
    fs::create_directories(root / ".skjult");
    // The unnamed streams close at the end of their statements, so both files are complete before
    // a panel lists the folder.
    std::ofstream(root / "noter.txt") << "x";
    std::ofstream(root / "editor.desktop") << "[Desktop Entry]\n";
  }
  ~PanelTree() { fs::remove_all(root); }
};

// Members are destroyed in reverse order, so the panel and the window go before the tree and the
// environment. An empty response means that the handler has not run yet, which no response code
// can be mistaken for.
struct PanelFixture {
  testing::UIEnvironment env;
  PanelTree tree;
  Window window{{300, 200, 640, 480}, WindowStyle::titled};
  std::shared_ptr<OpenPanel> panel = std::make_shared<OpenPanel>();
  std::optional<int> response;
  std::vector<fs::path> chosen;

  PanelFixture() { window.makeKeyAndOrderFront(); }
  // The script is set through a static call, not on one panel, so answers left over must not reach
  // the next test.
  ~PanelFixture() { OpenPanel::clearScript(); }
  void begin() {
    panel->setDirectory(tree.root);
    // The handler captures the fixture, which must therefore outlive the sheet. It copies the urls
    // at the moment of the answer, on a cancel as well.
    ASSERT_TRUE(panel->beginSheetModal(window, [this](int code) {
      response = code;
      chosen = panel->urls();
    }));
  }
  void key(std::uint16_t code, std::string characters, std::uint64_t flags = 0) {
    ASSERT_NE(panel->window(), nullptr);
    panel->window()->sendEvent(Event::keyDown(code, std::move(characters), flags));
  }
  // Needs the panel's window, so it comes after begin().
  void arrow(std::uint16_t code, std::uint64_t flags = 0) { panel->window()->sendEvent(Event::arrow(code, flags)); }
  // Sends one key press per byte with key code 0, so the characters alone carry the text. This
  // suits ASCII; a longer UTF-8 character would be split into its bytes.
  void type(const std::string& text) {
    for (char c : text) key(0, std::string(1, c));
  }
};

TEST(OpenPanelTests, AFolderChooserWalksTheTreeByKeyboardAndChoosesSeveral) {
  PanelFixture f;
  f.panel->setCanChooseDirectories(true);
  f.panel->setCanChooseFiles(false);
  f.panel->setAllowsMultipleSelection(true);
  f.panel->setPrompt("Add");
  f.panel->setMessage("Choose folders for Kivo to index");
  f.begin();
  ASSERT_EQ(f.window.attachedSheet(), f.panel->window());
  // Files cannot be chosen and are left out; hidden entries stay hidden.
  EXPECT_EQ(f.panel->entryNames(), (std::vector<std::string>{"arkiv", "Projekter"}));
  EXPECT_EQ(f.panel->promptButton().title(), "Add");
  EXPECT_EQ(f.panel->window()->accessibilityLabel(), "Choose folders for Kivo to index");
  HeadlessDisplay::writeArtifact(*f.panel->window(), "open-panel-folders");

  // The list: Down selects, Return enters, Backspace goes back up.
  f.panel->window()->makeFirstResponder(&f.panel->list());
  // With nothing selected the first Down lands on arkiv and the second on Projekter, which Return
  // then enters.
  f.arrow(KeyCode::downArrow);
  f.arrow(KeyCode::downArrow);
  f.key(KeyCode::returnKey, "\r");
  EXPECT_EQ(f.panel->directory(), f.tree.root / "Projekter");
  EXPECT_EQ(f.panel->entryNames(), (std::vector<std::string>{"kivo"}));
  EXPECT_EQ(f.panel->locationField().stringValue(), (f.tree.root / "Projekter").string());
  f.key(KeyCode::deleteKey, "\x7f");
  EXPECT_EQ(f.panel->directory(), f.tree.root);
  // Shift extends; Control-Return chooses both, in list order.
  f.arrow(KeyCode::downArrow);
  // Going up left no row selected: the plain Down takes arkiv and this one adds Projekter.
  f.arrow(KeyCode::downArrow, ModifierFlag::shift);
  f.key(KeyCode::returnKey, "\r", ModifierFlag::control);
  ASSERT_EQ(f.response, OpenPanel::okResponse);
  EXPECT_EQ(f.chosen, (std::vector<fs::path>{f.tree.root / "arkiv", f.tree.root / "Projekter"}));
  EXPECT_EQ(f.window.attachedSheet(), nullptr);
}

TEST(OpenPanelTests, ATypedPathIsGoneToOrChosenAndEscapeCancels) {
  PanelFixture f;
  f.panel->setCanChooseDirectories(true);
  f.panel->setCanChooseFiles(false);
  f.begin();
  // The location field has the keyboard, its text selected: a typed path replaces it.
  f.type((f.tree.root / "Projekter").string());
  f.key(KeyCode::returnKey, "\r");
  EXPECT_EQ(f.panel->directory(), f.tree.root / "Projekter");
  EXPECT_FALSE(f.response) << "going to a folder chooses nothing yet";
  // Nothing selected: the prompt chooses the folder on show.
  EXPECT_TRUE(f.panel->promptButton().accessibilityPerformPress());
  EXPECT_EQ(f.response, OpenPanel::okResponse);
  EXPECT_EQ(f.chosen, (std::vector<fs::path>{f.tree.root / "Projekter"}));

  // "~" is the home folder; a path that is no folder says so and stays; Escape cancels.
  PanelFixture g;
  g.panel->setCanChooseDirectories(true);
  g.begin();
  g.panel->window()->makeFirstResponder(&g.panel->locationField());
  // Typing replaces only what is selected; otherwise the "~" would join the path already in the
  // field.
  g.panel->locationField().selectText();
  g.type("~");
  g.key(KeyCode::returnKey, "\r");
  // Both sides are resolved, so a symbolic link in the home path cannot make the same folder
  // compare unequal.
  EXPECT_EQ(fs::weakly_canonical(g.panel->directory()), fs::weakly_canonical(Folders::home()));
  g.panel->window()->makeFirstResponder(&g.panel->locationField());
  g.panel->locationField().selectText();
  g.type("/no/such/folder");
  g.key(KeyCode::returnKey, "\r");
  // The handler has not run: a path that leads nowhere leaves the sheet open, so Escape still has
  // something to cancel.
  EXPECT_FALSE(g.response);
  g.key(KeyCode::escape, "\x1b");
  EXPECT_EQ(g.response, OpenPanel::cancelResponse);
  EXPECT_TRUE(g.chosen.empty());
}

TEST(OpenPanelTests, AFileChooserOffersOnlyTheAllowedEndingsAndTestsCanScriptIt) {
  PanelFixture f;
  f.panel->setAllowedExtensions({"desktop", "app"});
  f.begin();
  // Folders stay listed so that one can walk into them, while noter.txt is left out. The order
  // mixes folders with files and ignores case: by byte value the capital P would come before both
  // lower-case names.
  EXPECT_EQ(f.panel->entryNames(), (std::vector<std::string>{"arkiv", "editor.desktop", "Projekter"}));
  // A folder cannot be chosen by a file chooser: the prompt asks for a file.
  f.panel->window()->makeFirstResponder(&f.panel->list());
  f.arrow(KeyCode::downArrow);
  f.panel->choose();
  EXPECT_FALSE(f.response);
  f.arrow(KeyCode::downArrow);
  f.panel->choose();
  EXPECT_EQ(f.chosen, (std::vector<fs::path>{f.tree.root / "editor.desktop"}));

  // Scripted: no window, the answers in order, a cancel included.
  PanelFixture g;
  OpenPanel::script({std::vector<fs::path>{"/srv/a", "/srv/b"}, std::nullopt});
  g.begin();
  EXPECT_EQ(g.window.attachedSheet(), nullptr);
  EXPECT_EQ(g.response, OpenPanel::okResponse);
  EXPECT_EQ(g.chosen, (std::vector<fs::path>{"/srv/a", "/srv/b"}));
  // Cleared so that the next check sees the second answer and not the first one again.
  g.response.reset();
  g.begin();
  EXPECT_EQ(g.response, OpenPanel::cancelResponse);
  EXPECT_TRUE(g.chosen.empty());
}

// The panel on a real X server, typed into with xdotool as a person types.
TEST(X11OpenPanelTests, APathTypedWithXdotoolIsChosen) {
  RunLoop loop;
  // The main queue now points at a local loop, so it is set back to null at the end, before the
  // loop is gone.
  setMainQueue(&loop);
  Application::resetForTesting();
  displayOptions() = DisplayOptions{};
  PanelTree tree;
  {
    auto started = testing::XvfbServer::start({});
    ASSERT_TRUE(started) << started.error();
    auto xvfb = std::move(*started);
    StartedDisplay display = startDisplay("KivoSettings", xvfb->displayName());
    ASSERT_TRUE(display.connection);
    {
      auto window = std::make_unique<Window>(Rect{200, 200, 640, 480}, WindowStyle::titled);
      window->makeKeyAndOrderFront();
      auto panel = std::make_shared<OpenPanel>();
      panel->setCanChooseDirectories(true);
      panel->setCanChooseFiles(false);
      std::optional<int> response;
      ASSERT_TRUE(panel->beginSheetModal(*window, [&](int code) { response = code; }));
      // Flushing first sends the waiting requests to the X server. The time limit turns an effect
      // that never comes into a failed check instead of a hang.
      auto wait = [&](const std::function<bool()>& done) {
        display.connection->flush();
        return loop.runUntil(done, 5000ms);
      };
      ASSERT_TRUE(wait([&] { return panel->window()->isVisible() && !panel->window()->viewsNeedDisplay(); }));
      // The sheet has the keyboard: the typed path replaces the location's text.
      auto typed = xvfb->run("xdotool", {"type", "--delay", "5", (tree.root / "arkiv").string()});
      ASSERT_TRUE(typed && typed->status.succeeded());
      // xdotool may finish before the panel has handled all its keys. A Return sent too early
      // would go to a path cut short.
      ASSERT_TRUE(wait([&] { return panel->locationField().currentEditor() &&
                                    panel->locationField().currentEditor()->string() == (tree.root / "arkiv").string(); }));
      (void)xvfb->run("xdotool", {"key", "Return"});
      ASSERT_TRUE(wait([&] { return panel->directory() == tree.root / "arkiv"; }));
      if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
        wait([&] { return !panel->window()->viewsNeedDisplay(); });
        (void)xvfb->run("import", {"-window", "root", std::string(folder) + "/x11-open-panel.png"});
      }
      (void)xvfb->run("xdotool", {"key", "ctrl+Return"});
      ASSERT_TRUE(wait([&] { return response.has_value(); }));
      EXPECT_EQ(*response, OpenPanel::okResponse);
      EXPECT_EQ(panel->urls(), (std::vector<fs::path>{tree.root / "arkiv"}));
    }
    // The window and the panel are gone by now, and the X server object still lives, so the
    // display parts can be taken down in turn.
    Application::resetForTesting();
    display.server.reset();
    display.connection.reset();
  }
  displayOptions() = DisplayOptions{};
  setMainQueue(nullptr);
}

}  // namespace
}  // namespace platform
