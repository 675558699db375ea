/*
 * Drives the file search settings page in a headless window and checks what it shows, what it
 * sends to Kivo and how it takes the reply. A fixture plays Kivo: the page sends a request, the
 * fixture's answer changes its stored `status`, and the page redraws from the returned state, so
 * most tests compare the recorded requests with the rows and controls on show. Sheets and the open
 * panel are answered by button title, by key or by a script set beforehand. A test that needs
 * another starting state changes `status` before `page()`, or hands the page a reply through
 * `apply`.
 */
#include "KivoSettings/pages/FileSearchOverlay.h"

#include <gtest/gtest.h>

#include "KivoSettings/pages/DisclosureButton.h"
#include "KivoSettings/pages/FolderRowView.h"
#include "KivoSettings/tests/pages/PageTestSupport.h"
#include "platform/foundation/Folders.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using Row = FileSearchOverlay::RowModel;

// Kivo with file search on over its default folders (or `rules`), answering each change with
// its new state as Kivo's dispatcher does; the emoji prefix ":" is Kivo's and is never taken.
struct FileSearchFixture : testing::PageWindowFixture {
  // Kivo's state as the fixture plays it. The answer callback reads and writes this same object,
  // so a change a test makes here shows up in the next reply. A page that is already open learns
  // of it through a reply or an explicit `apply`.
  SettingsReply status;
  // When false, the callback returns no reply before it reaches the switch, so a request neither
  // changes `status` nor gets an answer.
  bool answers = true;
  const std::string home = ruleHome();

  // With no argument the list is the default one; an empty vector passed in is kept as an empty
  // list, since the test is on the optional and not on its size. The prefix starts switched off
  // with "'" stored, the value that the prefix cases start from.
  explicit FileSearchFixture(std::optional<std::vector<FileIndexRule>> rules = std::nullopt) {
    status.isEnabled = true;
    status.fileSearchRules = FileSearchRules{rules ? *rules : FileIndexRule::defaults()};
    status.fileSearchInList = true;
    status.fileSearchPrefixEnabled = false;
    status.fileSearchPrefix = "'";
    // The callback holds `this` and works on the live `status`. Messages without a case of their
    // own, such as the plain status query, change nothing and get the current state back.
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      switch (message) {
        case Message::setFileSearchRules: status.fileSearchRules = request.fileSearchRules; break;
        case Message::setFileSearchInList: status.fileSearchInList = request.isEnabled; break;
        case Message::setFileSearchPrefixEnabled: status.fileSearchPrefixEnabled = request.isEnabled; break;
        case Message::setFileSearchPrefix:
          // A refused ":" is not an error reply: the old prefix simply stays in the state sent
          // back. The page has to see the conflict by comparing what it asked for with what it
          // got.
          if (request.fileSearchPrefix != ":") status.fileSearchPrefix = request.fileSearchPrefix;
          break;
        default: break;
      }
      return status;
    });
  }
  FileSearchOverlay* page() {
    return open<FileSearchOverlay>(KivoModule::fileSearch);
  }
  // What the person answers in the open panel, one answer per Add Folder…: paths, or a cancel.
  void chooserAnswers(std::vector<std::optional<std::vector<std::string>>> answers) {
    // The outer vector has one entry for each opening of the panel and the inner one the paths
    // picked in it. A cancel stays a nullopt here, distinct from a choice of no paths.
    std::vector<std::optional<std::vector<std::filesystem::path>>> scripted;
    for (const auto& answer : answers) {
      if (!answer) {
        scripted.emplace_back(std::nullopt);
        continue;
      }
      scripted.emplace_back(std::vector<std::filesystem::path>(answer->begin(), answer->end()));
    }
    platform::OpenPanel::script(std::move(scripted));
  }
  // The script is set through static calls and not on this fixture's window, so answers a test
  // left unused are dropped here instead of reaching the next test.
  ~FileSearchFixture() { platform::OpenPanel::clearScript(); }
  // Gives the complete list carried by each rules request, in sending order. The size of the
  // result is therefore the number of sends and `back()` is the latest list. It dereferences the
  // rules of each request, so such a request must carry them.
  std::vector<std::vector<FileIndexRule>> sentRules() const {
    std::vector<std::vector<FileIndexRule>> out;
    for (const auto& request : requestsOf(Message::setFileSearchRules)) out.push_back(request.fileSearchRules->rules);
    return out;
  }
  // Reduces a list to its folder paths in order, for tests that care about position and membership
  // but not about depth, kinds or skips.
  std::vector<std::string> folders(const std::vector<FileIndexRule>& rules) const {
    std::vector<std::string> out;
    for (const auto& rule : rules) out.push_back(rule.folder);
    return out;
  }
  // Searches depth first, starting with the root itself, and returns the first button whose title
  // matches exactly, or null.
  platform::Button* buttonTitled(platform::View& root, const std::string& title) {
    if (auto* b = dynamic_cast<platform::Button*>(&root); b && b->title() == title) return b;
    for (auto& child : root.subviews()) {
      if (auto* found = buttonTitled(*child, title)) return found;
    }
    return nullptr;
  }
  // Clicks a button of the attached sheet by its title. The ASSERT checks return from this helper
  // alone, so after a failure here the calling test still runs on.
  void answerSheet(const std::string& title) {
    auto* sheet = window->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    auto* button = buttonTitled(*sheet->contentView(), title);
    ASSERT_NE(button, nullptr) << title;
    button->performClick();
  }
  // Sends the key to the sheet's own window; `key` is what the tests use for the page behind it.
  void sheetKey(std::uint16_t code, std::string characters) {
    auto* sheet = window->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->sendEvent(platform::Event::keyDown(code, std::move(characters)));
  }
  // Walks the view tree by identifier without looking at visibility, so it also finds a field
  // inside a closed section. The options test uses it to get the skip field before Advanced is
  // opened.
  static platform::View* findView(platform::View& root, const std::string& identifier) {
    if (root.identifier() == identifier) return &root;
    for (auto& child : root.subviews()) {
      if (auto* found = findView(*child, identifier)) return found;
    }
    return nullptr;
  }
  // Finds controls through accessibility, as assistive tools would, and gives null both when no
  // sheet is attached and when the identifier is absent.
  platform::AccessibilityElement* sheetElement(const std::string& identifier) {
    auto* sheet = window->attachedSheet();
    return sheet ? testing::findElement(*sheet->contentView(), identifier) : nullptr;
  }
  // Both looks of the sheet on show.
  void renderSheet(const std::string& name) {
    for (const char* look : {"light", "dark"}) {
      // `look` is a C string, so it is wrapped in a `std::string` to compare its text; a bare `==`
      // would compare pointers.
      env.appearance->setPreference(std::string(look) == "dark" ? qor::QorAppearancePreference::dark
                                                                : qor::QorAppearancePreference::light);
      env.advance(0.5);
      auto* sheet = window->attachedSheet();
      ASSERT_NE(sheet, nullptr);
      // Layout is brought up to date before the picture is written, or the artifact could show old
      // frames.
      sheet->layoutIfNeeded();
      platform::HeadlessDisplay::writeArtifact(*sheet, name + "-" + look);
    }
    env.appearance->setPreference(qor::QorAppearancePreference::light);
  }
  // Gives null when the view in the first column is not a `FolderRowView`, so callers check it
  // before use. A row index here matches the index in `page.rows()`.
  FolderRowView* rowView(FileSearchOverlay& page, int row) {
    return dynamic_cast<FolderRowView*>(page.table().viewAtColumn(0, row, true));
  }
};

// The default arguments make an ordinary rule: unlimited depth, everything, the standard skips.
// For a folder outside the home these are also the values that need no details text, so a test
// names just the part that should stand out.
FileIndexRule rule(const std::string& folder, std::int64_t levels = FileIndexRule::unlimited,
                   FileTypeCollection types = FileTypeCollection::everything,
                   std::set<std::string> skip = FileIndexRule::standardSkips()) {
  return FileIndexRule(folder, levels, types, std::move(skip));
}

// A list stored on a system with a synced drive: the desktop's folders, the drive and its apps'
// documents, the home. Such a list still works here.
std::vector<FileIndexRule> syncedList(const std::string& home) {
  // Tests index into this list, so its order matters: 0 to 2 are the desktop's folders, 3 the
  // drive, 4 the app documents and 5 the home. The home moves from 3 in the defaults to 5 here
  // because the synced pair goes in before it.
  auto standard = FileIndexRule::defaults(home);
  return {standard[0], standard[1], standard[2], rule(FileIndexRule::iCloudDrivePath(home)),
          FileIndexRule(FileIndexRule::iCloudAppFolders(home), FileIndexRule::unlimited, FileTypeCollection::everything,
                        FileIndexRule::standardSkips(), std::string("Documents")),
          standard[3]};
}

TEST(FileSearchOverlayTests, RowsJoinTheSyncedFoldersAndNameWhatDiffersFromTheDefaults) {
  // `makeRows`, `displayName` and `detailsLine` take the home as an argument, so a made-up one
  // keeps these expectations the same on each machine.
  const std::string home = "/home/ana";
  // The defaults are the desktop's own folders and the home, each a row of its own.
  auto defaults = FileSearchOverlay::makeRows(FileIndexRule::defaults(home), home);
  std::vector<std::string> paths;
  for (const auto& row : defaults) paths.push_back(row.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"~/Desktop", "~/Documents", "~/Downloads", "~"}));

  auto standard = syncedList(home);
  auto rows = FileSearchOverlay::makeRows(standard, home);
  // Desktop, Documents, Downloads, the joined synced row, home: the app documents rule has no row.
  ASSERT_EQ(rows.size(), 5u);
  // The joined row takes its folder from the drive rule and keeps both rules in `covers`, in list
  // order. Edits and removal work from `covers`, so a rule missing there would be left behind
  // unseen.
  EXPECT_EQ(rows[3].folder, FileIndexRule::iCloudDrivePath(home));
  EXPECT_EQ(rows[3].path, "~/Library/Mobile Documents");
  ASSERT_EQ(rows[3].covers.size(), 2u);
  EXPECT_EQ(rows[3].covers[1].childRoot, std::optional<std::string>("Documents"));
  EXPECT_EQ(FileSearchOverlay::displayName(rows[3].folder, home), "iCloud Drive");
  EXPECT_EQ(rows[0].path, "~/Desktop");
  // Compares addresses, not values: the representative is a reference into the row's own `covers`,
  // so it lives only as long as the row.
  EXPECT_EQ(&FileSearchOverlay::representativeRule(rows[3]), &rows[3].covers[0]);

  // Only the app documents rule: its own row and name.
  auto alone = FileSearchOverlay::makeRows({standard[4], rule("/srv/data")}, home);
  // Joining needs the drive rule as well. Without it the app documents rule must still get a row,
  // or the person could neither see nor remove it.
  ASSERT_EQ(alone.size(), 2u);
  EXPECT_EQ(FileSearchOverlay::displayName(alone[0].folder, home), "iCloud App Documents");
  EXPECT_EQ(alone[1].path, "/srv/data") << "a folder outside the home keeps its whole path";
  EXPECT_EQ(FileSearchOverlay::displayName("/srv/data", home), "data");
  EXPECT_EQ(FileSearchOverlay::displayName(home, home), FileSearchOverlay::homeName());
  // The check before this one compares two results of the same source and would pass if both were
  // empty; this one rules that out.
  EXPECT_FALSE(FileSearchOverlay::homeName().empty());
  // Two rules of one folder outside the synced pair give a row each.
  EXPECT_EQ(FileSearchOverlay::makeRows({rule("/a"), rule("/a")}, home).size(), 2u);

  struct Case {
    FileIndexRule rule;
    std::optional<std::string> details;
  };
  // Each part of the line appears only where it differs from the default for that folder. The home
  // case shows it: Folders is not named, being the home's own default kind, while "All levels" is.
  // Skips read "nothing" for an empty set, the name itself for one and a count for three. A
  // negative depth such as -7 reads the same as 0.
  const std::vector<Case> cases = {
      {standard[0], std::nullopt},
      {standard[5], std::nullopt},
      {rule("/srv/p", 2, FileTypeCollection::images, {}), "2 levels \u00b7 Images \u00b7 Skips nothing"},
      {rule("/srv/p", 1), "1 level"},
      {rule("/srv/p", 0), "No subfolders"},
      {rule("/srv/p", -7), "No subfolders"},
      {rule(home, FileIndexRule::unlimited, FileTypeCollection::folders, {"Library"}), "All levels \u00b7 Skips Library"},
      {rule("/srv/p", FileIndexRule::unlimited, FileTypeCollection::code, {"a", "b", "c"}), "Code \u00b7 Skips 3 names"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileSearchOverlay::detailsLine(c.rule, home), c.details) << c.rule.folder << " " << c.rule.subfolderLevels;
  }

  // Splitting at commas gives " build ", "", " node_modules", "\n build", " Caches ", "  " and "".
  // Trimming, newline included, and dropping the blanks leaves build twice, and the set keeps it
  // once.
  EXPECT_EQ(FileSearchOverlay::parseSkipNames(" build ,, node_modules,\n build, Caches ,  ,"),
            (std::set<std::string>{"build", "node_modules", "Caches"}));
  EXPECT_TRUE(FileSearchOverlay::parseSkipNames("").empty());
  EXPECT_TRUE(FileSearchOverlay::parseSkipNames(" , ,").empty());
  // Names that differ in case stay apart; folding them would lose a skip on a file system that
  // tells the two apart.
  EXPECT_EQ(FileSearchOverlay::parseSkipNames("Build,build"), (std::set<std::string>{"Build", "build"}));
}

TEST(FileSearchOverlayTests, KivosAnswerDecidesWhetherThePageIsLive) {
  FileSearchFixture f({{rule(ruleHome() + "/Projects", 2, FileTypeCollection::images, {}), FileIndexRule::defaults()[0]}});
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::fileSearch));
  EXPECT_TRUE(page->isLive());
  ASSERT_EQ(page->rows().size(), 2u);
  auto* first = f.rowView(*page, 0);
  ASSERT_NE(first, nullptr);
  auto fields = first->textFields();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]->stringValue(), "Projects");
  EXPECT_EQ(fields[0]->identifier(), "kivo.fileSearchOverlay.folder." + ruleHome() + "/Projects");
  // This reads the accessibility value, which carries the path and details in full. The visible
  // string may be shortened in its middle, as the overfull list below shows.
  EXPECT_EQ(std::get<std::string>(fields[1]->accessibilityValue()), "~/Projects \u00b7 2 levels \u00b7 Images \u00b7 Skips nothing");
  EXPECT_EQ(fields[0]->textColor(), platform::DynamicColor::label());
  EXPECT_EQ(f.rowView(*page, 1)->textFields()[1]->stringValue(),
            platform::Folders::abbreviatingWithTilde(FileIndexRule::defaults()[0].folder))
      << "a default rule shows only its path";
  EXPECT_TRUE(page->addButton().isEnabled());
  EXPECT_TRUE(page->restoreButton().isEnabled());
  EXPECT_TRUE(page->inListSwitch().isOn());
  EXPECT_TRUE(page->inListSwitch().isEnabled());
  EXPECT_FALSE(page->prefixField().isEnabled()) << "the prefix field waits for the prefix switch";
  EXPECT_EQ(page->prefixField().stringValue(), "'");
  EXPECT_EQ(page->prefixNote().stringValue(), FileSearchOverlay::standingNote);
  EXPECT_TRUE(page->emptyLabel().isHidden());

  // Off, with the prefix values still given: the defaults, dimmed, nothing usable or selectable.
  page->table().selectRowIndexes({1}, false);
  EXPECT_EQ(page->selected(), std::optional<std::string>(FileIndexRule::defaults()[0].folder));
  // The state is changed by hand and passed to `apply`, so no request is involved and the checks
  // show what a reply alone does to an open page.
  f.status.isEnabled = false;
  f.status.fileSearchPrefixEnabled = true;
  f.status.fileSearchPrefix = "#";
  page->apply(f.status, false);
  EXPECT_FALSE(page->isLive());
  // Off, the page lists the defaults and not the two rules it held a moment ago.
  EXPECT_EQ(page->rules(), FileIndexRule::defaults());
  // The selected folder is a default one and so is still on show in the new list. The selection is
  // therefore dropped because the page is not live, not because its row went away.
  EXPECT_EQ(page->table().numberOfSelectedRows(), 0);
  EXPECT_EQ(page->prefixField().stringValue(), "#");
  EXPECT_TRUE(page->prefixSwitch().isOn());
  // The list type is spelled out because these are pointers to different control classes; naming
  // `Control*` lets each convert to the common base.
  for (platform::Control* control : std::initializer_list<platform::Control*>{
           &page->addButton(), &page->restoreButton(), &page->inListSwitch(), &page->prefixSwitch(), &page->prefixField()}) {
    EXPECT_FALSE(control->isEnabled()) << control->identifier();
  }
  auto* dim = f.rowView(*page, 0);
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(dim->textFields()[0]->textColor(), platform::DynamicColor::tertiaryLabel());
  EXPECT_FALSE(dim->textFields()[0]->isEnabled());
  // Return and Delete on the table do nothing while the page is not live.
  f.window->makeFirstResponder(&page->table());
  f.key(platform::KeyCode::returnKey, "\r");
  f.key(platform::KeyCode::deleteKey, "\x7f");
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  f.render("file-search-page-off");

  // No answer at all: the same unanswered look.
  page->apply(std::nullopt, true);
  EXPECT_FALSE(page->isLive());
  EXPECT_EQ(page->rows().size(), FileIndexRule::defaults().size());

  // Live with an empty list: the empty text, Restore Defaults on, the table's keys do nothing.
  f.status = SettingsReply{};
  f.status.isEnabled = true;
  // A present list with no rules is still an answer, so the page must be live and show the empty
  // text. That sets it apart from the missing reply above, which falls back to the dimmed
  // defaults.
  f.status.fileSearchRules = FileSearchRules{};
  page->apply(f.status, true);
  EXPECT_TRUE(page->isLive());
  EXPECT_FALSE(page->emptyLabel().isHidden());
  EXPECT_EQ(page->emptyLabel().stringValue(), "No folders. Kivo finds no files.");
  EXPECT_TRUE(page->restoreButton().isEnabled());
  f.window->makeFirstResponder(&page->table());
  f.key(platform::KeyCode::returnKey, "\r");
  f.key(platform::KeyCode::deleteKey, "\x7f");
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  // Covers the whole test: neither the applied replies nor the keys pressed so far may have sent a
  // rule list.
  EXPECT_TRUE(f.sentRules().empty());
  f.render("file-search-page-empty");
}

TEST(FileSearchOverlayTests, AddedFoldersGoBeforeTheFirstUnwatchableRuleAndAreSentWhole) {
  FileSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  const std::string home = ruleHome();
  // The desktop's own folders, as this machine's person named them.
  const auto standard = FileIndexRule::defaults();
  // Cancelled, or only folders already indexed (one with a trailing slash): nothing is sent.
  f.chooserAnswers({std::nullopt, std::vector<std::string>{standard[0].folder + "/", standard[1].folder}});
  // Each press uses up one scripted answer: the first is the cancel, the second the two folders
  // already in the list. The trailing slash must be normalised away, or the first of them would
  // look new.
  EXPECT_TRUE(page->addButton().sendAction());
  EXPECT_TRUE(page->addButton().sendAction());
  EXPECT_TRUE(f.sentRules().empty());

  // A projects folder goes before the home rule (which scans two levels of folders only and
  // holds ~/Library); "/" holds ~/Library and goes last; a folder chosen twice counts once.
  f.chooserAnswers({std::vector<std::string>{"/", home + "/Projects", home + "/Projects/"}});
  EXPECT_TRUE(page->addButton().sendAction());
  auto sent = f.sentRules();
  // Three chosen paths make one request that carries the full list, so Kivo replaces its rules in
  // one step.
  ASSERT_EQ(sent.size(), 1u);
  // Order decides the outcome here. The picked order was "/", Projects, Projects again; Projects
  // lands at index 3 before the home, while "/" goes behind it.
  EXPECT_EQ(f.folders(sent[0]),
            (std::vector<std::string>{standard[0].folder, standard[1].folder, standard[2].folder, home + "/Projects",
                                      home, "/"}));
  EXPECT_EQ(sent[0][3], FileIndexRule::forFolder(home + "/Projects", home));
  // "/" was picked first but sits at index 5, so selection follows the position in the table and
  // not the order of picking.
  EXPECT_EQ(page->selected(), std::optional<std::string>(home + "/Projects")) << "the first added row in row order";
  EXPECT_EQ(page->table().selectedRow(), 3);
  EXPECT_TRUE(page->restoreButton().isEnabled());
}

TEST(FileSearchOverlayTests, RemovingAsksFirstAndKeepsTheKeyboardInTheList) {
  const std::string home = ruleHome();
  FileSearchFixture f({{rule("/srv/a"), rule("/srv/b"), rule("/srv/c")}});
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  f.window->makeFirstResponder(&page->table());
  page->table().selectRowIndexes({1}, false);
  // Cancel keeps the row.
  f.key(platform::KeyCode::deleteKey, "\x7f");
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  f.answerSheet("Cancel");
  // Delete alone sends nothing; the request waits for the sheet's answer.
  EXPECT_TRUE(f.sentRules().empty());
  // Remove: the middle row goes and the row that took its place is selected.
  f.key(platform::KeyCode::deleteKey, "\x7f");
  f.answerSheet("Remove");
  auto sent = f.sentRules();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(f.folders(sent[0]), (std::vector<std::string>{"/srv/a", "/srv/c"}));
  // Removing index 1 of a, b, c leaves a, c, and the selection stays at index 1, now c. Delete can
  // thus be pressed again without choosing a row.
  EXPECT_EQ(page->selected(), std::optional<std::string>("/srv/c"));
  // The last of several: the new last row.
  f.key(platform::KeyCode::deleteKey, "\x7f");
  f.answerSheet("Remove");
  // Index 1 was the last row of two, so no row takes its place and the selection falls back to
  // index 0.
  EXPECT_EQ(page->selected(), std::optional<std::string>("/srv/a"));
  // The last row of all, with the table focused: the keyboard moves to Add Folder….
  platform::displayOptions().fullKeyboardAccess = true;
  f.window->makeFirstResponder(&page->table());
  f.key(platform::KeyCode::deleteKey, "\x7f");
  f.answerSheet("Remove");
  EXPECT_TRUE(page->rows().empty());
  // With no row left the table has nothing to act on, so focus goes to the control that can fill
  // the list again.
  EXPECT_EQ(f.window->firstResponder(), &page->addButton());

  // The joined synced row removes both of its rules.
  SettingsReply standard;
  standard.isEnabled = true;
  auto synced = syncedList(home);
  standard.fileSearchRules = FileSearchRules{synced};
  // The reply goes straight to the page; the fixture's own `status` still holds the emptied list
  // until the removal below sends a new one.
  page->apply(standard, true);
  ASSERT_EQ(page->rows()[3].covers.size(), 2u);
  // Called directly, `removeRow` sends without asking: the question belongs to the Delete key's
  // path, so a new caller has to ask for itself.
  page->removeRow(page->rows()[3]);
  // Six rules less the two in the row's `covers` leave four.
  EXPECT_EQ(f.folders(f.sentRules().back()),
            (std::vector<std::string>{synced[0].folder, synced[1].folder, synced[2].folder, home}));
}

TEST(FileSearchOverlayTests, RestoreDefaultsAsksAndSendsTheDefaultListOnce) {
  FileSearchFixture f({{rule("/srv/a")}});
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->restoreButton().isEnabled());
  EXPECT_TRUE(page->restoreButton().sendAction());
  f.answerSheet("Cancel");
  EXPECT_TRUE(f.sentRules().empty());
  EXPECT_TRUE(page->restoreButton().sendAction());
  f.answerSheet("Restore Defaults");
  auto sent = f.sentRules();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], FileIndexRule::defaults());
  // Once the reply equals the defaults there is nothing to restore, so the button goes off. It was
  // on above because the list differed.
  EXPECT_FALSE(page->restoreButton().isEnabled());
  // Goes past the disabled button to show that the method itself also compares the lists before
  // sending.
  page->restoreDefaults();
  EXPECT_EQ(f.sentRules().size(), 1u) << "the defaults again send nothing";
}

TEST(FileSearchOverlayTests, SwitchesSendTheirNewStateAndShowKivosAnswer) {
  FileSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  auto* inList = f.element("kivo.fileSearchOverlay.inList");
  ASSERT_NE(inList, nullptr);
  EXPECT_TRUE(inList->accessibilityPerformPress());
  auto sent = f.requestsOf(Message::setFileSearchInList);
  ASSERT_EQ(sent.size(), 1u);
  // The fixture starts with this switch on, so one press must ask for off.
  EXPECT_EQ(sent[0].isEnabled, false);
  EXPECT_FALSE(page->inListSwitch().isOn());

  // Kivo refuses to turn the prefix on: its answer wins.
  f.answer([&](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    // Replaces the fixture's answer. It returns `status` without applying the request, so the
    // reply to the press still says the prefix is off; other messages get no reply.
    return message == Message::setFileSearchPrefixEnabled || message == Message::fileSearchStatus ? f.status
                                                                                                  : std::optional<SettingsReply>{};
  });
  EXPECT_TRUE(f.element("kivo.fileSearchOverlay.prefixSwitch")->accessibilityPerformPress());
  ASSERT_EQ(f.requestsOf(Message::setFileSearchPrefixEnabled).size(), 1u);
  EXPECT_EQ(f.requestsOf(Message::setFileSearchPrefixEnabled)[0].isEnabled, true);
  // The request asked for on, yet the switch ends up off: the page shows the state in the reply
  // and not the one it requested. The field stays disabled along with it.
  EXPECT_FALSE(page->prefixSwitch().isOn());
  EXPECT_FALSE(page->prefixField().isEnabled());
}

TEST(FileSearchOverlayTests, ThePrefixIsCheckedHereAndKivosAnswerNamesAConflict) {
  FileSearchFixture f;
  // Set before `page()` so that the first state the page sees has the prefix on; otherwise the
  // field would be disabled and the check below would stop the test.
  f.status.fileSearchPrefixEnabled = true;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->prefixField().isEnabled());
  // One commit: the text typed, the prefix expected in the request (nullopt for no request), then
  // the note and the field text left afterwards.
  struct Case {
    const char* typed;
    std::optional<std::string> sent;
    std::string note;
    std::string shown;
  };
  // The cases run in order on one page, so each starts from the prefix the last one stored. " ; "
  // is trimmed and stored, so the later ";" equals the stored value and sends nothing. ":" is sent
  // but refused, and the field goes back to ";". Letters, digits and longer texts are stopped
  // before sending and stay in the field for correction.
  const std::vector<Case> cases = {
      {" ; ", ";", FileSearchOverlay::standingNote, ";"},
      {"ab", std::nullopt, FileSearchOverlay::notSavedNote, "ab"},
      {"a", std::nullopt, FileSearchOverlay::notSavedNote, "a"},
      {"5", std::nullopt, FileSearchOverlay::notSavedNote, "5"},
      {";", std::nullopt, FileSearchOverlay::standingNote, ";"},
      {":", ":", FileSearchOverlay::takenNote, ";"},
      {".", ".", "File extension filtering is off while this prefix is on.", "."},
      {"~", "~", "Typed paths are off while this prefix is on.", "~"},
  };
  std::size_t sentCount = 0;
  for (const auto& c : cases) {
    page->prefixField().setStringValue(c.typed);
    page->commitPrefix();
    auto sent = f.requestsOf(Message::setFileSearchPrefix);
    if (c.sent) {
      // The counter rises only for cases that should send, so it runs 1, 2, 3, 4 for ";", ":", "."
      // and "~". In the other cases the same total proves that nothing went out.
      ASSERT_EQ(sent.size(), ++sentCount) << c.typed;
      EXPECT_EQ(sent.back().fileSearchPrefix, c.sent) << c.typed;
    } else {
      EXPECT_EQ(sent.size(), sentCount) << c.typed;
    }
    EXPECT_EQ(page->prefixNote().stringValue(), c.note) << c.typed;
    EXPECT_EQ(page->prefixField().stringValue(), c.shown) << c.typed;
  }

  // Typed by keyboard alone, committed with Return; a reply arriving meanwhile leaves the typing.
  ASSERT_TRUE(f.tabTo("kivo.fileSearchOverlay.prefix"));
  page->prefixField().selectText();
  f.window->sendEvent(platform::Event::keyDown(0, "!"));
  page->apply(f.status, false);
  // The text being typed is in the field's editor, so that is what must survive the reply. If
  // editing had ended, the empty string makes the check fail instead of reading through a null
  // pointer.
  EXPECT_EQ(page->prefixField().currentEditor() ? page->prefixField().currentEditor()->string() : "", "!");
  f.key(platform::KeyCode::returnKey, "\r");
  EXPECT_EQ(f.requestsOf(Message::setFileSearchPrefix).back().fileSearchPrefix, "!");
  EXPECT_EQ(page->prefixField().stringValue(), "!");
}

TEST(FileSearchOverlayTests, TheOptionsSheetWritesEveryRuleOfItsRow) {
  const std::string home = ruleHome();
  auto standard = syncedList(home);
  // A seventh rule, with a depth outside the usual choices. The seven rules give six rows, as the
  // synced pair shares one.
  standard.push_back(rule("/srv/five", 5));
  FileSearchFixture f(standard);
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->rows().size(), 6u);
  // Lets the sheet take its new size at once, so its frame can be measured straight after the
  // press. The options are shared beyond this test, so the last line sets it back.
  platform::displayOptions().reduceMotion = true;

  // A stored depth the choices do not offer is added last and selected.
  auto sheet = page->makeOptionsSheet("/srv/five");
  ASSERT_TRUE(sheet);
  // Positions matter further down: index 2 is "2 levels". The odd depth is appended so the fixed
  // choices keep their places, and without it a plain Save could not keep the stored 5.
  EXPECT_EQ(sheet->subfolders->itemTitles(),
            (std::vector<std::string>{"None", "1 level", "2 levels", "3 levels", "All levels", "5 levels"}));
  EXPECT_EQ(sheet->subfolders->titleOfSelectedItem(), "5 levels");
  EXPECT_EQ(sheet->kinds->itemTitles(), (std::vector<std::string>{"Everything", "Folders", "Documents", "Images",
                                                                  "Movies", "Audio", "Code"}));
  // The names are listed without regard to case, with DerivedData between build and dist. The
  // set's own order would put the capitals first.
  EXPECT_EQ(sheet->skip->stringValue(), "__pycache__, bin, build, DerivedData, dist, node_modules, obj, Pods, target, venv");
  // A folder that has no row gives no sheet, so callers test the result.
  EXPECT_FALSE(page->makeOptionsSheet("/nowhere"));

  // Return on the joined synced row opens its sheet, with Advanced closed (its skips are the defaults).
  f.window->makeFirstResponder(&page->table());
  page->table().selectRowIndexes({3}, false);
  f.key(platform::KeyCode::returnKey, "\r");
  auto* shown = f.window->attachedSheet();
  ASSERT_NE(shown, nullptr);
  auto* skipView = dynamic_cast<platform::TextField*>(f.findView(*shown->contentView(), "kivo.fileSearchOverlay.skip"));
  ASSERT_NE(skipView, nullptr);
  EXPECT_TRUE(skipView->isHiddenOrHasHiddenAncestor());
  // Height and centre are taken while Advanced is closed, as the reference for the two checks
  // after it opens.
  double closedHeight = shown->frame().size.height;
  double centre = shown->frame().midY();
  auto* advanced = f.sheetElement("kivo.fileSearchOverlay.advanced");
  ASSERT_NE(advanced, nullptr);
  EXPECT_EQ(advanced->accessibilityLabel(), "Advanced");
  EXPECT_TRUE(advanced->accessibilityPerformPress());
  EXPECT_FALSE(skipView->isHiddenOrHasHiddenAncestor());
  EXPECT_GT(shown->frame().size.height, closedHeight) << "reduce motion: at once";
  EXPECT_NEAR(shown->frame().midY(), centre, 1) << "it grows about its centre";
  f.renderSheet("file-search-options-sheet");

  // Two levels, images, a skip text with a repeat, an empty piece and blanks.
  auto* levels = dynamic_cast<platform::PopUpButton*>(f.sheetElement("kivo.fileSearchOverlay.subfolders"));
  auto* kinds = dynamic_cast<platform::PopUpButton*>(f.sheetElement("kivo.fileSearchOverlay.kinds"));
  ASSERT_TRUE(levels && kinds);
  levels->selectItemAtIndex(2);
  // Index 3 in the list of kinds is Images, which the saved rules below must carry.
  kinds->selectItemAtIndex(3);
  skipView->setStringValue(" Caches,, Caches , tmp ");
  f.sheetKey(platform::KeyCode::returnKey, "\r");
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  auto sent = f.sentRules();
  ASSERT_EQ(sent.size(), 1u);
  // One Save writes depth, kinds and skips to both rules the row covers, at indexes 3 and 4. The
  // text " Caches,, Caches , tmp " has become the set Caches, tmp.
  EXPECT_EQ(sent[0][3], FileIndexRule(FileIndexRule::iCloudDrivePath(home), 2, FileTypeCollection::images, {"Caches", "tmp"}));
  EXPECT_EQ(sent[0][4], FileIndexRule(FileIndexRule::iCloudAppFolders(home), 2, FileTypeCollection::images,
                                      {"Caches", "tmp"}, std::string("Documents")))
      << "the app documents rule keeps its child root";
  // Rules of other rows go out as they were, though the whole list is sent.
  EXPECT_EQ(sent[0][0], standard[0]);

  // Opened again: Advanced is open, as the skips differ. Saving unchanged sends nothing; Escape cancels.
  page->openOptions(FileIndexRule::iCloudDrivePath(home));
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  EXPECT_EQ(std::get<bool>(f.sheetElement("kivo.fileSearchOverlay.advanced")->accessibilityValue()), true);
  f.answerSheet("Save");
  page->openOptions(FileIndexRule::iCloudDrivePath(home));
  f.sheetKey(platform::KeyCode::escape, "\x1b");
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  // Still the one request from the first Save: an unchanged Save and an Escape both add nothing.
  EXPECT_EQ(f.sentRules().size(), 1u);

  // Remove in the sheet removes at once; a sheet whose row changed meanwhile does nothing.
  auto stale = page->makeOptionsSheet("/srv/five");
  ASSERT_TRUE(stale);
  page->openOptions("/srv/five");
  f.answerSheet("Remove");
  EXPECT_EQ(f.sentRules().size(), 2u);
  // Seven rules less /srv/five leave six.
  EXPECT_EQ(f.sentRules().back().size(), 6u);
  // The stale sheet was built while /srv/five was still listed. Ending it now with either answer
  // must not bring the rule back or remove another one.
  page->sheetEnded(FileSearchOverlay::saveAnswer, *stale);
  page->sheetEnded(FileSearchOverlay::removeAnswer, *stale);
  EXPECT_EQ(f.sentRules().size(), 2u);
  platform::displayOptions().reduceMotion = false;
}

TEST(FileSearchOverlayTests, EveryControlIsReachableByKeyboardAlone) {
  FileSearchFixture f({{rule("/srv/a"), rule("/srv/b")}});
  // Set before the page opens so the prefix field is enabled and can be reached in the loop below.
  f.status.fileSearchPrefixEnabled = true;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  f.chooserAnswers({std::vector<std::string>{"/srv/c"}});
  for (const char* id : {"kivo.fileSearchOverlay.row", "kivo.fileSearchOverlay.inList", "kivo.fileSearchOverlay.prefixSwitch",
                         "kivo.fileSearchOverlay.prefix", "kivo.fileSearchOverlay.add", "kivo.fileSearchOverlay.restore",
                         "kivo.fileSearchOverlay.done"}) {
    EXPECT_TRUE(f.tabTo(id)) << id;
  }
  // Arrows walk the rows, Return opens the options, Escape closes them.
  ASSERT_TRUE(f.tabTo("kivo.fileSearchOverlay.row"));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  // The list has two rows, so two presses of Down end on the last one.
  EXPECT_EQ(page->selected(), std::optional<std::string>("/srv/b"));
  f.key(platform::KeyCode::returnKey, "\r");
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  f.sheetKey(platform::KeyCode::escape, "\x1b");
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  // Space on a switch and on Add Folder….
  ASSERT_TRUE(f.tabTo("kivo.fileSearchOverlay.inList"));
  f.key(platform::KeyCode::space, " ");
  EXPECT_EQ(f.requestsOf(Message::setFileSearchInList).size(), 1u);
  ASSERT_TRUE(f.tabTo("kivo.fileSearchOverlay.add"));
  f.key(platform::KeyCode::space, " ");
  ASSERT_EQ(f.sentRules().size(), 1u);
  // None of these folders holds ~/Library, so the new one simply goes to the end.
  EXPECT_EQ(f.folders(f.sentRules()[0]), (std::vector<std::string>{"/srv/a", "/srv/b", "/srv/c"}));
  // Unscripted, the open panel itself: folders only, its prompt and message; Escape cancels it.
  f.key(platform::KeyCode::space, " ");
  // The single scripted answer was used by the press before, so this one opens the panel itself as
  // a sheet on the page's window.
  auto* panel = f.window->attachedSheet();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->accessibilityLabel(), "Choose folders for Kivo to index");
  EXPECT_NE(f.buttonTitled(*panel->contentView(), "Add"), nullptr);
  f.sheetKey(platform::KeyCode::escape, "\x1b");
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  EXPECT_EQ(f.sentRules().size(), 1u);
}

TEST(FileSearchOverlayTests, RendersTypicalAndOverfullLists) {
  const std::string home = ruleHome();
  auto rules = FileIndexRule::defaults();
  // Put in front so that the row that differs from the defaults is row 0, the one selected for the
  // picture.
  rules.insert(rules.begin(), rule(home + "/Projects", 2, FileTypeCollection::code, {}));
  FileSearchFixture f(rules);
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  page->table().selectRowIndexes({0}, false);
  f.render("file-search-page-typical");

  std::vector<FileIndexRule> many;
  many.push_back(rule(home + "/Work/clients/a-client-with-a-very-long-name/projects/2026/the-project-that-never-ends/assets",
                      3, FileTypeCollection::images, {"cache", "tmp"}));
  // Twelve more rules make thirteen rows, for the overfull picture.
  for (int i = 0; i < 12; ++i) many.push_back(rule("/srv/shared/folder-" + std::to_string(i)));
  f.status.fileSearchRules = FileSearchRules{many};
  page->apply(f.status, true);
  f.render("file-search-page-overfull");
  auto* longRow = f.rowView(*page, 0);
  ASSERT_NE(longRow, nullptr);
  auto* line = longRow->textFields()[1];
  EXPECT_NE(line->stringValue().find("\u2026"), std::string::npos) << "the long path is shortened in its middle";
  // The cut falls inside the path, so the details at the end stay readable however long the
  // folder's path is.
  EXPECT_TRUE(line->stringValue().ends_with(" \u00b7 3 levels \u00b7 Images \u00b7 Skips 2 names")) << line->stringValue();
  // The same answer again rebuilds nothing of an unchanged row; icons are kept for rows on show only.
  platform::StackView* lines = &longRow->text();
  page->apply(f.status, false);
  // The same address means the row kept its views. Rebuilding them on each reply would be wasted
  // work when nothing in the row changed.
  EXPECT_EQ(&f.rowView(*page, 0)->text(), lines);
  // An upper bound and not an exact count, as rows out of view need no icon.
  EXPECT_LE(page->cachedIcons(), page->rows().size());
}

}  // namespace
}  // namespace kivo
