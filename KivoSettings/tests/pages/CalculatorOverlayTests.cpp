/*
 * Checks the calculator's settings page against a pretend Kivo that stores what it is sent and
 * returns it. A pop-up choice or a press of the restore button sends the complete settings, the
 * fixture keeps them, and the page then shows the reply. The tests look at both ends: the request
 * on the channel, and the pop-ups and explanation texts afterwards. The stored value, the enabled
 * flag and the willingness to answer can be set per test, and must be set before the page opens to
 * affect the opening.
 */
#include "KivoSettings/pages/CalculatorOverlay.h"

#include <gtest/gtest.h>

#include "KivoSettings/tests/pages/PageTestSupport.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using Choice = CalculatorOverlay::Choice;

// Kivo with the calculator on and `settings` stored; a save stores what was sent.
struct CalculatorFixture : testing::PageWindowFixture {
  // Optional because the reply's field is: a save copies the request's value here as it is,
  // present or not.
  std::optional<CalculatorSettings> stored = CalculatorSettings{};
  std::optional<bool> enabled = true;
  bool answers = true;

  CalculatorFixture() {
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      SettingsReply reply;
      // Stored before `reply.calculator` is filled, so the answer to a save already holds the new
      // value.
      if (message == Message::setCalculatorSettings) stored = request.calculator;
      reply.isEnabled = enabled;
      reply.calculator = stored;
      return reply;
    });
  }
  CalculatorOverlay* page() { return open<CalculatorOverlay>(KivoModule::calculator); }
};

TEST(CalculatorOverlayTests, EachChoiceSendsTheWholeSettingsWithThatOneValue) {
  struct Case {
    Choice choice;
    std::string item;
    // Checks just the chosen option; the count of differing fields further down covers the rest.
    std::function<bool(const CalculatorSettings&)> holds;
  };
  // The cases run in order on one page, and each starts from the settings the last one left. A
  // case must therefore differ from the value then in force, or nothing is sent: decimals go from
  // automatic to 0, to 10 and back to automatic.
  const std::vector<Case> cases = {
      {Choice::decimals, "0", [](const auto& s) { return s.decimals == 0; }},
      {Choice::decimals, "10", [](const auto& s) { return s.decimals == 10; }},
      {Choice::decimals, "Automatic", [](const auto& s) { return !s.decimals.has_value(); }},
      {Choice::largeNumbers, "Scientific", [](const auto& s) { return s.largeNumbers == CalculatorSettings::LargeNumbers::scientific; }},
      {Choice::separator, "Period", [](const auto& s) { return s.separator == CalculatorSettings::Separator::period; }},
      {Choice::percent, "Of the left side", [](const auto& s) { return s.percent == CalculatorSettings::Percent::ofLeftSide; }},
      {Choice::currency, "Off", [](const auto& s) { return !s.currency; }},
  };
  CalculatorFixture f;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::calculator));
  for (const auto& c : cases) {
    // Clears the record so that exactly one request can be expected for each case.
    f.channel->sent.clear();
    // A copy taken before the choice, as the page's settings change with the reply.
    CalculatorSettings before = page->settings();
    auto titles = page->popUp(c.choice).itemTitles();
    int index = static_cast<int>(std::find(titles.begin(), titles.end(), c.item) - titles.begin());
    page->popUp(c.choice).choose(index);
    auto sent = f.requestsOf(Message::setCalculatorSettings);
    ASSERT_EQ(sent.size(), 1u) << c.item;
    ASSERT_TRUE(sent[0].calculator) << c.item;
    EXPECT_TRUE(c.holds(*sent[0].calculator)) << c.item;
    CalculatorSettings others = *sent[0].calculator;
    EXPECT_EQ(page->settings(), others) << "Kivo's reply shows again";
    EXPECT_EQ(page->popUp(c.choice).titleOfSelectedItem(), c.item);
    // Only that option changed.
    int differing = 0;
    // Each comparison adds 1 when the field differs, so a total of 1 means the four other options
    // were sent unchanged.
    differing += others.largeNumbers != before.largeNumbers;
    differing += others.separator != before.separator;
    differing += others.decimals != before.decimals;
    differing += others.percent != before.percent;
    differing += others.currency != before.currency;
    EXPECT_EQ(differing, 1) << c.item;
  }
  // The item already chosen sends nothing.
  f.channel->sent.clear();
  // The last case left the currency option at "Off", which is item 1, so this picks the current
  // item again.
  page->popUp(Choice::currency).choose(1);
  EXPECT_TRUE(f.channel->sent.empty());
}

TEST(CalculatorOverlayTests, ExplanationsFrameTheCalculatorsOwnResults) {
  CalculatorSettings s;
  EXPECT_EQ(CalculatorOverlay::explanationText(Choice::separator, s), "The result uses the separator you typed.");
  EXPECT_EQ(CalculatorOverlay::explanationText(Choice::decimals, s), "Up to 12 significant digits.");
  EXPECT_EQ(CalculatorOverlay::explanationText(Choice::currency, s), "Type 100 usd in eur. Rates are fetched once a day.");
  s.separator = CalculatorSettings::Separator::comma;
  s.decimals = 2;
  s.currency = false;
  s.percent = CalculatorSettings::Percent::ofLeftSide;
  // The example is typed with a period, so the comma in the result can come only from the setting.
  EXPECT_EQ(CalculatorOverlay::explanationText(Choice::separator, s), "1.5+1 gives 2,5.");
  // Two thirds to two decimals is 0.67, written with the comma set above: the examples follow the
  // other options too.
  EXPECT_EQ(CalculatorOverlay::explanationText(Choice::decimals, s), "2/3 gives 0,67.");
  // 10% is taken of the left side: a tenth of 200 is 20, and the sum is 220.
  EXPECT_EQ(CalculatorOverlay::explanationText(Choice::percent, s), "200+10% gives 220.");
  EXPECT_EQ(CalculatorOverlay::explanationText(Choice::currency, s),
            "Nothing is fetched, and currency codes are not converted.");
  s.separator = CalculatorSettings::Separator::period;
  // The typed separator switches along with the setting, so the example still shows a change from
  // comma to period.
  EXPECT_EQ(CalculatorOverlay::explanationText(Choice::separator, s), "1,5+1 gives 2.5.");
  EXPECT_EQ(CalculatorOverlay::explanationText(Choice::largeNumbers, CalculatorSettings{}),
            "2^40 gives 1099511627776.");
}

TEST(CalculatorOverlayTests, OpeningFollowsTheFlagAndNoAnswerShowsTheDefaultsDisabled) {
  {
    CalculatorFixture f;
    f.enabled = false;
    // The returned page is not used, since the reply closes it.
    f.page();
    EXPECT_FALSE(f.shows(KivoModule::calculator)) << "closed when Kivo says the calculator is off";
  }
  CalculatorFixture f;
  f.answers = false;
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(f.shows(KivoModule::calculator));
  // With no reply the page falls back to default settings, and the disabled controls show that
  // they are not Kivo's.
  EXPECT_EQ(page->settings(), CalculatorSettings{});
  for (Choice c : {Choice::largeNumbers, Choice::separator, Choice::decimals, Choice::percent, Choice::currency}) {
    EXPECT_FALSE(page->popUp(c).isEnabled());
  }
  EXPECT_EQ(page->popUp(Choice::decimals).titleOfSelectedItem(), "Automatic");
  EXPECT_FALSE(page->restoreButton().isEnabled());
  f.render("calculator-page-unanswered");
}

TEST(CalculatorOverlayTests, RestoreDefaultsSendsTheDefaultOnceAndKeyboardAloneDrivesThePage) {
  CalculatorFixture f;
  // All five options differ from their defaults, so a restore that missed one would show in the
  // comparison below.
  f.stored = CalculatorSettings(CalculatorSettings::LargeNumbers::scientific, CalculatorSettings::Separator::comma, 3,
                                CalculatorSettings::Percent::ofLeftSide, false);
  auto* page = f.page();
  ASSERT_NE(page, nullptr);
  f.render("calculator-page-typical");
  EXPECT_TRUE(page->restoreButton().isEnabled());
  ASSERT_TRUE(f.tabTo("kivo.calculatorOverlay.restore"));
  f.key(platform::KeyCode::space, " ");
  auto sent = f.requestsOf(Message::setCalculatorSettings);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].calculator, CalculatorSettings{});
  // The settings now equal the defaults, so there is nothing left to restore.
  EXPECT_FALSE(page->restoreButton().isEnabled());
  EXPECT_EQ(page->popUp(Choice::largeNumbers).titleOfSelectedItem(), "All digits");

  // Tab to the decimals pop-up and step it down with the arrow: "Automatic" → "0".
  ASSERT_TRUE(f.tabTo("kivo.calculatorOverlay.decimals"));
  f.window->sendEvent(platform::Event::arrow(platform::KeyCode::downArrow));
  sent = f.requestsOf(Message::setCalculatorSettings);
  // The count includes the restore above, so the arrow sent one request of its own.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].calculator->decimals, 0);
  // With no decimals 0.67 rounds up to 1, and no separator is needed.
  EXPECT_EQ(page->explanation(Choice::decimals).stringValue(), "2/3 gives 1.");
  // Escape leaves the page as Done does.
  f.key(platform::KeyCode::escape, "\x1b");
  // Lets the closing transition finish before the page is looked for.
  f.env.advance(1);
  EXPECT_FALSE(f.shows(KivoModule::calculator));
}

}  // namespace
}  // namespace kivo
