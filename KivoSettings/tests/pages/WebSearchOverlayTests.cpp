// The web search page: engine, custom address, browser and alias, over a desktop of browsers.
#include "KivoSettings/pages/WebSearchOverlay.h"

#include <gtest/gtest.h>

#include "KivoSettings/tests/pages/PageTestSupport.h"
#include "KivoSettings/tests/pages/SheetAnswers.h"
#include "core/tests/search/AppBundleFixture.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/ui/Alert.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

// Drives the web search page in a headless window, over a simulated desktop and a scripted Kivo.
// WebSearchFixture registers the browsers, holds Kivo's settings in one status and answers
// requests from it, storing a sent change first. A test adjusts that status, opens the page, acts
// through pop-ups, typed keys or sheets, and then compares what the page shows with the settings
// collected by sent(). Since the status is shared, an accepted change is also what the next
// opening of the page shows.
platform::Image solidIcon(std::uint8_t blue) {
  std::vector<std::uint8_t> pixels(32 * 32 * 4, 255);
  // Four bytes make a pixel and only the first is replaced, so a value of 200 gives 200, 255, 255,
  // 255 throughout.
  for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = blue;
  // The rows have no padding: 32 pixels of 4 bytes make a stride of 128, and 32 rows fill the 4096
  // bytes exactly. The result is dereferenced unchecked, so the sizes must keep agreeing.
  return *platform::Image::fromPixels(32, 32, pixels, 32 * 4);
}

// Kivo with web search on, over a desktop where these open https addresses: the entries of
// Vivaldi (the default) and Firefox, two copies of the Zen bundle, a bundle without an
// identifier and a path where nothing is.
struct WebSearchFixture : testing::PageWindowFixture {
  // The state the scripted Kivo holds. The answer reads it at each request, so a test can change
  // it at any time and the next reply carries the change.
  SettingsReply status;
  // While false, requests get no reply and, because this is checked first, change nothing in the
  // status either.
  bool answers = true;
  // The workspace knows the bundles by their paths in here, so the folder has to live as long as
  // the fixture, not just the constructor.
  testing::TemporaryFolder folder;

  // A non-empty longName adds one more browser under that name; by default the desktop stays as
  // described above.
  explicit WebSearchFixture(const std::string& longName = {}) {
    // A cast to a reference throws when the workspace is not the simulated one, so a wrong setup
    // stops here and not at some later expectation.
    auto& workspace = dynamic_cast<platform::SimulatedWorkspace&>(platform::SystemPlatform::get<platform::Workspace>());
    auto add = [&](const std::string& id, const std::string& path, const std::string& name) {
      // A browser needs both registrations: the application gives the identifier and name, and the
      // https handler list knows it by path alone.
      workspace.addApplication({id, path, name});
      workspace.addApplicationToOpen("https", path);
      // The cast keeps the product modulo 256, so even the long name a test may pass yields a
      // valid byte.
      workspace.setIcon(path, solidIcon(static_cast<std::uint8_t>(name.size() * 20)));
    };
    add("vivaldi-stable.desktop", "/usr/share/applications/vivaldi-stable.desktop", "Vivaldi");
    add("firefox.desktop", "/usr/share/applications/firefox.desktop", "Firefox");
    // Both copies carry one identifier and are registered in this order. The tests expect the
    // first to win, so swapping them would change the expected title and path.
    for (const char* copy : {"Zen.app", "Zen Copy.app"}) {
      testing::AppBundleFixture zen;
      // Wrapping the literal in a string makes == compare the text; two const char pointers would
      // be compared by address.
      zen.info = {{"CFBundleIdentifier", std::string("app.zen-browser")}, {"CFBundleName", std::string(copy == std::string("Zen.app") ? "Zen" : "Zen (copy)")}};
      auto path = zen.write(folder.path(), copy);
      workspace.addApplicationToOpen("https", path);
      workspace.setIcon(path, solidIcon(200));
    }
    // Without an identifier there is nothing the browser setting could name, and the expected
    // titles leave this bundle out.
    testing::AppBundleFixture plain;
    plain.info = {{"CFBundleName", std::string("Plain")}};
    workspace.addApplicationToOpen("https", plain.write(folder.path(), "Plain.app"));
    // Nothing is written at this path, so it stands for a handler whose application has gone. It
    // must not appear in the list either.
    workspace.addApplicationToOpen("https", folder.path() / "Ghost.app");
    if (!longName.empty()) add("org.example.long.desktop", "/opt/long/long.desktop", longName);
    // The desktop names its default by path, while the stored setting names a browser by
    // identifier; the page has to bring the two together.
    workspace.setDefaultApplication("https", "/usr/share/applications/vivaldi-stable.desktop");
    status.isEnabled = true;
    // All four values differ from those of WebSearchSettings{}, so a field the page failed to fill
    // would show up as a default.
    status.webSearch = WebSearchSettings{SearchEngine::custom, "https://search.example.org/?q=%s", "g", "firefox.desktop"};
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      // Stored before the status is returned, so the reply to a change already contains it.
      if (message == Message::setWebSearchSettings) status.webSearch = request.webSearch;
      if (message == Message::setWebSearchEnabled) status.isEnabled = request.isEnabled;
      return status;
    });
  }
  // Opens the page with whatever the status holds now. Tests call it again to see how the page
  // looks at its next showing.
  WebSearchOverlay* page() { return open<WebSearchOverlay>(KivoModule::webSearch); }
  std::vector<WebSearchSettings> sent() const {
    std::vector<WebSearchSettings> out;
    // Requests come in the order they were sent, and each must carry settings because the optional
    // is dereferenced. Clearing channel->sent makes the count start over.
    for (const auto& request : requestsOf(Message::setWebSearchSettings)) out.push_back(*request.webSearch);
    return out;
  }
  // Types into a field as a person does: Tab to it, replace its text, Return.
  void type(const std::string& identifier, const std::string& text) {
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its own
    // expectations.
    ASSERT_TRUE(tabTo(identifier)) << identifier;
    auto* field = dynamic_cast<platform::TextField*>(window->firstResponder());
    // While a field is being edited the first responder can be a view inside it, so the search
    // climbs the superviews until it meets the text field.
    for (auto* view = dynamic_cast<platform::View*>(window->firstResponder()); view && !field; view = view->superview()) {
      field = dynamic_cast<platform::TextField*>(view);
    }
    ASSERT_NE(field, nullptr);
    // With the old text selected, the first typed character replaces it.
    field->selectText();
    // Empty text types no character that could replace the selection, so it has to be deleted
    // explicitly.
    if (text.empty()) key(platform::KeyCode::deleteKey, "\x7f");
    // One event is sent per byte, so the text must be ASCII: a multi-byte character would arrive
    // in pieces.
    for (char c : text) window->sendEvent(platform::Event::keyDown(0, std::string(1, c)));
    // Return commits the text. The tests count one request for the whole entry, so typing the
    // characters must not send anything by itself.
    key(platform::KeyCode::returnKey, "\r");
  }
  bool sheetShows(const std::string& text) { return testing::sheetShows(*window, text); }
  void answerSheet(const std::string& title) { ASSERT_TRUE(testing::answerSheet(*window, title)) << title; }
};

TEST(WebSearchOverlayTests, KivosSettingsShowAndAnUnavailableSearchShowsTheDefaultsDisabled) {
  WebSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::webSearch));
  // Other tests choose engines by these positions, from 0 for Google to 4 for Custom, so a new
  // order here means changing their tables too.
  EXPECT_EQ(page->enginePopUp().itemTitles(),
            (std::vector<std::string>{"Google", "DuckDuckGo", "Bing", "Kagi", "Custom"}));
  EXPECT_EQ(page->enginePopUp().titleOfSelectedItem(), "Custom");
  EXPECT_TRUE(page->showsAddressRow());
  EXPECT_EQ(page->templateField().stringValue(), "https://search.example.org/?q=%s");
  EXPECT_EQ(page->templateField().placeholderString(), "https://www.example.com/search?q=%s");
  EXPECT_EQ(page->templateNote().text(), "Your search address, with %s where your text goes.");
  EXPECT_EQ(page->aliasField().stringValue(), "g");
  EXPECT_EQ(page->aliasField().placeholderString(), "None");
  // The first entry of a repeated identifier names it; the rest follow by name.
  EXPECT_EQ(page->browserPopUp().itemTitles(), (std::vector<std::string>{"Default Browser", "Firefox", "Vivaldi", "Zen"}));
  EXPECT_EQ(page->browserPopUp().titleOfSelectedItem(), "Firefox");
  // Enabled because the settings differ from the defaults; once they are equal there is nothing to
  // restore and the button is disabled.
  EXPECT_TRUE(page->restoreButton().isEnabled());
  EXPECT_TRUE(page->browserPopUp().isEnabled());
  f.render("page-web-search-typical");

  // Off, or not answered: disabled, Google and the default browser, nothing in the fields.
  for (bool answered : {true, false}) {
    f.status.isEnabled = false;
    f.answers = answered;
    page = f.page();
    ASSERT_TRUE(f.shows(KivoModule::webSearch)) << "the page opens whatever the switch says";
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             &page->enginePopUp(), &page->templateField(), &page->aliasField(), &page->browserPopUp()}) {
      EXPECT_FALSE(control->isEnabled()) << control->identifier();
    }
    EXPECT_EQ(page->enginePopUp().titleOfSelectedItem(), "Google");
    EXPECT_EQ(page->browserPopUp().titleOfSelectedItem(), "Default Browser");
    EXPECT_EQ(page->templateField().stringValue(), "");
    EXPECT_EQ(page->aliasField().stringValue(), "");
    EXPECT_FALSE(page->showsAddressRow());
    EXPECT_FALSE(page->restoreButton().isEnabled());
    // The page's own settings must be back at the defaults too, not just its controls; otherwise a
    // later change could send the old values along.
    EXPECT_EQ(page->settings(), WebSearchSettings{});
  }
  f.render("page-web-search-unanswered");
  // This covers all three showings above, since the channel is never cleared in this test.
  EXPECT_TRUE(f.sent().empty()) << "showing Kivo's state sends nothing";
}

TEST(WebSearchOverlayTests, ChoosingAnEngineSendsAndShowsTheAddressOnlyForCustom) {
  WebSearchFixture f;
  // The address is stored although Google is chosen. That lets the test follow a hidden address
  // through every change of engine.
  f.status.webSearch = WebSearchSettings{SearchEngine::google, "https://search.example.org/?q=%s", "", ""};
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->showsAddressRow());
  struct Case {
    int item;
    SearchEngine engine;
    bool showsAddress;
  };
  // The same engine chosen twice still sends each time.
  const std::vector<Case> cases = {{4, SearchEngine::custom, true}, {2, SearchEngine::bing, false},
                                   {2, SearchEngine::bing, false}, {1, SearchEngine::duckDuckGo, false},
                                   {3, SearchEngine::kagi, false}, {0, SearchEngine::google, false}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    page->enginePopUp().choose(cases[i].item);
    auto sent = f.sent();
    // The channel is not cleared between rounds, so each choice must add exactly one request. The
    // two Bing rounds bring the count to 2 and then 3.
    ASSERT_EQ(sent.size(), i + 1);
    EXPECT_EQ(sent.back().engine, cases[i].engine);
    EXPECT_EQ(sent.back().customTemplate, "https://search.example.org/?q=%s") << "kept while the row is hidden";
    EXPECT_EQ(page->showsAddressRow(), cases[i].showsAddress);
  }
  // An item naming no engine counts as Google.
  page->enginePopUp().itemAtIndex(4)->setRepresentedObject(std::string("altavista"));
  // The engine is read from the item's represented object and not from its position: item 4 is
  // still the Custom row, but its unknown value falls back to Google and hides the address.
  page->enginePopUp().choose(4);
  EXPECT_EQ(f.sent().back().engine, SearchEngine::google);
  EXPECT_FALSE(page->showsAddressRow());

  // Keyboard alone: Tab to the engine, the arrows choose.
  page->enginePopUp().choose(0);
  ASSERT_TRUE(f.tabTo("kivo.webSearchOverlay.engine"));
  // Google at index 0 is selected, so one step down lands on DuckDuckGo at index 1 and is sent
  // without a further key.
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  EXPECT_EQ(f.sent().back().engine, SearchEngine::duckDuckGo);
}

TEST(WebSearchOverlayTests, AddressesAreCheckedBeforeTheyAreStored) {
  const std::string hint = "Your search address, with %s where your text goes.";
  const std::string warning = "Not saved: must be a full http or https address and contain %s.";
  struct Case {
    std::string typed;
    bool stored;
    std::string shown;  // the field afterwards
  };
  // Each refused address breaks one rule: no %s, a scheme other than http or https, no host
  // between the slashes, no scheme at all. The first case is stored without its outer blanks, and
  // empty text is accepted because it is how the address is removed.
  const std::vector<Case> cases = {
      {" \thttps://find.example.net/q?s=%s \t", true, "https://find.example.net/q?s=%s"},
      {"https://find.example.net/q", false, "https://find.example.net/q"},
      {"ftp://files.example.net/%s", false, "ftp://files.example.net/%s"},
      {"https:///?q=%s", false, "https:///?q=%s"},
      {"find.example.net/?q=%s", false, "find.example.net/?q=%s"},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps a refused text, its warning or an earlier request from
    // reaching the next one.
    WebSearchFixture f;
    auto* page = f.page();
    ASSERT_NE(page, nullptr);
    f.type("kivo.webSearchOverlay.template", c.typed);
    auto sent = f.sent();
    // A refused address stays in the field, so the person can correct it without typing it again.
    EXPECT_EQ(page->templateField().stringValue(), c.shown) << c.typed;
    if (c.stored) {
      ASSERT_EQ(sent.size(), 1u) << c.typed;
      EXPECT_EQ(sent[0].customTemplate, c.shown);
      EXPECT_EQ(page->templateNote().text(), hint);
    } else {
      EXPECT_TRUE(sent.empty()) << c.typed;
      // The field and the settings differ on purpose here: the last accepted address stays in
      // force, and it is what a later change of engine sends.
      EXPECT_EQ(page->settings().customTemplate, "https://search.example.org/?q=%s");
      EXPECT_EQ(page->templateNote().text(), warning);
      EXPECT_EQ(page->templateNote().textColor(), platform::DynamicColor::secondaryLabel());
      if (c.typed == "ftp://files.example.net/%s") f.render("page-web-search-warning");
      // Choosing an engine takes the warning away.
      page->enginePopUp().choose(4);
      // Custom was already selected, so choosing it again is enough to bring the hint back.
      EXPECT_EQ(page->templateNote().text(), hint);
    }
  }
  // The same address again sends nothing.
  WebSearchFixture f;
  // The returned page is not needed, but it must be open for Tab to reach its address field.
  f.page();
  f.type("kivo.webSearchOverlay.template", "https://search.example.org/?q=%s");
  // The committed text equals the stored address, so there is no change to report.
  EXPECT_TRUE(f.sent().empty());
}

TEST(WebSearchOverlayTests, TheAliasLosesOuterBlanksOnly) {
  struct Case {
    std::string typed;
    std::string stored;
  };
  // The cases run in order on one page, so the alias goes from "g" to "web  search", back to "g"
  // and then to nothing. Tabs and spaces are cut at the ends while the two inner spaces stay, and
  // blanks alone count as no alias.
  const std::vector<Case> cases = {{"\t web  search \t", "web  search"}, {"g", ""}, {"  ", ""}};
  WebSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  std::string last = "g";
  for (const auto& c : cases) {
    // Starts the count again, so that the request of one round is not taken for that of the next.
    f.channel->sent.clear();
    f.type("kivo.webSearchOverlay.alias", c.typed);
    std::string expected = c.typed == "g" ? "g" : c.stored;
    EXPECT_EQ(page->aliasField().stringValue(), expected);
    auto sent = f.sent();
    if (expected == last) {
      EXPECT_TRUE(sent.empty()) << c.typed;
    } else {
      ASSERT_EQ(sent.size(), 1u) << c.typed;
      EXPECT_EQ(sent[0].alias, expected);
    }
    last = expected;
  }
}

TEST(WebSearchOverlayTests, BrowsersAreListedOnceWithIconsAndAMissingOneStaysChosen) {
  WebSearchFixture f;
  // Set before the page opens, because the list gets its extra item from the stored identifier
  // when the page is shown.
  f.status.webSearch->browser = "com.example.gone";
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->browserPopUp().itemTitles(),
            (std::vector<std::string>{"Default Browser", "Firefox", "Vivaldi", "Zen", "com.example.gone (not installed)"}));
  // The missing browser comes last, after Default Browser at 0 and the three installed ones at 1
  // to 3.
  EXPECT_EQ(page->browserPopUp().indexOfSelectedItem(), 4);
  // The missing browser exists only as a menu item; the list of found browsers does not include
  // it.
  ASSERT_EQ(page->browsers().browsers.size(), 3u);
  EXPECT_EQ(page->browsers().browsers[2].path, (f.folder.path() / "Zen.app").string()) << "the first copy stays";
  EXPECT_EQ(page->browsers().defaultPath, "/usr/share/applications/vivaldi-stable.desktop");

  // Each item shows a 16-point icon: the default browser's own, the missing one's the generic
  // application icon of the desktop.
  auto& workspace = dynamic_cast<platform::SimulatedWorkspace&>(platform::SystemPlatform::get<platform::Workspace>());
  // Stops before item 4, which has no image until the desktop is given a generic application icon
  // further down.
  for (int i = 0; i < 4; ++i) {
    auto* item = page->browserPopUp().itemAtIndex(i);
    ASSERT_TRUE(item->image().has_value()) << i;
    EXPECT_EQ(item->image()->size(), (platform::Size{16, 16}));
  }
  EXPECT_EQ(page->browserPopUp().itemAtIndex(0)->image()->pixel(0, 0),
            page->browserPopUp().itemAtIndex(2)->image()->pixel(0, 0))
      << "the default browser is Vivaldi";
  EXPECT_FALSE(page->browserPopUp().itemAtIndex(4)->image().has_value())
      << "this desktop has no generic application icon";
  // From here on a missing browser has an icon to fall back on; the test looks for it later under
  // another identifier.
  workspace.setContentTypeIcon(WebSearchOverlay::genericApplicationType, solidIcon(7));

  // Choosing another browser sends it once and drops the missing one at the next showing.
  page->browserPopUp().choose(1);
  // The second choice finds Firefox already set and sends nothing, unlike the engine pop-up, which
  // sends on every choice.
  page->browserPopUp().choose(1);
  auto sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].browser, "firefox.desktop");
  // The fixture stored the choice of Firefox, so at this showing no missing identifier is left to
  // keep in the list.
  page = f.page();
  EXPECT_EQ(page->browserPopUp().itemTitles(), (std::vector<std::string>{"Default Browser", "Firefox", "Vivaldi", "Zen"}));

  // Icons are looked up once per identifier, whatever comes later.
  page->apply(WebSearchSettings{SearchEngine::google, "", "", "org.example.other"});
  ASSERT_TRUE(page->browserPopUp().itemAtIndex(4)->image().has_value());
  // The desktop's icon changes after the page has looked it up, so a second lookup would return a
  // different image.
  workspace.setIcon("/usr/share/applications/firefox.desktop", solidIcon(99));
  auto before = page->browserIcon("firefox.desktop");
  page->apply(WebSearchSettings{});
  ASSERT_TRUE(before.has_value());
  // Comparing identities shows that the item built by apply() uses the very image that was kept,
  // not an equal copy.
  EXPECT_EQ(page->browserPopUp().itemAtIndex(1)->image()->identity(), before->identity());

  // Keyboard alone: Tab to the browser, an arrow chooses the next one.
  page = f.page();
  f.channel->sent.clear();
  ASSERT_TRUE(f.tabTo("kivo.webSearchOverlay.browser"));
  // The reopened page shows Firefox at index 1 from Kivo's status, whatever apply() put there
  // before, so one step down reaches Vivaldi at index 2.
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].browser, "vivaldi-stable.desktop");
}

// A browser installed after the desktop's handler cache was rebuilt is still offered: its entry
// says it opens web addresses. An entry that opens only files is no browser.
TEST(WebSearchOverlayTests, EveryEntryThatOpensWebAddressesIsABrowser) {
  WebSearchFixture f;
  auto& workspace = dynamic_cast<platform::SimulatedWorkspace&>(platform::SystemPlatform::get<platform::Workspace>());
  platform::DesktopApplication wolf{"librewolf.desktop", "/usr/share/applications/librewolf.desktop", "LibreWolf"};
  // The http scheme alone is enough. No https handler is registered for this path, so LibreWolf
  // can only be found through its entry.
  wolf.mimeTypes = {"text/html", "x-scheme-handler/http"};
  workspace.addApplication(wolf);
  platform::DesktopApplication editor{"mousepad.desktop", "/usr/share/applications/mousepad.desktop", "Mousepad"};
  // LibreWolf also lists text/html, so it is the missing web scheme that keeps this editor out.
  editor.mimeTypes = {"text/plain", "text/html"};
  workspace.addApplication(editor);
  // Firefox says so too: it is listed once.
  platform::DesktopApplication firefox{"firefox.desktop", "/usr/share/applications/firefox.desktop", "Firefox"};
  firefox.mimeTypes = {"x-scheme-handler/https"};
  workspace.addApplication(firefox);
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // Browsers from the handler list and from the entries form one list sorted by name, which puts
  // LibreWolf between Firefox and Vivaldi.
  EXPECT_EQ(page->browserPopUp().itemTitles(),
            (std::vector<std::string>{"Default Browser", "Firefox", "LibreWolf", "Vivaldi", "Zen"}));
}

TEST(WebSearchOverlayTests, RestoreDefaultsAsksAndSendsTheDefaultsOnce) {
  WebSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.tabTo("kivo.webSearchOverlay.restore"));
  f.key(platform::KeyCode::space, " ");
  ASSERT_NE(f.window->attachedSheet(), nullptr);
  EXPECT_TRUE(f.sheetShows("Go back to Google and the default browser, and remove your alias and custom search address?"));
  EXPECT_TRUE(f.sheetShows("This can\u2019t be undone."));
  f.window->layoutIfNeeded();
  platform::HeadlessDisplay::writeArtifact(*f.window->attachedSheet(), "page-web-search-restore-sheet");
  f.answerSheet("Cancel");
  EXPECT_TRUE(f.sent().empty());
  EXPECT_EQ(page->enginePopUp().titleOfSelectedItem(), "Custom");

  // Calls the button's action directly, as the way by keyboard has been covered above.
  page->restoreTapped();
  f.answerSheet("Restore Defaults");
  auto sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  // All four settings go back in a single request, so Kivo never sees a half-restored state.
  EXPECT_EQ(sent[0], WebSearchSettings{});
  EXPECT_EQ(page->enginePopUp().titleOfSelectedItem(), "Google");
  EXPECT_EQ(page->browserPopUp().titleOfSelectedItem(), "Default Browser");
  EXPECT_EQ(page->templateField().stringValue(), "");
  EXPECT_EQ(page->aliasField().stringValue(), "");
  EXPECT_FALSE(page->showsAddressRow());
  EXPECT_FALSE(page->restoreButton().isEnabled());
  // At the defaults already, a confirmed restore sends nothing.
  page->restoreDefaults();
  // The disabled button can no longer lead here, so restoreDefaults() is called without the
  // question. The count stays at the one request from before.
  EXPECT_EQ(f.sent().size(), 1u);
}

TEST(WebSearchOverlayTests, TheSwitchClosesThePageOrShowsKivosAnswer) {
  WebSearchFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  f.status.webSearch->alias = "ddg";
  page->enginePopUp().choose(1);
  EXPECT_EQ(page->aliasField().stringValue(), "g") << "Kivo's answer to a change is not shown";

  // A status while on show applies Kivo's settings; turning web search off closes the page.
  f.status.webSearch->alias = "ddg";
  // The page is not opened again: the status reaches the one on show, and the same pointer must
  // now read the new alias.
  f.window->applyStatus(KivoModule::webSearch, f.status);
  EXPECT_EQ(page->aliasField().stringValue(), "ddg");
  auto* toggle = f.element("kivo.webSearchSwitch");
  ASSERT_NE(toggle, nullptr);
  ASSERT_TRUE(toggle->accessibilityPerformPress());
  ASSERT_EQ(f.requestsOf(Message::setWebSearchEnabled).size(), 1u);
  // Closing finishes only as the test clock moves on, so time has to pass before the page counts
  // as gone.
  f.env.advance(1);
  EXPECT_FALSE(f.shows(KivoModule::webSearch));
}

TEST(WebSearchOverlayTests, LongNamesAndAddressesStayInsideTheirRows) {
  WebSearchFixture f("A browser with a name much too long for any pop-up button, Developer Edition");
  // The long-named browser is the selected one, so its title has to fit the button itself and not
  // just the open menu.
  f.status.webSearch = WebSearchSettings{SearchEngine::custom,
                                         "https://a-very-long-host-name.search.example.org/some/deep/path/search?query=%s&lang=en&safe=off",
                                         "a long alias that goes on", "org.example.long.desktop"};
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // The pop-up may take half of the section less 28 points: at a width of 600 that is 286, and the
  // extra 0.5 allows for rounding.
  EXPECT_LE(page->browserPopUp().frame().size.width, (page->sectionWidth() - 28) / 2 + 0.5);
  // This address lacks %s and is refused, so the picture shows the warning together with the
  // overlong text.
  f.type("kivo.webSearchOverlay.template", "https://a-very-long-host-name.search.example.org/no/placeholder/here/at/all");
  f.render("page-web-search-full");
}

}  // namespace
}  // namespace kivo
