/*
 * Checks the thirty-day usage chart, the number and date formats it shares with the page, and the
 * layout of a most-opened row. Most chart tests use a bare view 290 points wide, where a day's
 * step is 10 points, and compare its scale, points and tool tips with figures worked out by hand.
 * The drawing test puts the chart in a window instead and compares single pixels of its snapshots.
 * Summaries come from a helper that places the given counts on the newest days, with gaps where a
 * count is missing.
 */
#include "KivoSettings/pages/UsageTimelineView.h"

#include <gtest/gtest.h>

#include <limits>

#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/pages/MostOpenedRow.h"
#include "KivoSettings/pages/UsageFormatting.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "core/settings/UsageLog.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Window.h"

namespace kivo {
namespace {

using platform::Point;
using platform::Rect;
using Counts = std::vector<std::optional<std::int64_t>>;

// Thirty days in the usage calendar, the last one Monday 2 March 2026; `counts` fills the
// newest days (the ones before it are uncounted).
UsageSummary summaryEnding(const Counts& counts, int year = 2026, int month = 3, int day = 2) {
  const auto& calendar = UsageLog::calendar();
  platform::PlistDate today = *calendar.date(year, month, day);
  UsageSummary summary;
  // With five counts this is 25, so they land on days 25 to 29. No more than dayCount may be
  // passed, since the unsigned subtraction would wrap.
  std::size_t firstCounted = UsageSummary::dayCount - counts.size();
  for (int i = 0; i < UsageSummary::dayCount; ++i) {
    auto index = static_cast<std::size_t>(i);
    summary.days.push_back({*calendar.addingDays(today, i - (UsageSummary::dayCount - 1)),
                            index < firstCounted ? std::nullopt : counts[index - firstCounted]});
  }
  return summary;
}

// The chart in a window of its own, at the size the overview gives it.
struct ChartHost {
  // Declared before the window, so the environment is set up first and taken down last.
  qor::testing::SettingsEnvironment env;
  std::shared_ptr<platform::Window> window =
      std::make_shared<platform::Window>(Rect{0, 0, 460, 200}, platform::WindowStyle::borderless);
  // At 406 points wide a day's step is 406 / 29 = 14 points, which puts day 25 at x = 350.
  std::shared_ptr<UsageTimelineView> chart = std::make_shared<UsageTimelineView>(Rect{20, 20, 406, 160});
  ChartHost() { window->contentView()->addSubview(chart); }

  void render(const std::string& name) {
    for (auto look : {platform::Appearance::aqua, platform::Appearance::darkAqua}) {
      window->setAppearance(platform::Appearance::named(look));
      platform::HeadlessDisplay::writeArtifact(*window, name + (look == platform::Appearance::aqua ? "-light" : "-dark"));
    }
    // Restores the light look, so pixels read after a rendering compare with those read before it.
    window->setAppearance(platform::Appearance::named(platform::Appearance::aqua));
  }
};

// The two limits matter most: the smallest 64-bit value has no positive counterpart in the same
// type, so formatting it by negating first would overflow.
TEST(UsageFormatting, CountsGroupInThreesAndDatesReadInEnglish) {
  struct {
    std::int64_t count;
    const char* text;
  } counts[] = {{0, "0"},
                {1, "1"},
                {999, "999"},
                {1000, "1,000"},
                {1234, "1,234"},
                {12345, "12,345"},
                {1234567, "1,234,567"},
                {-1234, "-1,234"},
                {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
                {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"}};
  for (const auto& c : counts) EXPECT_EQ(usageCountStyle().format(c.count), c.text) << c.count;

  // The dates of the usage calendar, whatever zone it stands in.
  auto date = *UsageLog::calendar().date(2026, 3, 2);
  EXPECT_EQ(usageDateFormatter("d MMM yyyy").string(date), "2 Mar 2026");
  EXPECT_EQ(usageDateFormatter("d MMM").string(date), "2 Mar");
  EXPECT_EQ(usageDateFormatter("EEE d MMM").string(date), "Mon 2 Mar");
  // Compares addresses, not texts: asking twice for a pattern must hand out the same formatter.
  EXPECT_EQ(&usageDateFormatter("d MMM"), &usageDateFormatter("d MMM")) << "made once";
}

// The ceiling is the largest count and at least 1, so an empty or all-zero chart still has a scale
// to divide by. Uncounted days are passed over: 3, a gap, 7 and 2 give 7.
TEST(UsageTimelineViewTests, TheScaleStandsOnTheLargestCountedDay) {
  struct Case {
    const char* what;
    std::optional<Counts> counts;
    std::int64_t ceiling;
    const char* text;
  } cases[] = {
      {"no summary", std::nullopt, 1, "1"},
      {"nothing counted", Counts{}, 1, "1"},
      {"only zeros", Counts{0, 0, 0}, 1, "1"},
      {"one opening", Counts{1}, 1, "1"},
      {"gaps before counting", Counts{3, std::nullopt, 7, 2}, 7, "7"},
      {"large", Counts{4, 12345, 10}, 12345, "12,345"},
  };
  for (const auto& c : cases) {
    UsageTimelineView chart(Rect{0, 0, 290, 160});
    chart.setSummary(summaryEnding({1}));  // something else first, so each case is a change
    chart.setSummary(c.counts ? std::optional(summaryEnding(*c.counts)) : std::nullopt);
    EXPECT_EQ(chart.ceiling(), c.ceiling) << c.what;
    EXPECT_EQ(chart.ceilingText(), c.text) << c.what;
  }
}

// The plot leaves 16 points above and below for labels, so 160 points of height give 128. With a
// ceiling of 100, a count of 50 on day 28 lies at x = 28 * 10 and y = 144 - 64 = 80.
TEST(UsageTimelineViewTests, DaysLieOnTwentyNineStepsBetweenTheHairlines) {
  UsageTimelineView chart(Rect{0, 0, 290, 160});
  chart.setSummary(summaryEnding({0, 50, 100}));
  EXPECT_EQ(chart.plotRect(), (Rect{0, 16, 290, 128}));
  EXPECT_DOUBLE_EQ(chart.step(), 10);
  EXPECT_EQ(chart.pointFor(0, 0), (Point{0, 144})) << "the oldest day on the left, 0 on the bottom line";
  EXPECT_EQ(chart.pointFor(29, 100), (Point{290, 16})) << "today on the right, the largest on the top line";
  EXPECT_EQ(chart.pointFor(28, 50), (Point{280, 80}));

  // A view shorter than its label bands has a plot of no height; one without width puts
  // everything on the first day.
  chart.setFrameSize({290, 20});
  // Two bands of 16 need 32 points, more than the 20 there are, so the height stops at 0 instead
  // of going negative.
  EXPECT_EQ(chart.plotRect(), (Rect{0, 16, 290, 0}));
  chart.setFrameSize({0, 160});
  // With no width the step is 0, so the day cannot be found by dividing by it.
  for (double x : {-5.0, 0.0, 100.0}) EXPECT_EQ(chart.dayIndexAt(x), 0) << x;
}

// A position is divided by the step, rounded to the nearest day and clamped to the thirty days:
// 284.9 gives day 28 and 285 gives day 29. An uncounted day yields no tip, and the nearest counted
// neighbour is not used in its place.
TEST(UsageTimelineViewTests, ToolTipsNameTheNearestCountedDay) {
  UsageTimelineView chart(Rect{0, 0, 290, 160});
  EXPECT_TRUE(chart.toolTipRects().empty()) << "no summary, no tips";
  chart.setSummary(summaryEnding({}));
  EXPECT_TRUE(chart.toolTipRects().empty()) << "no counted day, no tips";

  // Thursday 26 February has 5 openings, 27 February is not counted, 28 February has 1,
  // 1 March 1,234 and Monday 2 March 1.
  chart.setSummary(summaryEnding({5, std::nullopt, 1, 1234, 1}));
  // Five days are covered but one of them is uncounted, which leaves four areas.
  ASSERT_EQ(chart.toolTipRects().size(), 4u);
  EXPECT_EQ(chart.toolTipRects().front(), (Rect{245, 0, 10, 160})) << "one step wide, centred on day 25";
  EXPECT_EQ(chart.toolTipRects().back(), (Rect{285, 0, 5, 160})) << "cut to the bounds";
  struct {
    double x;
    std::optional<std::string> tip;
  } cases[] = {
      {289.9, "Mon 2 Mar: 1 open"},
      {285, "Mon 2 Mar: 1 open"},  // halfway rounds away from zero
      {284.9, "Sun 1 Mar: 1,234 opens"},
      {276, "Sun 1 Mar: 1,234 opens"},
      {273, "Sat 28 Feb: 1 open"},
      {250, "Thu 26 Feb: 5 opens"},
      {262, std::nullopt},  // 27 February has no count
      {100, std::nullopt},  // before counting began
  };
  for (const auto& c : cases) EXPECT_EQ(chart.toolTipAt({c.x, 80}), c.tip) << c.x;
  // The text form turns a missing tip into an empty string.
  EXPECT_EQ(chart.toolTipText({262, 80}), "");
  EXPECT_EQ(chart.toolTipText({-40, 80}), "") << "clamped to the oldest, uncounted day";
  EXPECT_EQ(chart.toolTipText({900, 80}), "Mon 2 Mar: 1 open") << "clamped to today";
}

TEST(UsageTimelineViewTests, OnlyARealChangeRedrawsOrRebuilds) {
  UsageTimelineView chart(Rect{0, 0, 290, 160});
  // Cleared by hand so that the flag read below can come from setSummary alone.
  chart.setNeedsDisplay(false);
  chart.setSummary(std::nullopt);
  EXPECT_EQ(chart.toolTipBuilds(), 0);
  EXPECT_FALSE(chart.needsDisplay()) << "nil again is no change";

  chart.setSummary(summaryEnding({1, 2}));
  int builds = chart.toolTipBuilds();
  EXPECT_TRUE(chart.needsDisplay());
  chart.setNeedsDisplay(false);
  // A newly built summary with equal contents, so the comparison must be by value.
  chart.setSummary(summaryEnding({1, 2}));
  EXPECT_EQ(chart.toolTipBuilds(), builds);
  EXPECT_FALSE(chart.needsDisplay());

  chart.setFrameSize({290, 160});
  EXPECT_EQ(chart.toolTipBuilds(), builds) << "same size";
  chart.setFrameSize({580, 160});
  EXPECT_EQ(chart.toolTipBuilds(), builds + 1);
  // The step is now 580 / 29 = 20, so today's area would run from 570 to 590 and is cut at 580.
  EXPECT_EQ(chart.toolTipRects().back(), (Rect{570, 0, 10, 160})) << "the tips follow the new width";
}

TEST(UsageTimelineViewTests, DrawsHairlinesLineAreaAndDot) {
  ChartHost host;
  // Takes a fresh snapshot for each reading, so the colour belongs to the summary set at that
  // moment. The background and separator read first, with no summary, are what later readings are
  // compared with.
  auto pixel = [&](double x, double yFromTop) {
    auto image = platform::HeadlessDisplay::snapshot(*host.window);
    // The chart stands 20 points above the window's bottom edge, its y growing downwards.
    return qor::testing::pixelAt(*image, 20 + x, 20 + 160 - yFromTop - 0.5);
  };
  auto background = pixel(200, 80);
  auto separator = pixel(200, 144.5);
  EXPECT_NE(separator, background) << "the bottom hairline";
  EXPECT_NE(pixel(200, 16.5), background) << "the top hairline";
  host.render("statistics-timeline-empty");

  host.chart->setSummary(summaryEnding({1}));
  // One opening is the whole scale: the dot sits on the top line at today.
  auto dot = pixel(405, 14);
  EXPECT_NE(dot, background) << "a dot on the one day, above the hairline";
  EXPECT_NE(dot, separator);
  host.render("statistics-timeline-single");

  Counts rising;
  // Days 3, 10, 17 and 24 drop to 0 and the others climb by ten, so today's 290 is the largest and
  // sets the scale.
  for (int i = 0; i < 30; ++i) rising.push_back(i % 7 == 3 ? 0 : 10 * i);
  host.chart->setSummary(summaryEnding(rising));
  auto line = pixel(406, 16.5);
  EXPECT_NE(line, separator) << "the largest day touches the top line in the accent";
  // Day 25 stands at 250 of 290, about y = 34, so a point at 130 lies well below the line and
  // above the bottom hairline at 144.
  auto underLine = pixel(406 * 25 / 29.0, 130);
  EXPECT_NE(underLine, background) << "the area under the line is tinted";
  host.render("statistics-timeline-typical");

  Counts heavy;
  for (int i = 0; i < 30; ++i) heavy.push_back(9000 + (i * 7919) % 3500);
  // Ends on 31 December, so the drawing also shows the chart with another month and wider day
  // numbers.
  host.chart->setSummary(summaryEnding(heavy, 2026, 12, 31));
  host.render("statistics-timeline-heavy");
}

// The count takes the width it needs at the right edge, and the name gets what remains between the
// icon and the count, with the spacing kept on both sides.
TEST(MostOpenedRowTests, ALongNameGivesWayToTheWholeCount) {
  qor::testing::SettingsEnvironment env;
  MostOpenedRow row(Rect{0, 0, 240, MostOpenedRow::height});
  row.name().setStringValue("A very long document name that cannot possibly fit in the row.pdf");
  row.count().setStringValue("12,345");
  // The row stands in no window, so the layout has to be asked for before frames can be read.
  row.layoutSubtreeIfNeeded();
  Rect count = row.count().frame();
  Rect name = row.name().frame();
  EXPECT_DOUBLE_EQ(count.maxX(), 240);
  EXPECT_DOUBLE_EQ(count.width(), row.count().fittingSize().width) << "the count shows whole";
  EXPECT_DOUBLE_EQ(name.minX(), MostOpenedRow::iconSize + MostOpenedRow::spacing);
  EXPECT_DOUBLE_EQ(name.maxX(), count.minX() - MostOpenedRow::spacing);
  EXPECT_EQ(row.icon().frame(), (Rect{0, 3, 20, 20}));
  EXPECT_EQ(row.fittingSize().height, MostOpenedRow::height);
}

}  // namespace
}  // namespace kivo
