/*
 * Checks the night light page in two ways: through the settings window, where a fixture plays
 * Kivo, and as a bare overlay built from a small zone table, with hooks supplying the system zone
 * and the link data. In the window an edit goes from a control into a setNightLight request, the
 * fixture stores it and replies, and the page shows what the reply holds. The clock is simulated:
 * a test sets it before opening the page and then advances it by hand. Several tests are chains in
 * which a step starts from the value the step before left, so their order matters.
 */
#include "KivoSettings/pages/NightLightOverlay.h"

#include <gtest/gtest.h>

#include "KivoSettings/tests/pages/PageTestSupport.h"
#include "core/models/WhitePoint.h"
#include "platform/foundation/Dates.h"
#include "platform/ui/HapticFeedback.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using Mode = NightLightSettings::Mode;
using Phase = NightLightSettings::Phase;
using Date = platform::PlistDate;

constexpr const char* zone = "Europe/Copenhagen";

// Kivo with the night light on and `stored` kept; a setNightLight stores what was sent.
struct NightLightFixture : testing::PageWindowFixture {
  std::optional<NightLightSettings> stored = NightLightSettings{};
  std::optional<bool> enabled = true;
  std::optional<bool> flux;
  bool answers = true;
  platform::Calendar calendar{zone};

  NightLightFixture() {
    // The lambda reads the members when a request arrives, so a test can change `enabled`,
    // `stored`, `flux` or `answers` after construction and the next reply follows. With `answers`
    // off it returns before the store, so an unanswered edit leaves `stored` as it was.
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      if (message == Message::setNightLight) stored = request.nightLight;
      SettingsReply reply;
      reply.isEnabled = enabled;
      reply.nightLight = stored;
      reply.fluxIsRunning = flux;
      return reply;
    });
    // Noon lies in the day phase of the default schedule, so a test that sets no time of its own
    // opens on the daytime temperature.
    at(2026, 3, 10, 12, 0);
  }
  void at(int year, int month, int day, int hour, int minute) {
    // The numbers are wall time in the fixture's calendar, not in the zone of the machine running
    // the test. The result is dereferenced at once, so the date must be one the calendar can form.
    env.clock.setNow(*calendar.date(year, month, day, hour, minute));
  }
  // Opens the page in Copenhagen's time zone, as a machine set to it would.
  NightLightOverlay* page() {
    // The window makes the page, so the hooks can be set only after a first open. The second open
    // then lets the page load again with Copenhagen's zone and calendar in place. If the first
    // gives no page, the null is passed on for the test to assert.
    auto* made = open<NightLightOverlay>(KivoModule::nightLight);
    if (!made) return nullptr;
    made->systemZone = [] { return std::string(zone); };
    made->calendar = [this] { return calendar; };
    return open<NightLightOverlay>(KivoModule::nightLight);
  }
  // Falls back to the defaults when nothing was sent or the request held no settings. Comparing
  // with the defaults therefore proves a send only if an earlier edit left a different value as
  // the last one.
  NightLightSettings lastSent() {
    auto sent = requestsOf(Message::setNightLight);
    return sent.empty() || !sent.back().nightLight ? NightLightSettings{} : *sent.back().nightLight;
  }
};

TEST(NightLightOverlayTests, ANewPageShowsTheDefaultsDisabledAndAnOffReplyKeepsItClosed) {
  {
    // The block ends this fixture before the next one begins: its destructor stops the simulated
    // platform that the second constructor starts again.
    NightLightFixture f;
    f.enabled = false;
    f.open<NightLightOverlay>(KivoModule::nightLight);
    EXPECT_FALSE(f.shows(KivoModule::nightLight));
  }
  NightLightFixture f;
  // Must come before page(), whose opening requests would otherwise be answered and the controls
  // enabled.
  f.answers = false;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(f.shows(KivoModule::nightLight)) << "no reply opens the page all the same";
  EXPECT_EQ(page->settings(), NightLightSettings{});
  EXPECT_EQ(page->schedulePopUp().titleOfSelectedItem(), "Sunset at my location");
  EXPECT_EQ(page->eveningPicker().text(), "19:00");
  EXPECT_EQ(page->wakePicker().text(), "07:00");
  EXPECT_EQ(page->phaseControl().selectedSegment(), 0) << "at noon the page opens on the day";
  EXPECT_EQ(page->temperatureSlider().doubleValue(), 6500);
  EXPECT_EQ(page->temperatureLabel().stringValue(), "6500 K (Daylight)");
  // No colour at 6500 K; the glow gets one further down, when the slider stands at 1900 K.
  EXPECT_FALSE(page->glow().color());
  for (platform::Control* control :
       std::initializer_list<platform::Control*>{&page->schedulePopUp(), &page->locationPopUp(), &page->eveningPicker(),
                                                 &page->wakePicker(), &page->phaseControl(), &page->temperatureSlider(),
                                                 &page->restoreButton()}) {
    EXPECT_FALSE(control->isEnabled()) << control->identifier();
  }
  // The default mode is sunset at a location, so the location row has the slot that the evening
  // row takes under set times.
  EXPECT_FALSE(page->locationRow().isHidden());
  EXPECT_TRUE(page->eveningRow().isHidden());
  EXPECT_TRUE(page->fluxRow().isHidden());
  EXPECT_EQ(page->locationPopUp().titleOfSelectedItem(), "Automatic (Copenhagen)");
  // One sample per whole point of the width left after 28 is taken off, plus one for the far end:
  // a section width of 400 gives 372 + 1 = 373. The curve view must hold the same number of
  // values.
  EXPECT_EQ(page->curveSamples(), static_cast<int>(page->sectionWidth() - 28) + 1);
  EXPECT_EQ(page->curveView().day()->kelvins.size(), static_cast<std::size_t>(page->curveSamples()));
  f.render("page-night-light-unanswered");
}

TEST(NightLightOverlayTests, EachControlSendsTheWholeValueWithOneFieldChanged) {
  NightLightFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::nightLight));
  EXPECT_FALSE(page->restoreButton().isEnabled()) << "the defaults leave Restore Defaults off";
  // The performer is reached through a global function, so requests from earlier work could still
  // be in it. Clearing them makes the counts below belong to this test.
  platform::defaultHapticPerformer().requests.clear();

  // Pairs an action on the page with the same change made by hand to a copy of the settings.
  // Comparing whole values also catches a control that disturbs a field it does not own.
  struct Case {
    const char* what;
    std::function<void(NightLightOverlay&)> act;
    std::function<void(NightLightSettings&)> expected;  // applied to the value before
  };
  // The cases build on each other. Set times comes first because it brings up the evening row.
  // Times are minutes after midnight: 19:00 is 1140 and an hour more is 1200, 07:00 is 420 and
  // becomes 480. Going back to sunset still leaves the evening, wake and day values changed, so
  // Restore Defaults is enabled and has something to send.
  const std::vector<Case> cases = {
      {"set times", [](auto& p) { p.schedulePopUp().choose(1); }, [](auto& s) { s.mode = Mode::times; }},
      {"evening one hour later", [](auto& p) { p.eveningPicker().accessibilityPerformIncrement(); },
       [](auto& s) { s.evening = 1200; }},
      {"wake one hour later", [](auto& p) { p.wakePicker().accessibilityPerformIncrement(); },
       [](auto& s) { s.wake = 480; }},
      {"daytime one tick warmer", [](auto& p) { p.temperatureSlider().accessibilityPerformDecrement(); },
       [](auto& s) { s.dayKelvin = 6400; }},
      {"sunset at my location", [](auto& p) { p.schedulePopUp().choose(0); }, [](auto& s) { s.mode = Mode::location; }},
      {"restore defaults", [](auto& p) { p.restoreButton().performClick(); }, [](auto& s) { s = NightLightSettings{}; }},
  };
  for (const auto& c : cases) {
    f.channel->sent.clear();
    // Taken before the action, since the reply replaces the page's settings during it.
    NightLightSettings expected = page->settings();
    c.expected(expected);
    c.act(*page);
    auto sent = f.requestsOf(Message::setNightLight);
    ASSERT_EQ(sent.size(), 1u) << c.what;
    EXPECT_EQ(sent[0].nightLight, expected) << c.what;
    EXPECT_EQ(page->settings(), expected) << c.what << ": Kivo's answer is on show";
  }
  EXPECT_EQ(platform::defaultHapticPerformer().requests.size(), 1u) << "the one tick played the haptic once";

  // Nothing changes: nothing is sent.
  f.channel->sent.clear();
  // The defaults are back, so the button is off. Calling the handler itself shows that it, too,
  // sends nothing when there is nothing to restore.
  page->restoreTapped();
  page->schedulePopUp().choose(0);
  page->temperatureSlider().setDoubleValue(6460);  // rounds to the stored 6500
  page->temperatureChanged();
  EXPECT_TRUE(f.requestsOf(Message::setNightLight).empty());
  EXPECT_EQ(platform::defaultHapticPerformer().requests.size(), 1u);

  // A phase segment edits nothing; it picks what the slider shows.
  page->phaseControl().setSelectedSegment(2);
  // Segment 2 is bedtime. The slider moves to 1900 through this choice and not through an edit,
  // which is why the request count below is still one after the increment.
  page->phaseChosen();
  EXPECT_EQ(page->selectedPhase(), Phase::bedtime);
  EXPECT_EQ(page->temperatureSlider().doubleValue(), 1900);
  EXPECT_EQ(page->temperatureLabel().stringValue(), "1900 K");
  ASSERT_TRUE(page->glow().color());
  // The expected colour is worked out from the same white point model, so the check follows the
  // model if its gains change.
  WhitePoint gains(1900);
  EXPECT_EQ(*page->glow().color(), platform::Color::sRGB(gains.red, gains.green, gains.blue));
  page->temperatureSlider().accessibilityPerformIncrement();
  EXPECT_EQ(f.lastSent().bedtimeKelvin, 2000);
  EXPECT_EQ(page->temperatureLabel().stringValue(), "2000 K") << "the label shows Kivo's stored value";
  EXPECT_TRUE(f.requestsOf(Message::setNightLight).size() == 1u);

  // No answer to an edit: the page goes.
  f.answers = false;
  // A real change from sunset to set times, as choosing the current mode would send nothing and no
  // missing answer could be noticed. The second that follows gives the page time to go.
  page->schedulePopUp().choose(1);
  f.env.advance(1);
  EXPECT_FALSE(f.shows(KivoModule::nightLight));
}

TEST(NightLightOverlayTests, SetTimesSwapsTheRowsAndTheWordsOfTheEvening) {
  NightLightFixture f;
  f.at(2026, 3, 10, 20, 0);
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // Frames are current only after layout, so it is forced before each height is read.
  f.window->layoutIfNeeded();
  double locationHeight = page->box().frame().height();
  EXPECT_EQ(page->wakeNote().stringValue(),
            "Bedtime is 9 hours earlier. Day returns at this time or at sunrise, whichever is later.");
  EXPECT_EQ(page->phaseControl().labelForSegment(1), "Sunset");
  page->schedulePopUp().choose(1);
  f.window->layoutIfNeeded();
  EXPECT_TRUE(page->locationRow().isHidden());
  EXPECT_FALSE(page->eveningRow().isHidden());
  EXPECT_EQ(page->phaseControl().labelForSegment(1), "Evening");
  EXPECT_EQ(page->wakeNote().stringValue(), "Bedtime is 9 hours earlier. Day returns at this time.");
  EXPECT_GT(page->box().frame().height(), 0);
  EXPECT_NEAR(page->box().frame().height(), locationHeight, 12) << "the slot takes the evening row's height";
  // 20:00 in mode times with the defaults: an hour after the evening began, two before bedtime.
  EXPECT_EQ(page->statusLabel().text(), "Bedtime in 2 hours. Now 3400 K.");
  auto labels = page->curveView().labels();
  ASSERT_EQ(labels.size(), 3u);
  // A search with rfind from position 0 can match only at the start, so a result of 0 means the
  // text begins with the word. The time after it is left open.
  EXPECT_EQ(labels[1].text.rfind("Evening ", 0), 0u);
  f.render("page-night-light-set-times");
}

TEST(NightLightOverlayTests, StatusLinesAndDurationsReadAsWritten) {
  struct Duration {
    double seconds;
    const char* text;
  };
  // Under an hour, seconds round up to whole minutes with a floor of one, so 61 gives 2 minutes
  // and -30 gives 1. From an hour on, minutes are added when they are not zero. Longer spans round
  // to the nearest hour: 149 minutes is 2.48 hours and reads 2, while 150 is 2.5 and reads 3.
  const Duration durations[] = {{-30, "1 minute"}, {0, "1 minute"},       {59, "1 minute"},
                                {61, "2 minutes"}, {59 * 60, "59 minutes"}, {3600, "1 hour"},
                                {61 * 60, "1 hour 1 minute"}, {90 * 60, "1 hour 30 minutes"},
                                {149 * 60, "2 hours"}, {150 * 60, "3 hours"}};
  for (const auto& d : durations) EXPECT_EQ(NightLightOverlay::durationText(d.seconds), d.text) << d.seconds;

  NightLightOverlay page(makePageTitle("Night Light", 400), "DK\t+5540+01235\tEurope/Copenhagen\n"
                                                             "SJ\t+7800+01600\tArctic/Longyearbyen\n", 400);
  platform::Calendar copenhagen(zone);
  page.calendar = [&] { return copenhagen; };
  // Gives the status for a system zone and an optional chosen zone on the 15th of a month in 2026.
  // The hour is Copenhagen's in each case, even when the place is another one. The settings are
  // applied first because the schedule and the text are made from the page's state.
  auto status = [&](const char* systemZone, std::optional<std::string> chosen, int month, int hour) {
    NightLightSettings s;
    s.zone = std::move(chosen);
    page.apply(s, false);
    Date t = *copenhagen.date(2026, month, 15, hour, 0);
    auto schedule = page.makeSchedule(page.zone(systemZone));
    return page.statusText(schedule, t, schedule.day(t, 50));
  };
  // The zone is not in the table given to the page, so there is no place to reckon a sunset for.
  EXPECT_EQ(status("America/Nowhere", std::nullopt, 3, 12).rfind("Choose a city to start at sunset.\n", 0), 0u);
  // At 78 degrees north the sun stays up through mid-June, so the day has no sunset to start from.
  EXPECT_EQ(status(zone, "Arctic/Longyearbyen", 6, 12).rfind("The sun does not set here today, so only bedtime counts.\n", 0), 0u);
  auto plain = status(zone, std::nullopt, 3, 12);
  EXPECT_EQ(plain.find('\n'), std::string::npos) << plain;
  EXPECT_EQ(plain.rfind("Sunset in ", 0), 0u) << plain;
  EXPECT_TRUE(plain.ends_with(". Now 6500 K.")) << plain;
  // 05:00 still belongs to the night that began at 22:00, hence 1900 K. Mid-March sunrise in
  // Copenhagen comes before 07:00, so the wake time is the later of the two and lies 2 hours
  // ahead.
  EXPECT_EQ(status(zone, std::nullopt, 3, 5).rfind("Day returns in 2 hours. Now 1900 K.", 0), 0u);
}

TEST(NightLightOverlayTests, RegionsZonesAndTheLocationMenu) {
  // Tab-separated rows in the style of zone.tab, out of order on purpose for the sort checks. They
  // include a comment line, a row with a fourth column, a name in three parts and coordinates that
  // go down to seconds.
  const std::string zoneTab =
      "# comment\n"
      "DK\t+5540+01235\tEurope/Copenhagen\n"
      "PT\t+3239-01654\tAtlantic/Madeira\tMadeira Islands\n"
      "AR\t-3436-05827\tAmerica/Argentina/Buenos_Aires\n"
      "DE\t+5230+01322\tEurope/Berlin\n"
      "SE\t+5920+01803\tEurope/Stockholm\n"
      "AT\t+4813+01620\tEurope/Vienna\n"
      "US\t+404251-0740023\tAmerica/New_York\n"
      "AQ\t-7750+16636\tAntarctica/McMurdo\n";
  auto regions = NightLightOverlay::makeRegions(zoneTab);
  std::vector<std::string> names;
  for (const auto& r : regions) names.push_back(r.name);
  // Regions come out sorted by shown name, with Atlantic shown as Atlantic Ocean, and a region
  // without a row, such as Arctic, is left out. This order also fixes the indexes used next: 0 is
  // America and 3 is Europe.
  EXPECT_EQ(names, (std::vector<std::string>{"America", "Antarctica", "Atlantic Ocean", "Europe"}));
  std::vector<std::string> europe, america;
  for (const auto& z : regions[3].zones) europe.push_back(z.identifier);
  for (const auto& z : regions[0].zones) america.push_back(z.identifier);
  EXPECT_EQ(europe, (std::vector<std::string>{"Europe/Berlin", "Europe/Copenhagen", "Europe/Stockholm", "Europe/Vienna"}));
  EXPECT_EQ(america, (std::vector<std::string>{"America/Argentina/Buenos_Aires", "America/New_York"}));
  EXPECT_TRUE(NightLightOverlay::makeRegions("").empty());

  NightLightOverlay page(makePageTitle("Night Light", 400), zoneTab, 400);
  int linkReads = 0;
  // The counter shows when the page falls back on the link data. A line reads L, then the target,
  // then the alias, so Arctic/Longyearbyen stands for Europe/Berlin.
  page.loadLinks = [&]() -> std::optional<std::string> {
    ++linkReads;
    return std::string("L Europe/Berlin Arctic/Longyearbyen\n");
  };
  EXPECT_EQ(page.zone("Europe/Berlin")->identifier, "Europe/Berlin");
  EXPECT_EQ(linkReads, 0) << "zone.tab knows it";
  EXPECT_EQ(page.zone("Arctic/Longyearbyen")->identifier, "Europe/Berlin") << "a link is followed";
  EXPECT_FALSE(page.zone("Mars/Olympus"));
  EXPECT_FALSE(page.zone("Mars/Olympus"));
  // One read was for Longyearbyen and one for the first Mars/Olympus; the second Mars/Olympus is
  // answered from the remembered miss.
  EXPECT_EQ(linkReads, 2) << "each unknown name is read for once, misses kept";

  page.systemZone = [] { return std::string("Arctic/Longyearbyen"); };
  page.apply(NightLightSettings{}, false);
  auto titles = [&] { return page.locationPopUp().itemTitles(); };
  auto items = titles();
  // Automatic, a separator and the four regions. Automatic names Berlin, the place the system
  // zone's link leads to.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0], "Automatic (Berlin)");
  EXPECT_TRUE(page.locationPopUp().itemAtIndex(1)->isSeparatorItem());
  EXPECT_EQ(items[2], "America");
  EXPECT_EQ(page.locationPopUp().indexOfSelectedItem(), 0);
  EXPECT_GT(page.popUpWidth(), 0);

  NightLightSettings chosen;
  chosen.zone = "America/Argentina/Buenos_Aires";
  page.apply(chosen, false);
  items = titles();
  // A chosen city adds two items, itself and a second separator, which moves the regions from
  // index 2 to index 4.
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[2], "Buenos Aires (Argentina)");
  EXPECT_TRUE(page.locationPopUp().itemAtIndex(3)->isSeparatorItem());
  EXPECT_EQ(page.locationPopUp().indexOfSelectedItem(), 2);
  auto* menuBefore = &page.locationPopUp().menu();
  page.apply(chosen, false);
  EXPECT_EQ(&page.locationPopUp().menu(), menuBefore) << "the same title and place keep the menu";

  // A region's submenu is filled once, with the chosen city checked.
  auto submenu = page.locationPopUp().itemAtIndex(4)->submenu();
  ASSERT_TRUE(submenu);
  EXPECT_EQ(submenu->numberOfItems(), 0u);
  // The submenu stays empty until it is about to be shown. Updating it twice must still leave two
  // cities, not four.
  submenu->onNeedsUpdate(*submenu);
  submenu->onNeedsUpdate(*submenu);
  ASSERT_EQ(submenu->numberOfItems(), 2u);
  EXPECT_EQ(submenu->itemAt(0)->title(), "Buenos Aires (Argentina)");
  EXPECT_EQ(submenu->itemAt(0)->state(), platform::MenuItem::State::on);
  EXPECT_EQ(submenu->itemAt(1)->state(), platform::MenuItem::State::off);
  platform::Menu stranger("Mars");
  // A menu that belongs to none of the page's regions is left alone.
  page.menuNeedsUpdate(stranger);
  EXPECT_EQ(stranger.numberOfItems(), 0u);

  // Choosing: a city, Automatic, and the place already chosen.
  std::vector<std::optional<std::string>> sent;
  // This handler records the change and applies nothing back, so the page's own value stays Buenos
  // Aires throughout. That is why choosing index 2 afterwards counts as no change, and why the
  // selection returns there.
  page.onChange = [&](const NightLightSettings& s) { sent.push_back(s.zone); };
  submenu->itemAt(1)->perform();
  page.locationPopUp().choose(0);
  page.locationPopUp().choose(2);
  EXPECT_EQ(sent, (std::vector<std::optional<std::string>>{"America/New_York", std::nullopt}));
  EXPECT_EQ(page.locationPopUp().indexOfSelectedItem(), 2) << "the page shows Kivo's value, not the click";
  page.apply(NightLightSettings{}, false);
  page.locationPopUp().choose(0);
  EXPECT_EQ(sent.size(), 2u) << "Automatic while no place is set calls nothing";

  // An unknown chosen zone: no place, its name still shown.
  chosen.zone = "Mars/Olympus";
  // The system zone still leads to Berlin, yet the page does not fall back on it: a chosen zone
  // that can't be found means no place at all. The title is made from the last part of the name.
  page.apply(chosen, false);
  EXPECT_EQ(page.locationPopUp().titleOfSelectedItem(), "Olympus");
  EXPECT_EQ(page.statusLabel().text().rfind("Choose a city to start at sunset.", 0), 0u);
}

TEST(NightLightOverlayTests, OpeningPicksThePhaseNowAndTheClockRunsOnlyWhileShown) {
  NightLightFixture f;
  f.at(2026, 3, 10, 23, 30);
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // 23:30 lies between bedtime at 22:00 and the 07:00 wake.
  EXPECT_EQ(page->selectedPhase(), Phase::bedtime);
  EXPECT_EQ(page->temperatureSlider().doubleValue(), 1900);
  EXPECT_TRUE(page->isClockRunning());
  std::string before = page->statusLabel().text();
  auto marker = page->curveView().now();
  f.env.advance(NightLightOverlay::clockInterval);
  // Draining runs the work the tick has queued, so the marker and the status are read after the
  // update.
  f.env.loop.drain();
  EXPECT_NE(page->curveView().now(), marker) << "a tick moves the marker on";
  EXPECT_NE(page->statusLabel().text(), before);
  EXPECT_TRUE(page->isClockRunning());

  page->selectPhase(Phase::day);
  f.key(platform::KeyCode::escape, "\x1b");
  f.env.advance(1);
  ASSERT_FALSE(f.shows(KivoModule::nightLight));
  // The second above covers only the page's closing. The clock needs a full interval more, because
  // it is a tick that finds the page gone and ends it.
  f.env.advance(NightLightOverlay::clockInterval);
  f.env.loop.drain();
  EXPECT_FALSE(page->isClockRunning()) << "the first tick after the page went stops it";

  f.at(2026, 3, 11, 12, 0);
  page = f.page();
  EXPECT_TRUE(page->isClockRunning());
  EXPECT_EQ(page->selectedPhase(), Phase::day) << "reopening selects the phase in effect now";
}

TEST(NightLightOverlayTests, KeyboardAloneReachesAndUsesEveryControl) {
  NightLightFixture f;
  f.at(2026, 3, 10, 12, 0);
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  // Set times from the keyboard: Tab to the schedule, the arrow steps to the second item.
  ASSERT_TRUE(f.tabTo("kivo.nightLightOverlay.schedule"));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  EXPECT_EQ(f.lastSent().mode, Mode::times);
  // Reachable because the step before chose set times; under sunset mode this row is hidden.
  ASSERT_TRUE(f.tabTo("kivo.nightLightOverlay.evening"));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::upArrow));
  EXPECT_EQ(f.lastSent().evening, 1200);
  ASSERT_TRUE(f.tabTo("kivo.nightLightOverlay.phase"));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::rightArrow));
  f.key(platform::KeyCode::space, " ");
  EXPECT_EQ(page->selectedPhase(), Phase::sunset);
  // The slider edits the phase on show. The step above made that sunset, so the left arrow takes
  // sunsetKelvin from 3400 to 3300.
  ASSERT_TRUE(f.tabTo("kivo.nightLightOverlay.temperature"));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::leftArrow));
  EXPECT_EQ(f.lastSent().sunsetKelvin, 3300);
  ASSERT_TRUE(f.tabTo("kivo.nightLightOverlay.wake"));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  EXPECT_EQ(f.lastSent().wake, 360);
  ASSERT_TRUE(f.tabTo("kivo.nightLightOverlay.restore"));
  f.key(platform::KeyCode::space, " ");
  // The last value sent before this had a wake of 360, so equality here shows that the restore
  // itself was sent. It also returns the mode to sunset, which brings back the location row for
  // the next step.
  EXPECT_EQ(f.lastSent(), NightLightSettings{});

  // A city through the location menu: Space opens it, the arrows go into a region, Return picks.
  ASSERT_TRUE(f.tabTo("kivo.nightLightOverlay.location"));
  f.key(platform::KeyCode::space, " ");
  ASSERT_TRUE(page->locationPopUp().isMenuOpen());
  // With no city chosen the menu holds Automatic, a separator and the regions, so one step down
  // reaches the first region.
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::rightArrow));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  f.key(platform::KeyCode::returnKey, "\r");
  f.env.advance(0.5);
  ASSERT_TRUE(f.lastSent().zone) << "a city of the first region";
  // Compares regions, not cities, so the check doesn't depend on which city the arrows land on.
  EXPECT_EQ(ZoneTable::region(*f.lastSent().zone), ZoneTable::region(page->regions().front().zones.front().identifier));
  EXPECT_EQ(page->locationPopUp().indexOfSelectedItem(), 2);
}

TEST(NightLightOverlayTests, RendersEmptyTypicalAndFullPages) {
  NightLightFixture f;
  f.at(2026, 6, 21, 21, 15);
  NightLightSettings typical;
  typical.zone = "Europe/Copenhagen";
  typical.sunsetKelvin = 2800;
  // Stored before the page opens, so the opening reply already carries it.
  f.stored = typical;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  page->selectPhase(Phase::sunset);
  f.render("page-night-light-typical");

  // Everything at once: another colour tool on, a two-line status and a long place name.
  NightLightSettings full = typical;
  // At midsummer the sun does not set there, and the line saying so is what gives the status its
  // second line.
  full.zone = "Arctic/Longyearbyen";
  f.stored = full;
  f.flux = true;
  page = f.page();
  EXPECT_FALSE(page->fluxRow().isHidden());
  EXPECT_NE(page->statusLabel().text().find('\n'), std::string::npos);
  f.window->layoutIfNeeded();
  EXPECT_LT(page->fluxRow().frame().minY() + 0, page->fluxRow().superview()->frame().height());
  f.render("page-night-light-full");
  f.flux = false;
  page = f.page();
  EXPECT_TRUE(page->fluxRow().isHidden()) << "a false flag hides the warning";
}

}  // namespace
}  // namespace kivo
