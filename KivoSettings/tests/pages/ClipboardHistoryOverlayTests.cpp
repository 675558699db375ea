/*
 * Checks the clipboard history page from the reply that fills it to the requests its controls
 * send. The fixture installs made-up apps in the simulated workspace and answers requests from one
 * stored status, so an edit goes out as complete settings and comes back as the page's new
 * content. Rows depend on both sides: an ignored app gets one only if the workspace knows it. Some
 * tests also use the real file system, for desktop entries picked in the open panel and for a key
 * file under the data folder, and they put back what they change.
 */
#include "KivoSettings/pages/ClipboardHistoryOverlay.h"

#include <gtest/gtest.h>

#include "KivoSettings/tests/pages/PageTestSupport.h"
#include "KivoSettings/tests/pages/SheetAnswers.h"
#include "core/clipboard/ClipboardHistory.h"
#include "core/clipboard/ClipboardKeyItem.h"
#include "platform/security/Keychain.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

// Kivo with clipboard history on, over a desktop where two password managers and `extra` apps
// are installed.
struct ClipboardFixture : testing::PageWindowFixture {
  SettingsReply status;
  bool answers = true;

  // `extra` adds that many installed and ignored apps with long paths, to overfill the list.
  explicit ClipboardFixture(int extra = 0) {
    // The cast to a reference throws if the platform's workspace is not the simulated one, so
    // these tests cannot run against a real desktop.
    auto& workspace = dynamic_cast<platform::SimulatedWorkspace&>(platform::SystemPlatform::get<platform::Workspace>());
    workspace.addApplication({"com.bitwarden.desktop", "/Applications/Bitwarden.app", "Bitwarden"});
    workspace.addApplication({"com.1password.1password", "/Applications/1Password.app", "1Password"});
    // Two of the default ignored apps, by this desktop's ids.
    workspace.addApplication({"1password.desktop", "/usr/share/applications/1password.desktop", "1Password"});
    workspace.addApplication({"bitwarden.desktop", "/usr/share/applications/bitwarden.desktop", "Bitwarden"});
    // The middle identifier is deliberately not installed. It stays in the settings but must get
    // no row.
    std::vector<std::string> ignored = {"com.1password.1password", "not.installed.app", "com.bitwarden.desktop"};
    for (int i = 0; i < extra; ++i) {
      std::string id = "org.example.app" + std::to_string(i);
      workspace.addApplication({id, "/Applications/A very long application name number " + std::to_string(i) +
                                        " that goes on and on.app", "App"});
      ignored.push_back(id);
    }
    status.clipboardHistoryEnabled = true;
    // Just images are given a lifetime; the other groups use their default, which the page shows
    // as "1 month" for text.
    status.clipboardHistory = ClipboardHistorySettings({{ClipGroup::images, ClipLifetime::week}}, ignored, "clip");
    status.clipboardHistoryShortcut = Shortcut{9, Shortcut::command | Shortcut::shift};
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      if (message == Message::setClipboardHistorySettings) status.clipboardHistory = request.clipboardHistory;
      return status;
    });
  }
  ClipboardHistoryOverlay* page() { return open<ClipboardHistoryOverlay>(KivoModule::clipboardHistory); }
  // Answers the sheet on show with its button of that title.
  void answerSheet(const std::string& title) { ASSERT_TRUE(testing::answerSheet(*window, title)) << title; }
  // Gathers the saves since the fixture was made, so the counts in a test add up from step to
  // step.
  std::vector<ClipboardHistorySettings> sentSettings() const {
    std::vector<ClipboardHistorySettings> out;
    for (const auto& request : requestsOf(Message::setClipboardHistorySettings)) out.push_back(*request.clipboardHistory);
    return out;
  }
};

TEST(ClipboardHistoryOverlayTests, KivosSettingsShowAndInstalledIgnoredAppsGetRows) {
  ClipboardFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::clipboardHistory));
  EXPECT_TRUE(page->isLive());
  EXPECT_EQ(page->shownApps(), (std::vector<std::string>{"com.1password.1password", "com.bitwarden.desktop"}))
      << "an identifier without an installed app keeps no row";
  EXPECT_EQ(page->lifetimePopUp(ClipGroup::text).titleOfSelectedItem(), "1 month");
  EXPECT_EQ(page->lifetimePopUp(ClipGroup::images).titleOfSelectedItem(), "1 week");
  EXPECT_EQ(page->aliasField().stringValue(), "clip");
  EXPECT_EQ(page->shortcutNote().stringValue(), ClipboardHistoryOverlay::explanation);
  EXPECT_TRUE(page->emptyLabel().isHidden());
  EXPECT_TRUE(page->restoreButton().isEnabled());
  EXPECT_EQ(page->lifetimePopUp(ClipGroup::images).itemTitles(),
            (std::vector<std::string>{"1 day", "1 week", "1 month", "3 months"}));
  f.render("clipboard-history-page-typical");

  // Off: everything shows, nothing can be used.
  f.status.clipboardHistoryEnabled = false;
  f.status.clipboardHistoryShortcutIsShadowed = true;
  // Applied directly, without a request, so the page stays open and its disabled state can be
  // looked at.
  page->apply(f.status, false);
  EXPECT_FALSE(page->isLive());
  // A mix of a pop-up, a text field and buttons, one of them inside a row, since rows are built
  // apart from the fixed controls.
  for (platform::Control* control : std::initializer_list<platform::Control*>{
           &page->lifetimePopUp(ClipGroup::files), &page->aliasField(), &page->addButton(), &page->restoreButton(),
           &page->clearButton(), page->removeButton("com.bitwarden.desktop")}) {
    EXPECT_FALSE(control->isEnabled()) << control->identifier();
  }
  EXPECT_FALSE(page->recorder().isEnabled());
  EXPECT_EQ(page->shortcutNote().stringValue(), "Kivo\u2019s launcher is using this shortcut. Choose another.");
  EXPECT_EQ(page->shortcutNote().textColor(), platform::DynamicColor::systemRed());

  // No reply: the defaults, with the installed default apps shown.
  page->apply(std::nullopt, true);
  EXPECT_EQ(page->settings(), ClipboardHistorySettings{});
  // The default list names apps by several kinds of identifier. The two shown are the ones this
  // workspace has installed under a default identifier.
  EXPECT_EQ(page->shownApps(), (std::vector<std::string>{"1password.desktop", "bitwarden.desktop"}));
  EXPECT_EQ(page->shortcutNote().stringValue(), ClipboardHistoryOverlay::explanation);
  f.render("clipboard-history-page-unanswered");
}

TEST(ClipboardHistoryOverlayTests, EachEditSendsTheWholeSettings) {
  ClipboardFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // Lifetime: a new one sends, the same one does not.
  page->lifetimePopUp(ClipGroup::files).choose(3);
  page->lifetimePopUp(ClipGroup::files).choose(3);
  auto sent = f.sentSettings();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].lifetime(ClipGroup::files), ClipLifetime::threeMonths);
  // The images setting and the alias go along unchanged, since a save replaces the whole settings.
  EXPECT_EQ(sent[0].lifetime(ClipGroup::images), ClipLifetime::week);
  EXPECT_EQ(sent[0].alias, "clip");

  // The alias, typed with blanks around it, by keyboard alone.
  ASSERT_TRUE(f.tabTo("kivo.clipboardOverlay.alias"));
  page->aliasField().selectText();
  // Typed over the selected old alias, this gives " \thi ", and the blanks and the tab around "hi"
  // are trimmed when it is saved.
  for (const char* c : {" ", "\t", "h", "i", " "}) f.window->sendEvent(platform::Event::keyDown(0, c));
  f.key(platform::KeyCode::returnKey, "\r");
  sent = f.sentSettings();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].alias, "hi");
  EXPECT_EQ(page->aliasField().stringValue(), "hi");

  // Adding: apps already ignored, or chosen twice, count once; only such apps send nothing.
  page->addIgnoredApps({"com.bitwarden.desktop", "com.1password.1password"});
  // Both apps are ignored already, so the list would not change and no request goes out.
  EXPECT_EQ(f.sentSettings().size(), 2u);
  page->addIgnoredApps({"org.new.app", "org.new.app", "com.bitwarden.desktop"});
  sent = f.sentSettings();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].ignoredApps.back(), "org.new.app");
  // The new identifier was given twice in one call, so duplicates have to be caught within the
  // call as well as against the stored list.
  EXPECT_EQ(std::count(sent[2].ignoredApps.begin(), sent[2].ignoredApps.end(), "org.new.app"), 1);

  // Removing by keyboard: every occurrence goes, the focus moves to the Remove button now in
  // that place, then to "Add App…".
  platform::displayOptions().fullKeyboardAccess = true;
  // The button belongs to its row and is looked up again by identifier after each change.
  auto* first = page->removeButton("com.1password.1password");
  ASSERT_NE(first, nullptr);
  f.window->makeFirstResponder(first);
  f.key(platform::KeyCode::space, " ");
  sent = f.sentSettings();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(std::count(sent[3].ignoredApps.begin(), sent[3].ignoredApps.end(), "com.1password.1password"), 0);
  EXPECT_EQ(f.window->firstResponder(), page->removeButton("com.bitwarden.desktop"));
  // Goes to whatever has the focus now, so it also proves that the focus move gave a usable Remove
  // button.
  f.key(platform::KeyCode::space, " ");
  // The stored list still holds identifiers, among them the one just added, but no installed app
  // matches them. The empty text is about rows, not about the stored list.
  EXPECT_TRUE(page->shownApps().empty());
  EXPECT_FALSE(page->emptyLabel().isHidden());
  EXPECT_EQ(f.window->firstResponder(), &page->addButton());
  EXPECT_EQ(page->emptyLabel().stringValue(), ClipboardHistoryOverlay::emptyText);
}

TEST(ClipboardHistoryOverlayTests, ClearAndRestoreAskFirstAndOnlyTheirFirstButtonActs) {
  ClipboardFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->clearButton().sendAction());
  f.answerSheet("Cancel");
  EXPECT_FALSE(f.channel->sentAny(Message::clearClipboardHistory));
  EXPECT_TRUE(page->clearButton().sendAction());
  f.answerSheet("Clear History");
  // Clearing is a message of its own and not a change of settings, so the save counted further
  // down is the first.
  EXPECT_EQ(f.channel->messages().back(), Message::clearClipboardHistory);

  EXPECT_TRUE(page->restoreButton().sendAction());
  f.answerSheet("Restore Defaults");
  auto sent = f.sentSettings();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], ClipboardHistorySettings{});
  // The defaults include the standard ignored apps; restoring does not leave the ignore list
  // empty.
  EXPECT_EQ(sent[0].ignoredApps, ClipboardHistory::defaultIgnoredApps());
  EXPECT_EQ(page->aliasField().stringValue(), "");
  EXPECT_FALSE(page->restoreButton().isEnabled());

  // Kivo not answering a change turns the row to its unanswered state and the page glides out.
  f.answers = false;
  // The defaults are in force, with text at "1 month", so "1 day" is a real change and causes a
  // request that gets no answer.
  page->lifetimePopUp(ClipGroup::text).choose(0);
  f.env.advance(1);
  EXPECT_FALSE(f.shows(KivoModule::clipboardHistory));
  EXPECT_FALSE(f.window->featureSwitch(KivoModule::clipboardHistory)->isEnabled());
}

TEST(ClipboardHistoryOverlayTests, AddAppIgnoresTheDesktopEntriesChosenInTheOpenPanel) {
  namespace fs = std::filesystem;
  ClipboardFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // The process id keeps test runs at the same time out of each other's folder.
  fs::path folder = fs::temp_directory_path() / ("ignore-apps-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "org.keepassxc.KeePassXC.desktop") << "[Desktop Entry]\nType=Application\nName=KeePassXC\nExec=keepassxc\n";
  // Not a desktop entry, so it must be left out without spoiling the choice of the other file.
  std::ofstream(folder / "notes.txt") << "x";
  // Scripted: an entry is known by its desktop file id; a file that is no app is skipped.
  platform::OpenPanel::script({std::vector<fs::path>{folder / "org.keepassxc.KeePassXC.desktop", folder / "notes.txt"}});
  EXPECT_TRUE(page->addButton().sendAction());
  auto sent = f.sentSettings();
  ASSERT_EQ(sent.size(), 1u);
  // The identifier is the file's name with its extension, not its path and not the name written
  // inside the entry.
  EXPECT_EQ(sent[0].ignoredApps.back(), "org.keepassxc.KeePassXC.desktop");
  EXPECT_EQ(std::count(sent[0].ignoredApps.begin(), sent[0].ignoredApps.end(), "notes.txt"), 0);

  // The panel itself: apps only, its prompt; Escape answers nothing.
  EXPECT_TRUE(page->addButton().sendAction());
  auto* panel = f.window->attachedSheet();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->accessibilityLabel(), "Choose apps whose copies Kivo should never keep");
  panel->sendEvent(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  // Escape closed the panel without a choice, so the count stays at the one save from before.
  EXPECT_EQ(f.sentSettings().size(), 1u);
  // The script is static state of the panel class and would otherwise carry over to later tests.
  platform::OpenPanel::clearScript();
  fs::remove_all(folder);
}

TEST(ClipboardHistoryOverlayTests, AnOverfullListScrolls) {
  ClipboardFixture f(12);
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // The 12 extra apps and the 2 installed ones from the fixed list make 14; the identifier without
  // an app is not counted.
  EXPECT_EQ(page->shownApps().size(), 14u);
  f.render("clipboard-history-page-overfull");
}

// Where no keyring keeps the history's key it is in Kivo's own file, and the page says that it
// is not sealed; with the key elsewhere the page says nothing of it.
TEST(ClipboardHistoryOverlayTests, AKeyKeptInAFileIsToldAsNotSealed) {
  // `mkdtemp` needs the six X's at the end and writes the final name over them, so the pattern has
  // to be a string that can be changed.
  std::string pattern = (std::filesystem::temp_directory_path() / "clip-page-key-XXXXXX").string();
  const std::filesystem::path data = ::mkdtemp(pattern.data());
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied at once, because the pointer from `getenv` may not stay valid after `setenv`.
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  {
    // Each half makes its own fixture and page after the data folder is set up, so the note is
    // decided afresh for that state.
    ClipboardFixture f;
    ASSERT_NE(f.page(), nullptr);
    EXPECT_EQ(f.element("kivo.clipboardOverlay.keyNote"), nullptr);
    // The page has to look for a key file without creating the keychain's folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(data / "keychain")) << "looking makes no folder";
  }
  auto keychain = platform::makeFileKeychain(data / "keychain");
  // Stored under the same service and account as the history's own key, so the page finds it. The
  // 32 equal bytes are filler.
  ASSERT_EQ(keychain->addPassword(ClipboardKeyItem::service, ClipboardKeyItem::account, ClipboardKeyItem::label,
                                  std::vector<std::uint8_t>(32, 7)),
            platform::Keychain::success);
  {
    ClipboardFixture f;
    ASSERT_NE(f.page(), nullptr);
    EXPECT_NE(f.element("kivo.clipboardOverlay.keyNote"), nullptr);
    f.render("clipboard-history-page-key-not-sealed");
  }
  // The environment belongs to the whole process, so the old value is put back, or the variable
  // removed if there was none, before other tests run.
  if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace kivo
