#include "KivoSettings/pages/BookmarksOverlay.h"

#include <gtest/gtest.h>

#include "KivoSettings/tests/pages/PageTestSupport.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

// The defaults describe a browser whose bookmarks can be read. No count means the number is not
// known, which the page treats differently from 0.
BookmarkSource browser(std::string name, std::string identifier, bool enabled, std::optional<std::int64_t> count,
                       bool readable = true, bool needsAccess = false) {
  return {std::move(name), std::move(identifier), enabled, count, readable, needsAccess};
}

// One browser for each kind of row: a singular count, a zero count, readable without a count,
// access needed, access needed but switched off, and unreadable for another reason. Tests pick
// entries by index, so the order matters: 0 is Firefox, 3 Vivaldi and 4 Opera.
std::vector<BookmarkSource> typicalBrowsers() {
  return {browser("Firefox", "org.mozilla.firefox", true, 1),
          browser("Chromium", "org.chromium.Chromium", true, 0),
          browser("Brave", "com.brave.Browser", true, std::nullopt),
          browser("Vivaldi", "com.vivaldi.Vivaldi", true, std::nullopt, false, true),
          browser("Opera", "com.opera.Opera", false, std::nullopt, false, true),
          browser("Epiphany", "org.gnome.Epiphany", true, std::nullopt, false, false)};
}

// Kivo with bookmark search on, answering every change with its new state.
struct BookmarksFixture : testing::PageWindowFixture {
  // Lives as long as the fixture and is read at each request, so a test edits it to decide what
  // the next answer says.
  SettingsReply status;
  bool answers = true;

  BookmarksFixture() {
    status.isEnabled = true;
    status.bookmarks = typicalBrowsers();
    status.bookmarksInList = false;
    status.bookmarksKeyword = "b";
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      if (message == Message::setBookmarkBrowserEnabled) {
        // Expects both a browser list and a value in the request, since each optional is
        // dereferenced unchecked. An identifier that is not in the list changes nothing.
        for (auto& source : *status.bookmarks) {
          if (source.bundleIdentifier == request.bookmarkBrowser) source.isEnabled = *request.isEnabled;
        }
      }
      if (message == Message::setBookmarksInList) status.bookmarksInList = request.isEnabled;
      if (message == Message::setBookmarksKeyword) status.bookmarksKeyword = request.bookmarksKeyword;
      // Goes back for every message, whether or not it changed something, so the request made on
      // opening is answered by the same path.
      return status;
    });
  }
  // Can be null, which is why the tests assert on it before use.
  BookmarksOverlay* page() { return open<BookmarksOverlay>(KivoModule::bookmarks); }
  platform::View* view(const std::string& identifier) { return dynamic_cast<platform::View*>(element(identifier)); }
  // The identifiers of a browser row's views between its name and its switch.
  std::vector<std::string> trailing(BookmarksOverlay& page, const std::string& identifier) {
    std::vector<std::string> out;
    // at() throws for a browser without a row, so an absent row cannot pass for one with no
    // trailing views.
    for (const auto& view : page.rows().at(identifier).trailing) out.push_back(view->identifier());
    return out;
  }
  std::string text(const std::string& identifier) {
    auto* field = dynamic_cast<platform::TextField*>(view(identifier));
    // The marker keeps an absent field apart from one that is present but empty.
    return field ? field->stringValue() : "<none>";
  }
  // Control-A selects the old text, so the first key replaces it. With no keys the text stays
  // selected, ready for a delete. The assertion returns from this helper only, and the calling
  // test goes on.
  void typeKeyword(const std::vector<const char*>& keys) {
    ASSERT_TRUE(tabTo("kivo.bookmarksOverlay.keyword"));
    window->sendEvent(platform::Event::keyDown(0, "a", platform::ModifierFlag::control));
    for (const char* key : keys) window->sendEvent(platform::Event::keyDown(0, key));
  }
};

TEST(BookmarksOverlayTests, UntilKivoAnswersTheNoticeShowsAndTheSearchSettingsWait) {
  BookmarksFixture f;
  f.answers = false;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::bookmarks));
  EXPECT_EQ(page->notice(), "Kivo is not responding, so its browsers could not be checked.");
  EXPECT_EQ(f.text("kivo.bookmarksOverlay.notice"), BookmarksOverlay::notRespondingText);
  EXPECT_FALSE(page->isSearchLive());
  // On and "bm" are the page's own starting values: the fixture's status says off and "b", but no
  // answer has brought that in.
  EXPECT_TRUE(page->inListSwitch().isOn());
  EXPECT_FALSE(page->inListSwitch().isEnabled());
  EXPECT_EQ(page->keywordField().stringValue(), "bm");
  EXPECT_FALSE(page->keywordField().isEnabled());
  EXPECT_EQ(page->keywordNote().stringValue(), "Type it and a space to search only bookmarks.");
  f.render("page-bookmarks-unanswered");

  // An empty list, then browsers.
  page->applySources(std::vector<BookmarkSource>{});
  EXPECT_EQ(page->notice(), "No supported browser found.");
  page->applySources(typicalBrowsers());
  EXPECT_EQ(page->notice(), std::nullopt);
  EXPECT_EQ(page->rows().size(), 6u);

  // Bookmark search off: the page does not open.
  page->doneTapped();
  f.env.advance(1);
  ASSERT_FALSE(f.shows(KivoModule::bookmarks));
  // Kivo answers again, but says bookmark search is off.
  f.answers = true;
  f.status.isEnabled = false;
  f.window->openFeaturePage(KivoModule::bookmarks);
  f.env.advance(1);
  EXPECT_FALSE(f.shows(KivoModule::bookmarks)) << "closed when off";
}

TEST(BookmarksOverlayTests, EachBrowserShowsItsCountOrTheWayToGrantAccess) {
  BookmarksFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isSearchLive());
  struct Case {
    std::string identifier;
    bool on;
    std::vector<std::string> trailing;
  };
  // The trailing views follow from three things. A count shows when the browser is on and has one,
  // so Brave gets none. The button and badge need a browser that is on and lacks access: Vivaldi
  // has them, Opera is off and does not. Epiphany is unreadable for another reason, so it gets
  // nothing.
  for (const Case& c : std::vector<Case>{
           {"org.mozilla.firefox", true, {"kivo.bookmarksOverlay.count.Firefox"}},
           {"org.chromium.Chromium", true, {"kivo.bookmarksOverlay.count.Chromium"}},
           {"com.brave.Browser", true, {}},
           {"com.vivaldi.Vivaldi", true, {"kivo.bookmarksOverlay.openSystemSettings", "kivo.bookmarksOverlay.badge"}},
           {"com.opera.Opera", false, {}},
           {"org.gnome.Epiphany", true, {}}}) {
    EXPECT_EQ(f.trailing(*page, c.identifier), c.trailing) << c.identifier;
    auto& toggle = *page->rows().at(c.identifier).toggle;
    EXPECT_EQ(toggle.isOn(), c.on) << c.identifier;
    EXPECT_TRUE(toggle.isEnabled()) << "browser switches are never disabled";
    EXPECT_EQ(toggle.identifier(), "kivo.bookmarksOverlay.switch." + c.identifier);
  }
  // Only 1 takes the singular here; 0 is worded as a plural.
  EXPECT_EQ(f.text("kivo.bookmarksOverlay.count.Firefox"), "1 bookmark");
  EXPECT_EQ(f.text("kivo.bookmarksOverlay.count.Chromium"), "0 bookmarks");
  EXPECT_EQ(f.element("kivo.bookmarksOverlay.badge")->accessibilityLabel(), "Kivo does not have Full Disk Access");
  EXPECT_FALSE(page->inListSwitch().isOn());
  EXPECT_EQ(page->keywordField().stringValue(), "b");
  f.render("page-bookmarks-typical");

  // The switches report and wait for Kivo's answer, which the page then shows.
  ASSERT_TRUE(f.element("kivo.bookmarksOverlay.switch.org.mozilla.firefox")->accessibilityPerformPress());
  auto sent = f.requestsOf(Message::setBookmarkBrowserEnabled);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bookmarkBrowser, "org.mozilla.firefox");
  EXPECT_EQ(sent[0].isEnabled, false);
  // The answer still carries Firefox's count of 1, so it is the switch being off that hides it.
  EXPECT_TRUE(f.trailing(*page, "org.mozilla.firefox").empty()) << "switched off: no count";
  ASSERT_TRUE(f.element("kivo.bookmarksOverlay.inList")->accessibilityPerformPress());
  ASSERT_EQ(f.requestsOf(Message::setBookmarksInList).size(), 1u);
  EXPECT_EQ(f.requestsOf(Message::setBookmarksInList)[0].isEnabled, true);
  EXPECT_TRUE(page->showsInList());

  // A stray sender changes nothing; Full Disk Access runs its handler.
  SquareSwitch stray;
  stray.setIdentifier("kivo.other.org.mozilla.firefox");
  page->toggled(stray);
  EXPECT_EQ(f.requestsOf(Message::setBookmarkBrowserEnabled).size(), 1u);
  int opened = 0;
  page->onOpenSystemSettings = [&] { ++opened; };
  dynamic_cast<platform::Button*>(f.view("kivo.bookmarksOverlay.openSystemSettings"))->performClick();
  EXPECT_EQ(opened, 1);
}

TEST(BookmarksOverlayTests, TheSameBrowsersChangeInPlaceAndOtherBrowsersRebuildTheBox) {
  BookmarksFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // The build count and the raw pointers tell an update in place from a rebuild that would look
  // the same.
  int builds = page->boxBuilds();
  auto* box = page->box();
  auto* firefoxRow = page->rows().at("org.mozilla.firefox").stack.get();

  // The same answer: nothing at all.
  page->applySources(typicalBrowsers());
  EXPECT_EQ(page->boxBuilds(), builds);
  // Other counts and access, same browsers in the same order: rows change where they stand.
  auto changed = typicalBrowsers();
  changed[0].count = 12;
  // Vivaldi becomes readable, so its button and badge must give way to a count.
  changed[3] = browser("Vivaldi", "com.vivaldi.Vivaldi", true, 3);
  // Opera is switched on and still lacks access, so the button and badge must now appear.
  changed[4].isEnabled = true;
  page->applySources(changed);
  EXPECT_EQ(page->boxBuilds(), builds);
  EXPECT_EQ(page->box(), box);
  EXPECT_EQ(page->rows().at("org.mozilla.firefox").stack.get(), firefoxRow);
  EXPECT_EQ(f.text("kivo.bookmarksOverlay.count.Firefox"), "12 bookmarks");
  EXPECT_EQ(f.trailing(*page, "com.vivaldi.Vivaldi"), (std::vector<std::string>{"kivo.bookmarksOverlay.count.Vivaldi"}));
  EXPECT_EQ(f.trailing(*page, "com.opera.Opera"),
            (std::vector<std::string>{"kivo.bookmarksOverlay.openSystemSettings", "kivo.bookmarksOverlay.badge"}));
  EXPECT_TRUE(page->rows().at("com.opera.Opera").toggle->isOn());
  // The count sits right after the name, before the switch.
  auto& arranged = page->rows().at("org.mozilla.firefox").stack->arrangedSubviews();
  // Name, count and switch.
  ASSERT_EQ(arranged.size(), 3u);
  EXPECT_EQ(arranged[1]->identifier(), "kivo.bookmarksOverlay.count.Firefox");

  // Added, removed, renamed or reordered browsers: a new box.
  struct Case {
    const char* what;
    std::function<void(std::vector<BookmarkSource>&)> edit;
  };
  // The comparison covers names and order as well as identifiers: the renamed Firefox keeps its
  // identifier and still causes a rebuild.
  for (const Case& c : std::vector<Case>{
           {"added", [](auto& list) { list.push_back(browser("Falkon", "org.kde.falkon", true, 2)); }},
           {"removed", [](auto& list) { list.pop_back(); }},
           {"renamed", [](auto& list) { list[0].name = "Firefox Nightly"; }},
           {"reordered", [](auto& list) { std::swap(list[0], list[1]); }}}) {
    auto list = typicalBrowsers();
    c.edit(list);
    // The page still holds the list of the previous case, so it is put back to the typical one
    // first. That may itself rebuild the box, so the build count is read only afterwards.
    page->applySources(typicalBrowsers());
    int before = page->boxBuilds();
    page->applySources(list);
    EXPECT_EQ(page->boxBuilds(), before + 1) << c.what;
    EXPECT_EQ(page->rows().size(), list.size()) << c.what;
  }
  // No answer after a list: the notice, once.
  int before = page->boxBuilds();
  page->applySources(std::nullopt);
  page->applySources(std::nullopt);
  EXPECT_EQ(page->boxBuilds(), before + 1);
  EXPECT_EQ(page->notice(), BookmarksOverlay::notRespondingText);
  // The old rows go with the list and do not stay behind the notice.
  EXPECT_TRUE(page->rows().empty());
}

TEST(BookmarksOverlayTests, TheKeywordIsTrimmedCheckedAndSentOnlyWhenNew) {
  BookmarksFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // Collects every keyword sent since the page opened, so the expected counts below add up from
  // step to step.
  auto keywordsSent = [&] {
    std::vector<std::string> out;
    for (const auto& request : f.requestsOf(Message::setBookmarksKeyword)) out.push_back(*request.bookmarksKeyword);
    return out;
  };
  // Typed with spaces around it: sent trimmed, and Kivo's answer shows.
  f.typeKeyword({" ", "k", "w", " "});
  f.key(platform::KeyCode::returnKey, "\r");
  EXPECT_EQ(keywordsSent(), (std::vector<std::string>{"kw"}));
  EXPECT_EQ(page->keywordField().stringValue(), "kw");
  EXPECT_EQ(page->keyword(), "kw");

  // A space inside: not saved, the field keeps what was typed.
  f.typeKeyword({"t", "w", "o", " ", "w"});
  f.key(platform::KeyCode::returnKey, "\r");
  // Still the one request from the first step.
  EXPECT_EQ(keywordsSent().size(), 1u);
  EXPECT_EQ(page->keywordNote().stringValue(), "Not saved: use one word without spaces.");
  EXPECT_EQ(page->keywordField().stringValue(), "two w");

  // The unchanged keyword sends nothing and puts the hint back.
  f.typeKeyword({"k", "w"});
  // "kw" is already the saved keyword, so Return only swaps the rejection note for the hint.
  f.key(platform::KeyCode::returnKey, "\r");
  EXPECT_EQ(keywordsSent().size(), 1u);
  EXPECT_EQ(page->keywordNote().stringValue(), BookmarksOverlay::keywordHint);

  // Emptied: the empty keyword, once.
  f.typeKeyword({});
  f.key(platform::KeyCode::deleteKey, "\x7f");
  f.key(platform::KeyCode::returnKey, "\r");
  f.key(platform::KeyCode::returnKey, "\r");
  EXPECT_EQ(keywordsSent(), (std::vector<std::string>{"kw", ""}));
  EXPECT_EQ(page->keywordField().stringValue(), "");
  EXPECT_EQ(page->keywordField().placeholderString(), "None");
}

TEST(BookmarksOverlayTests, AnswersNeitherOverwriteATypedKeywordNorForgetTheLastValues) {
  BookmarksFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // A space inside leaves the rejection note; an answer while the person types keeps both.
  f.typeKeyword({"a", " ", "b"});
  f.key(platform::KeyCode::returnKey, "\r");
  // No Return follows, so the field is still being edited when the answer arrives.
  f.typeKeyword({"n", "e"});
  f.status.bookmarksKeyword = "other";
  page->apply(f.status, false);
  EXPECT_EQ(page->keywordField().stringValue(), "ne");
  EXPECT_EQ(page->keywordNote().stringValue(), BookmarksOverlay::keywordRejected);
  // The page takes in the new keyword even while the field goes on showing "ne".
  EXPECT_EQ(page->keyword(), "other");
  // Ends the edit, so the answers below can reach the field again.
  f.window->makeFirstResponder(nullptr);

  // An answer without the keyword (or without the flag) disables both, showing what came last.
  struct Case {
    std::optional<bool> inList;
    std::optional<std::string> keyword;
    bool live;
  };
  // The search settings are live only when both values are present; either one absent disables
  // both controls. The last case leaves "x" as the keyword received, which the check after the
  // loop relies on.
  for (const Case& c : std::vector<Case>{{true, std::nullopt, false}, {std::nullopt, "x", false}, {false, "x", true}}) {
    page->applySearch(c.inList, c.keyword);
    EXPECT_EQ(page->isSearchLive(), c.live);
    EXPECT_EQ(page->inListSwitch().isEnabled(), c.live);
    EXPECT_EQ(page->keywordField().isEnabled(), c.live);
  }
  // The value that is present still shows: the switch turns on although it is disabled.
  page->applySearch(true, std::nullopt);
  EXPECT_TRUE(page->inListSwitch().isOn());
  EXPECT_EQ(page->keywordField().stringValue(), "x") << "the last keyword received";
}

TEST(BookmarksOverlayTests, KeyboardAloneReachesEveryControl) {
  BookmarksFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.tabTo("kivo.bookmarksOverlay.switch.org.chromium.Chromium"));
  f.key(platform::KeyCode::space, " ");
  ASSERT_EQ(f.requestsOf(Message::setBookmarkBrowserEnabled).size(), 1u);
  EXPECT_EQ(f.requestsOf(Message::setBookmarkBrowserEnabled)[0].bookmarkBrowser, "org.chromium.Chromium");
  int opened = 0;
  page->onOpenSystemSettings = [&] { ++opened; };
  ASSERT_TRUE(f.tabTo("kivo.bookmarksOverlay.openSystemSettings"));
  f.key(platform::KeyCode::space, " ");
  EXPECT_EQ(opened, 1);
  ASSERT_TRUE(f.tabTo("kivo.bookmarksOverlay.inList"));
  f.key(platform::KeyCode::space, " ");
  EXPECT_EQ(f.requestsOf(Message::setBookmarksInList).size(), 1u);
  f.typeKeyword({"q"});
  // Leaving the field with Tab saves the keyword just as Return does.
  f.key(platform::KeyCode::tab, "\t");
  EXPECT_EQ(f.requestsOf(Message::setBookmarksKeyword).back().bookmarksKeyword, "q");
  ASSERT_TRUE(f.tabTo("kivo.bookmarksOverlay.done"));
  f.key(platform::KeyCode::space, " ");
  f.env.advance(1);
  EXPECT_FALSE(f.shows(KivoModule::bookmarks));
}

TEST(BookmarksOverlayTests, ALongListOfBrowsersWithLongNames) {
  BookmarksFixture f;
  auto many = typicalBrowsers();
  // Even numbers are readable and get counts of 0, 2000, 4000 and 6000. Odd ones need access, so
  // they carry the wider button and badge instead. With the typical six that makes 14 rows.
  for (int i = 0; i < 8; ++i) {
    many.push_back(browser("A browser with a name long enough to reach the count " + std::to_string(i),
                           "org.example.browser" + std::to_string(i), true, 1000 * i, i % 2 == 0, i % 2 == 1));
  }
  // Set before the page opens, so the long list comes with its first answer.
  f.status.bookmarks = many;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->rows().size(), many.size());
  // The switch stands at the trailing edge, the name gives way to the count.
  for (const auto& [identifier, row] : page->rows()) {
    // Frames are only worth comparing after layout has run for this row.
    row.stack->layoutSubtreeIfNeeded();
    auto& views = row.stack->arrangedSubviews();
    // The half point of tolerance allows for rounding of the frames.
    EXPECT_NEAR(views.back()->frame().maxX(), row.stack->bounds().maxX(), 0.5) << identifier;
    // Each view must end before the next one begins, so a long name cannot run under the count or
    // the button.
    for (std::size_t i = 1; i < views.size(); ++i) {
      EXPECT_LE(views[i - 1]->frame().maxX(), views[i]->frame().minX()) << identifier;
    }
  }
  f.render("page-bookmarks-overfull");
}

}  // namespace
}  // namespace kivo
