/*
 * Drives the snippets page in a simulated window: its rows and warnings, the search, the editor
 * sheet, deletion, the prefix and the keyboard path. A lambda plays Kivo, keeping each list and
 * prefix it is sent and returning the whole status, so the page can be compared with both the
 * request and the answer. Work in a sheet goes in a fixed order: open it, fill its fields, press a
 * button, let the clock run. Row lookups and identifiers use a snippet's index in the whole list,
 * whatever the search hides.
 */
#include "KivoSettings/pages/SnippetOverlay.h"

#include <gtest/gtest.h>

#include "KivoSettings/tests/pages/PageTestSupport.h"
#include "KivoSettings/tests/pages/SheetAnswers.h"
#include "platform/ui/Alert.h"
#include "platform/ui/TextView.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

// Kivo with snippets on and a few snippets of its own; each setSnippets is taken as sent.
struct SnippetFixture : testing::PageWindowFixture {
  SettingsReply status;
  // While false, no message is answered and nothing sent is stored.
  bool answers = true;

  // The default list holds the cases the tests lean on: "sig2" extends "sig" and so is shadowed,
  // and the last snippet has a text but no trigger.
  explicit SnippetFixture(std::vector<Snippet> list = {{"Signature", "sig", "Med venlig hilsen"},
                                                        {"Address", "adr", "Nørregade 1"},
                                                        {"Long signature", "sig2", "Kind regards"},
                                                        {"Draft", "", "No trigger yet"}}) {
    status.snippetsEnabled = true;
    status.snippetExpansion = true;
    status.snippetPrefix = ";";
    status.snippets = SnippetSettings{std::move(list)};
    // Holds this and reads the members at each call, so a test may change the reply or stop the
    // answers at any time; the fixture must not move.
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      // One message carries both the list and the prefix, so both are replaced together.
      if (message == Message::setSnippets) {
        status.snippets = request.snippets;
        status.snippetPrefix = request.snippetPrefix;
      }
      if (message == Message::setSnippetExpansion) status.snippetExpansion = request.isEnabled;
      return status;
    });
  }
  SnippetOverlay* page() { return open<SnippetOverlay>(KivoModule::snippets); }
  // A change of prefix travels in the same message, so it is counted here as well as a change to
  // the list.
  std::vector<SettingsRequest> sentLists() const { return requestsOf(Message::setSnippets); }

  // Gives null when no sheet is open or nothing in it has the identifier.
  platform::View* inSheet(const std::string& identifier) { return testing::sheetView<platform::View>(*window, identifier); }
  platform::Button* sheetButton(const std::string& title) {
    return testing::sheetView<platform::Button>(*window, [&](platform::Button& b) { return b.title() == title; });
  }
  // Fills the open editor as a person types: each field emptied, then the text typed.
  void fill(const std::string& name, const std::string& trigger, std::optional<std::string> text = std::nullopt) {
    // A failed assertion in here leaves only this helper, not the test that called it.
    auto* sheet = window->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    for (auto [identifier, value] : {std::pair{"kivo.snippetOverlay.editor.name", name},
                                     std::pair{"kivo.snippetOverlay.editor.trigger", trigger}}) {
      auto* field = dynamic_cast<platform::TextField*>(inSheet(identifier));
      ASSERT_NE(field, nullptr) << identifier;
      // A text field is edited through an editor that it has while it holds the focus, so the
      // focus must come before currentEditor is used.
      sheet->makeFirstResponder(field);
      field->currentEditor()->selectAll();
      field->currentEditor()->doCommandBySelector("deleteBackward:");
      // An empty value stops after the deletion, which leaves the field cleared.
      if (!value.empty()) field->currentEditor()->insertText(value);
    }
    // Without a text the body is left as it was; an empty string clears it.
    if (text) {
      auto* view = dynamic_cast<platform::TextView*>(inSheet("kivo.snippetOverlay.editor.text"));
      ASSERT_NE(view, nullptr);
      sheet->makeFirstResponder(view);
      view->selectAll();
      view->doCommandBySelector("deleteBackward:");
      if (!text->empty()) view->insertText(*text);
    }
  }
  void press(const std::string& title) {
    auto* button = sheetButton(title);
    ASSERT_NE(button, nullptr) << title;
    button->performClick();
    // Gives the sheet half a second of simulated time to leave before the caller looks at the
    // window again.
    env.advance(0.5);
  }
  void search(SnippetOverlay& page, const std::string& text) {
    page.searchField().setStringValue(text);
    // Setting the string from code does not run the field's action, so it is sent by hand to make
    // the list filter.
    page.searchField().sendAction();
    window->layoutIfNeeded();
  }
  std::vector<std::string> shownNames(SnippetOverlay& page) {
    std::vector<std::string> names;
    // shown() holds indices into the whole list, in the order of the visible rows.
    for (auto index : page.shown()) names.push_back(page.snippets()[index].name);
    return names;
  }
};

TEST(SnippetOverlayTests, RowsShowNameTriggerAndTheWarningThatApplies) {
  struct Case {
    const char* what;
    std::vector<Snippet> list;
    std::string prefix;
    std::size_t index;
    std::string trigger;  // as the row shows it
    std::optional<std::string> warning;
    // Red marks a snippet without text, which cannot be inserted at all; a shadowed trigger is
    // expected in orange.
    bool red = false;
  };
  const std::string noText = "This snippet has no text yet, so it can\u2019t be inserted. Double-click it to add text.";
  // Two rules decide shadowing. Of equal triggers the later snippet wins, so the first "sig" warns
  // and names "Copy". A trigger that begins with another never completes: typing ;sig2 passes
  // through ;sig, which expands at once. A missing text outranks both warnings, and an empty
  // trigger takes no part.
  std::vector<Case> cases = {
      {"a usable snippet", {{"Signature", "sig", "x"}}, ";", 0, ";sig", std::nullopt},
      {"no text, even when also shadowed", {{"Signature", "sig", "x"}, {"Empty", "sig", ""}}, ";", 1, ";sig", noText, true},
      {"the same trigger: the later one wins",
       {{"Signature", "sig", "x"}, {"Copy", "sig", "y"}}, ";", 0, ";sig",
       "This trigger never expands. Typing ;sig expands \u201CCopy\u201D instead."},
      {"the same trigger: the winner has no warning", {{"Signature", "sig", "x"}, {"Copy", "sig", "y"}}, ";", 1, ";sig",
       std::nullopt},
      {"a trigger that extends another", {{"Signature", "sig", "x"}, {"Longer", "sig2", "y"}}, ";", 1, ";sig2",
       "This trigger never expands. Typing ;sig expands \u201CSignature\u201D first."},
      {"the shorter one still expands", {{"Signature", "sig", "x"}, {"Longer", "sig2", "y"}}, ";", 0, ";sig", std::nullopt},
      {"an empty trigger shows nothing and is never shadowed", {{"Signature", "sig", "x"}, {"Bare", "", "y"}}, ";", 1, "",
       std::nullopt},
      {"an empty prefix shows the bare trigger", {{"Signature", "sig", "x"}, {"Longer", "sig2", "y"}}, "", 1, "sig2",
       "This trigger never expands. Typing sig expands \u201CSignature\u201D first."},
      {"a longer prefix", {{"Signature", "sig", "x"}}, "!!", 0, "!!sig", std::nullopt},
  };
  SnippetFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  for (const auto& c : cases) {
    // Each list as Kivo's answer at an opening.
    page->apply(c.list, true, c.prefix, true);
    // Rows get their views during layout, so rowOf needs this first.
    f.window->layoutIfNeeded();
    auto* row = page->rowOf(c.index);
    ASSERT_NE(row, nullptr) << c.what;
    EXPECT_EQ(row->name().stringValue(), c.list[c.index].name) << c.what;
    EXPECT_EQ(row->detail().stringValue(), c.trigger) << c.what;
    EXPECT_EQ(row->name().identifier(), "kivo.snippetOverlay.name." + std::to_string(c.index));
    EXPECT_EQ(row->badge().isHidden(), !c.warning.has_value()) << c.what;
    auto warning = page->warning(c.index);
    // Has to be fatal: past this point a warning on one side means a warning on the other, and
    // both are dereferenced.
    ASSERT_EQ(warning.has_value(), c.warning.has_value()) << c.what;
    if (!warning) continue;
    EXPECT_EQ(warning->text, *c.warning) << c.what;
    EXPECT_EQ(row->badge().accessibilityLabel(), *c.warning) << c.what;
    EXPECT_EQ(warning->color, c.red ? platform::DynamicColor::systemRed() : platform::DynamicColor::systemOrange()) << c.what;
  }
}

TEST(SnippetOverlayTests, TheSearchFiltersByNameAndShownTriggerAndKeepsEachRowsIdentifier) {
  SnippetFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  struct Case {
    const char* query;
    std::vector<std::string> names;
  };
  // The query loses its outer blanks and its case, so "  SIG\t" finds both signatures. Triggers
  // are matched with their prefix, as the row shows them: ";" leaves out "Draft", whose empty
  // trigger shows no prefix either. "nørre" occurs only in the text of "Address" and finds
  // nothing.
  for (const auto& c : std::vector<Case>{
           {"", {"Signature", "Address", "Long signature", "Draft"}},
           {";", {"Signature", "Address", "Long signature"}},  // every snippet that has a trigger
           {"  SIG\t", {"Signature", "Long signature"}},
           {";sig2", {"Long signature"}},
           {"nørre", {}},  // the text is not searched
       }) {
    f.search(*page, c.query);
    EXPECT_EQ(f.shownNames(*page), c.names) << c.query;
    EXPECT_EQ(page->emptyLabel().isHidden(), !c.names.empty()) << c.query;
  }
  // The last query matched nothing in a list that has snippets, which calls for a different text
  // from that of an empty list.
  EXPECT_EQ(page->emptyLabel().stringValue(), SnippetOverlay::noMatchText);
  f.search(*page, "long");
  auto* row = page->rowOf(2);
  ASSERT_NE(row, nullptr);
  // Row 0 on screen is snippet 2, and the identifier must not change with the filter.
  EXPECT_EQ(row->detail().identifier(), "kivo.snippetOverlay.trigger.2") << "the index in the whole list";
  f.render("page-snippets-search");

  SnippetFixture empty(std::vector<Snippet>{});
  auto* emptyPage = empty.page();
  ASSERT_NE(emptyPage, nullptr);
  EXPECT_FALSE(emptyPage->emptyLabel().isHidden());
  EXPECT_EQ(emptyPage->emptyLabel().stringValue(), SnippetOverlay::emptyText);
  empty.render("page-snippets-empty");
}

TEST(SnippetOverlayTests, RepliesDecideWhetherThePageOpensAndWhatCanBeUsed) {
  SnippetFixture f;
  f.status.snippetsEnabled = false;
  f.page();
  EXPECT_FALSE(f.shows(KivoModule::snippets)) << "off: the row's button would be hidden, nothing opens";
  // The page has to ask for the status even though it then stays closed.
  EXPECT_TRUE(f.channel->sentAny(Message::snippetsStatus));

  // No answer: the page opens with the defaults, everything but the search disabled.
  f.answers = false;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::snippets));
  EXPECT_FALSE(page->isLive());
  EXPECT_FALSE(page->expansionSwitch().isEnabled());
  EXPECT_FALSE(page->prefixField().isEnabled());
  EXPECT_FALSE(page->addButton().isEnabled());
  EXPECT_EQ(page->prefixField().stringValue(), ";");
  EXPECT_TRUE(page->searchField().isEnabled());
  f.render("page-snippets-unanswered");

  // Kivo answers: a live list, the flag and the prefix shown.
  f.answers = true;
  f.status.snippetsEnabled = true;
  // Differs from the default ";", so seeing it proves that the reply was taken over.
  f.status.snippetPrefix = "#";
  page->apply(f.status, true);
  EXPECT_TRUE(page->isLive());
  EXPECT_TRUE(page->expansionSwitch().isOn());
  EXPECT_EQ(page->prefixField().stringValue(), "#");
  EXPECT_EQ(page->rowOf(0)->detail().stringValue(), "#sig");
  EXPECT_TRUE(page->rowOf(0)->name().isEnabled());

  // A later reply without a list: the old list stays in view, disabled, unselectable.
  f.window->makeFirstResponder(&page->tableView());
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  // With nothing selected, the first down arrow lands on the first row.
  EXPECT_EQ(page->selected(), 0u);
  // A missing list is not an empty one: the four snippets stay, and only the use of them stops.
  page->apply(std::nullopt, std::nullopt, std::nullopt, false);
  f.window->layoutIfNeeded();
  EXPECT_EQ(page->shown().size(), 4u);
  EXPECT_FALSE(page->rowOf(0)->name().isEnabled());
  EXPECT_EQ(page->tableView().selectedRow(), -1);
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  EXPECT_EQ(page->tableView().selectedRow(), -1) << "rows cannot be selected while the page is not live";
  f.search(*page, "adr");
  EXPECT_EQ(f.shownNames(*page), (std::vector<std::string>{"Address"})) << "the search still filters";
}

TEST(SnippetOverlayTests, TheSwitchSendsExpansionAndAMissingAnswerClosesThePage) {
  SnippetFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->expansionSwitch().isOn());
  ASSERT_TRUE(f.tabTo("kivo.snippetOverlay.expansion"));
  // The answer carries the flipped value back, so the switch rests where Kivo put it.
  f.key(platform::KeyCode::space, " ");
  auto sent = f.requestsOf(Message::setSnippetExpansion);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].isEnabled, false);
  EXPECT_FALSE(page->expansionSwitch().isOn());
  EXPECT_TRUE(f.shows(KivoModule::snippets));

  // Silence means something else here than at an opening: an open page whose change goes
  // unanswered closes, and the feature's row in the window turns off and is disabled.
  f.answers = false;
  page->expansionSwitch().toggle();
  f.env.advance(1);
  EXPECT_FALSE(f.shows(KivoModule::snippets));
  auto* row = f.window->featureSwitch(KivoModule::snippets);
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->isEnabled());
  EXPECT_FALSE(row->isOn());
}

TEST(SnippetOverlayTests, TheEditorAddsMendsAndDropsWhatItMust) {
  SnippetFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // The new snippet will not match "adr", so it can only come into view if adding it clears the
  // search.
  f.search(*page, "adr");

  // Add with every field empty adds nothing.
  page->addButton().performClick();
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  // While a field is edited the focus belongs to its editor, so that is what the sheet's first
  // responder is compared with.
  EXPECT_EQ(f.window->attachedSheet()->firstResponder(),
            dynamic_cast<platform::TextField*>(f.inSheet("kivo.snippetOverlay.editor.name"))->currentEditor())
      << "a new snippet starts in its name";
  // A snippet not yet in the list has nothing to delete.
  EXPECT_EQ(f.sheetButton("Delete"), nullptr);
  f.press("Done");
  EXPECT_TRUE(f.sentLists().empty());

  // Only a text: named "New snippet", the search cleared, the new row selected; the trigger
  // loses its outer blanks.
  page->addButton().performClick();
  // The name is nothing but blanks, so it counts as empty and gets the default; " \tnew\t "
  // becomes "new", while the text goes through unchanged.
  f.fill("  \n ", " \tnew\t ", "Hello {cursor}");
  f.press("Done");
  auto sent = f.sentLists();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].snippets->snippets.size(), 5u);
  EXPECT_EQ(sent[0].snippets->snippets.back(), (Snippet{"New snippet", "new", "Hello {cursor}"}));
  EXPECT_EQ(sent[0].snippetPrefix, ";");
  EXPECT_EQ(page->searchField().stringValue(), "");
  EXPECT_EQ(page->shown().size(), 5u);
  // The new snippet is appended, so after four others its index is 4.
  EXPECT_EQ(page->selected(), 4u);
  EXPECT_EQ(page->tableView().selectedRow(), 4);

  // Editing: a cleared name keeps the old one; Done without a change sends nothing; Escape in
  // the text ends the sheet as Done does.
  f.window->makeFirstResponder(&page->tableView());
  page->tableView().selectRowIndexes({1}, false);
  f.key(platform::KeyCode::returnKey, "\r");
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  auto* text = dynamic_cast<platform::TextView*>(f.inSheet("kivo.snippetOverlay.editor.text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(f.window->attachedSheet()->firstResponder(), text) << "an existing snippet starts in its text";
  EXPECT_EQ(text->string(), "Nørregade 1");
  f.press("Done");
  EXPECT_EQ(f.sentLists().size(), 1u) << "nothing changed";
  page->openEditor(1, false);
  // The empty name stands for a cleared field; the expected request below still says "Address".
  f.fill("", "adr", "Nørregade 2");
  f.window->attachedSheet()->sendEvent(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
  f.env.advance(0.5);
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  sent = f.sentLists();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].snippets->snippets[1], (Snippet{"Address", "adr", "Nørregade 2"}));
  EXPECT_EQ(page->selected(), 1u) << "an edit keeps the selection";

  // A reply that changed the snippet while the sheet was open: the edit is dropped.
  page->openEditor(0, false);
  f.fill("Renamed", "sig");
  // A copy, so Kivo's own status keeps the old text while the page is told of the new one.
  auto changed = *f.status.snippets;
  changed.snippets[0].text = "Changed elsewhere";
  page->apply(changed.snippets, true, ";", false);
  f.press("Done");
  // The snippet is no longer the one the editor was opened on, and saving would overwrite the
  // change made elsewhere; the count stays at two.
  EXPECT_EQ(f.sentLists().size(), 2u);
  EXPECT_EQ(page->snippets()[0].name, "Signature");

  // The editor's Delete removes at once, with no second question.
  page->openEditor(3, false);
  f.press("Delete");
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  sent = f.sentLists();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].snippets->snippets.size(), 4u);
  // "Draft" was at 3, so the snippet added earlier moves from 4 into its place.
  EXPECT_EQ(page->snippets()[3].name, "New snippet");
}

TEST(SnippetOverlayTests, TheDeleteKeyAsksFirstAndTheSelectionAndFocusStayInTheList) {
  SnippetFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.tabTo(SnippetOverlay::rowIdentifier));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  // The first arrow selects row 0, the second row 1.
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  ASSERT_EQ(page->selected(), 1u);
  f.key(platform::KeyCode::deleteKey, "\x7f");
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  f.press("Cancel");
  // Cancel must send nothing and leave row 1 selected, since the next Delete key acts on it again.
  EXPECT_TRUE(f.sentLists().empty());
  f.key(platform::KeyCode::deleteKey, "\x7f");
  auto* sheet = f.window->attachedSheet();
  ASSERT_NE(sheet, nullptr);
  f.press("Delete");
  ASSERT_EQ(f.sentLists().size(), 1u);
  EXPECT_EQ(f.shownNames(*page), (std::vector<std::string>{"Signature", "Long signature", "Draft"}));
  // With "Address" gone, index 1 is now "Long signature".
  EXPECT_EQ(page->selected(), 1u) << "the row that took its place";
  // The last row: the new last row is selected.
  page->tableView().selectRowIndexes({2}, false);
  f.key(platform::KeyCode::deleteKey, "\x7f");
  f.press("Delete");
  // Row 2 was the last of three; two remain, so the selection steps back to 1.
  EXPECT_EQ(page->selected(), 1u);
  EXPECT_EQ(page->tableView().selectedRow(), 1);
  // Emptying the list from the keyboard hands the focus to Add….
  for (int i = 0; i < 2; ++i) {
    f.key(platform::KeyCode::deleteKey, "\x7f");
    f.press("Delete");
  }
  EXPECT_TRUE(page->snippets().empty());
  // An empty list has no row to hold the selection, and the keyboard still needs a place to go on
  // from.
  EXPECT_EQ(f.window->firstResponder(), &page->addButton());
  EXPECT_EQ(page->emptyLabel().stringValue(), SnippetOverlay::emptyText);
}

TEST(SnippetOverlayTests, ThePrefixIsTakenAsTypedAndRelabelsEveryTrigger) {
  SnippetFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.tabTo("kivo.snippetOverlay.prefix"));
  auto* editor = page->prefixField().currentEditor();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  editor->insertText(" !");
  f.key(platform::KeyCode::returnKey, "\r");
  auto sent = f.sentLists();
  ASSERT_EQ(sent.size(), 1u);
  // A blank may be a meant part of the prefix, unlike the blanks around a trigger, which the
  // editor removes.
  EXPECT_EQ(sent[0].snippetPrefix, " !") << "no trimming";
  EXPECT_EQ(page->rowOf(0)->detail().stringValue(), " !sig");
  // The two spaces before the mark are right: one belongs to the sentence, the other to the prefix
  // " !".
  EXPECT_EQ(page->warning(2)->text, "This trigger never expands. Typing  !sig expands \u201CSignature\u201D first.");
  // The same text again sends nothing; an empty prefix is allowed.
  ASSERT_TRUE(f.tabTo("kivo.snippetOverlay.prefix"));
  f.key(platform::KeyCode::returnKey, "\r");
  EXPECT_EQ(f.sentLists().size(), 1u);
  ASSERT_TRUE(f.tabTo("kivo.snippetOverlay.prefix"));
  page->prefixField().currentEditor()->selectAll();
  // Empties the field; Return then has to send the empty prefix as a change of its own, and the
  // rows show bare triggers.
  page->prefixField().currentEditor()->doCommandBySelector("deleteBackward:");
  f.key(platform::KeyCode::returnKey, "\r");
  sent = f.sentLists();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].snippetPrefix, "");
  EXPECT_EQ(page->rowOf(0)->detail().stringValue(), "sig");
}

TEST(SnippetOverlayTests, EveryControlIsReachableByKeyboardAndBadgesExplainThemselves) {
  // Made so that snippet 0 has no badge, 1 is shadowed by it and 2 lacks a text, which gives two
  // badges to press.
  SnippetFixture f({{"Signature", "sig", "x"}, {"Longer", "sig2", "y"}, {"Empty", "e", ""}});
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  for (const char* identifier : {"kivo.snippetOverlay.search", SnippetOverlay::rowIdentifier, "kivo.snippetOverlay.expansion",
                                 "kivo.snippetOverlay.prefix", "kivo.snippetOverlay.add", "kivo.snippetOverlay.done"}) {
    EXPECT_TRUE(f.tabTo(identifier)) << identifier;
    EXPECT_NE(f.element(identifier), nullptr) << identifier;
  }
  // Add… by Space opens the editor; Escape in its name field ends it as Done (nothing typed).
  ASSERT_TRUE(f.tabTo("kivo.snippetOverlay.add"));
  f.key(platform::KeyCode::space, " ");
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  f.window->attachedSheet()->sendEvent(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
  f.env.advance(0.5);
  EXPECT_EQ(f.window->attachedSheet(), nullptr);
  EXPECT_TRUE(f.sentLists().empty());

  // A badge pressed through the accessibility tree shows its text; another replaces it.
  auto* longer = f.element("kivo.snippetOverlay.badge.1");
  auto* empty = f.element("kivo.snippetOverlay.badge.2");
  ASSERT_NE(longer, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(f.element("kivo.snippetOverlay.badge.0"), nullptr) << "a hidden badge is not in the tree";
  ASSERT_TRUE(longer->accessibilityPerformPress());
  auto* first = page->badgePopover();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isShown());
  ASSERT_NE(first->window(), nullptr);
  platform::HeadlessDisplay::writeArtifact(*first->window(), "page-snippets-badge-popover");
  ASSERT_TRUE(empty->accessibilityPerformPress());
  // The old popover is only compared by address here, not used, as another has taken its place.
  EXPECT_NE(page->badgePopover(), first);
  EXPECT_TRUE(page->badgePopover()->isShown());
  page->badgePopover()->close();

  // Done by keyboard glides the page out.
  ASSERT_TRUE(f.tabTo("kivo.snippetOverlay.done"));
  f.key(platform::KeyCode::space, " ");
  // The page leaves with an animation, so simulated time must pass before it counts as gone.
  f.env.advance(1);
  EXPECT_FALSE(f.shows(KivoModule::snippets));
}

TEST(SnippetOverlayTests, AnOverfullListScrollsAndLongTextsTruncate) {
  std::vector<Snippet> list;
  for (int i = 0; i < 40; ++i) {
    list.push_back({"A snippet with a rather long name that goes on and on, number " + std::to_string(i),
                    "trigger" + std::to_string(i), std::string(400, 'x')});
  }
  // Index 40, after the forty of the loop. It has no text, so its badge must show, and it sits far
  // enough down to need scrolling.
  list.push_back({"Kort", "trigger1", ""});
  SnippetFixture f(list);
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->shown().size(), 41u);
  // The whole page fits the window: the footer's Add… and Done stay in view.
  EXPECT_GE(page->frame().size.height + 0.5, page->fittingSize().height) << page->frame().size.height;
  // Row views exist for what is in view, so a long list must not get one for each of its 41
  // snippets.
  EXPECT_LT(page->tableView().numberOfAvailableRowViews(), 41u) << "only the rows in view have views";
  f.render("page-snippets-full");
  // Without the scroll and the layout after it, row 40 would have no view and rowOf nothing to
  // give.
  page->tableView().scrollRowToVisible(40);
  f.window->layoutIfNeeded();
  ASSERT_NE(page->rowOf(40), nullptr);
  EXPECT_FALSE(page->rowOf(40)->badge().isHidden());
  f.render("page-snippets-full-end");
  page->openEditor(0, false);
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  f.fill("A snippet with a rather long name that goes on and on, number 0", "trigger0",
         "Dear {clipboard},\n\n" + std::string(300, 'x') + "\n\nKind regards\n{cursor}\n" + std::string(12, '\n') + "end");
  f.window->layoutIfNeeded();
  platform::HeadlessDisplay::writeArtifact(*f.window->attachedSheet(), "page-snippets-editor");
}

}  // namespace
}  // namespace kivo
