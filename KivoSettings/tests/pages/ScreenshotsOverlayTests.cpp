/*
 * Opens the screenshots page in a simulated window and checks what it shows and what it sends. A
 * lambda plays Kivo over one mutable reply: a test edits that reply, opens the page, works its
 * controls by key or click, then reads the controls and the requests sent. Settings the page sends
 * are written back into the reply, so the answer to a change agrees with it. Some checks hand
 * states straight to the page with apply, which leaves the reply and the sent requests untouched.
 */
#include "KivoSettings/pages/ScreenshotsOverlay.h"

#include <gtest/gtest.h>

#include "platform/foundation/Folders.h"

#include "KivoSettings/tests/pages/PageTestSupport.h"
#include "platform/system/SimulatedPreferenceSuites.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using Destination = ScreenshotsSettings::Destination;

// Kivo copying screenshots, over the system's preferences of the simulation (where a page
// that wrote the Mac's screenshot preference would leave it).
struct ScreenshotsFixture : testing::PageWindowFixture {
  SettingsReply status;
  // While false, every message goes unanswered and a sent destination is not stored either.
  bool answers = true;
  // The platform takes ownership through the unique_ptr; the reference stays behind so that a test
  // can look into the same suites the page would write to.
  platform::SimulatedPreferenceSuites& suites = platform::SystemPlatform::install<platform::PreferenceSuites>(
      std::make_unique<platform::SimulatedPreferenceSuites>());

  ScreenshotsFixture() {
    status.isEnabled = true;
    // History chosen while Kivo's history is off is the pair that brings the warning; a test that
    // needs another start changes the reply before it opens the page.
    status.screenshots = ScreenshotsSettings{Destination::history};
    status.clipboardHistoryEnabled = false;
    // The lambda holds this and reads the members at each call, so edits made after construction
    // count, and the fixture must stay where it was built.
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      // Stored before the return, so the reply to a change already carries the new destination.
      if (message == Message::setScreenshotsSettings) status.screenshots = request.screenshots;
      return status;
    });
  }
  platform::UserDefaults& capture() { return *suites.open(Screenshots::captureDomain); }
  ScreenshotsOverlay* page() { return open<ScreenshotsOverlay>(KivoModule::screenshots); }
  std::vector<Destination> sent() const {
    std::vector<Destination> out;
    // Relies on each of these requests carrying settings, since the optional is read without a
    // check.
    for (const auto& request : requestsOf(Message::setScreenshotsSettings)) out.push_back(request.screenshots->destination);
    return out;
  }
};

TEST(ScreenshotsOverlayTests, TheReplyDecidesTheDestinationAndTheWarning) {
  struct Case {
    const char* what;
    std::optional<ScreenshotsSettings> settings;
    std::optional<bool> historyOn;
    bool popUpEnabled;
    const char* title;
    bool warns;
  };
  {
  // The block ends this fixture before the next one is built, so no two of them are alive at once
  // in this test.
  ScreenshotsFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::screenshots));
  EXPECT_EQ(page->popUp().itemTitles(), (std::vector<std::string>{"Clipboard", "Clipboard history only"}));
  // The warning needs both the history as destination and a history known to be off: false warns,
  // true and nullopt do not. All cases run on one open page, so each must also undo what the case
  // before it left.
  for (const auto& c : std::vector<Case>{
           {"history while the history is off", ScreenshotsSettings{Destination::history}, false, true,
            "Clipboard history only", true},
           {"history while the history is on", ScreenshotsSettings{Destination::history}, true, true,
            "Clipboard history only", false},
           {"history, the history unknown", ScreenshotsSettings{Destination::history}, std::nullopt, true,
            "Clipboard history only", false},
           {"the clipboard while the history is off", ScreenshotsSettings{Destination::clipboard}, false, true, "Clipboard",
            false},
           {"no settings: the default, disabled", std::nullopt, false, false, "Clipboard", false},
       }) {
    page->apply(c.settings, c.historyOn);
    f.window->layoutIfNeeded();
    EXPECT_EQ(page->popUp().isEnabled(), c.popUpEnabled) << c.what;
    EXPECT_EQ(page->popUp().titleOfSelectedItem(), c.title) << c.what;
    EXPECT_EQ(page->historyRow().isHidden(), !c.warns) << c.what;
    EXPECT_EQ(page->explanation().text(),
              ScreenshotsOverlay::explanationOf(c.settings ? c.settings->destination : Destination::clipboard))
        << c.what;
  }
  EXPECT_EQ(page->historyBadge().contentTintColor(), platform::DynamicColor::systemRed());
  EXPECT_EQ(page->historyBadge().accessibilityLabel(), "Clipboard history is off");
  // The table ends on the disabled default, so the warning state is put back for the picture.
  page->apply(ScreenshotsSettings{Destination::history}, false);
  f.render("page-screenshots-warning");
  }

  // Kivo not answering at the opening: the default, the pop-up disabled, no warning.
  {
  ScreenshotsFixture silent;
  silent.answers = false;
  auto* unanswered = silent.page();
  ASSERT_NE(unanswered, nullptr);
  EXPECT_TRUE(silent.shows(KivoModule::screenshots));
  EXPECT_FALSE(unanswered->popUp().isEnabled());
  EXPECT_EQ(unanswered->popUp().titleOfSelectedItem(), "Clipboard");
  EXPECT_TRUE(unanswered->historyRow().isHidden());
  silent.render("page-screenshots-unanswered");
  }

  // Off: the page does not open.
  ScreenshotsFixture off;
  // Set before the opening, whose reply then carries the feature as off; the returned pointer is
  // of no use here.
  off.status.isEnabled = false;
  off.page();
  EXPECT_FALSE(off.shows(KivoModule::screenshots));
}

TEST(ScreenshotsOverlayTests, PickingADestinationSendsItOnceAndTheKeyboardReachesEverything) {
  ScreenshotsFixture f;
  // Starting on the first item gives the down arrow a second one to move to.
  f.status.screenshots = ScreenshotsSettings{Destination::clipboard};
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  for (const char* identifier : {"kivo.screenshotsOverlay.destination", "kivo.screenshotsOverlay.done"}) {
    EXPECT_TRUE(f.tabTo(identifier)) << identifier;
  }
  ASSERT_TRUE(f.tabTo("kivo.screenshotsOverlay.destination"));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  EXPECT_EQ(f.sent(), (std::vector<Destination>{Destination::history}));
  EXPECT_EQ(page->explanation().text(), ScreenshotsOverlay::explanationOf(Destination::history));
  // The fixture's reply has the history off, so moving to it brings the warning without another
  // step.
  EXPECT_FALSE(page->historyRow().isHidden()) << "Kivo's history is off";
  page->popUp().choose(1);
  EXPECT_EQ(f.sent().size(), 1u) << "the item already chosen sends nothing";

  // A later reply with the feature off closes the page.
  f.status.isEnabled = false;
  // Picking item 0 is a real change from item 1, so a request goes out and its reply brings the
  // news that the feature is off.
  page->popUp().choose(0);
  f.env.advance(1);
  EXPECT_FALSE(f.shows(KivoModule::screenshots));
}

TEST(ScreenshotsOverlayTests, NoFloatingThumbnailIsOfferedAndRestoreDefaultsConcernsTheDestination) {
  ScreenshotsFixture f;
  f.status.screenshots = ScreenshotsSettings{Destination::clipboard};
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // The desktop's screenshot tools save at once: no switch for a thumbnail that holds them back,
  // and nothing written to the Mac's screenshot preference.
  EXPECT_EQ(f.element("kivo.screenshotsOverlay.thumbnail"), nullptr);
  EXPECT_FALSE(f.tabTo("kivo.screenshotsOverlay.thumbnail"));
  EXPECT_FALSE(page->restoreButton().isEnabled()) << "at the defaults";

  // Applied directly, so nothing has been sent yet and the one request counted below can only come
  // from the restore button.
  page->apply(ScreenshotsSettings{Destination::history}, true);
  EXPECT_TRUE(page->restoreButton().isEnabled());
  f.render("page-screenshots-history");
  page->restoreButton().performClick();
  EXPECT_EQ(page->popUp().titleOfSelectedItem(), "Clipboard");
  EXPECT_EQ(f.sent(), (std::vector<Destination>{Destination::clipboard}));
  EXPECT_FALSE(page->restoreButton().isEnabled());
  // The button is disabled by now, and a click made from code must respect that too.
  page->restoreButton().performClick();
  EXPECT_EQ(f.sent().size(), 1u) << "at the defaults it sends nothing";
  EXPECT_FALSE(f.capture().hasObject(Screenshots::thumbnailKey));
}

// The page names the folder it follows, the home folder as "~".
TEST(ScreenshotsOverlayTests, TheFolderFollowedIsNamed) {
  struct Case {
    const char* folder;
    const char* home;
    const char* text;
  };
  // The home folder is shortened only as whole path components: /home/ana2 begins with the same
  // letters as /home/ana but stays as it is. A home of "/" shortens nothing, though every absolute
  // path begins with it.
  for (Case c : {Case{"/home/ana/Pictures/Screenshots", "/home/ana", "New screenshots in ~/Pictures/Screenshots are copied."},
                 Case{"/home/ana2/Shots", "/home/ana", "New screenshots in /home/ana2/Shots are copied."},
                 Case{"/srv/shots", "/", "New screenshots in /srv/shots are copied."}}) {
    EXPECT_EQ(ScreenshotsOverlay::folderText(c.folder, c.home), c.text);
  }
  ScreenshotsFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // Both sides follow the machine's own folders, so the check holds wherever the test runs.
  EXPECT_EQ(page->folderNote().text(),
            ScreenshotsOverlay::folderText(ScreenshotsOverlay::followedFolder(), platform::Folders::home().string()));
}

}  // namespace
}  // namespace kivo
