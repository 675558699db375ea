/*
 * Drives the settings window's Statistics tab with usage replies played by the test, and checks
 * what its tiles, chart, footnote and most-opened rows show. Small helpers build the daily
 * figures, the list and the reply holding them. The fixture stores a reply, has the window ask for
 * it, waits until the warm-up queue and then the main loop are done, and lays the window out
 * before a test looks. Warm-ups are recorded on their own queue under a mutex, icon look-ups on
 * the main thread. Later tests also hold a warm-up back, walk the accessibility tree and draw the
 * tab in light and dark.
 */
#include "KivoSettings/pages/StatisticsPage.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "KivoSettings/pages/MostOpenedRow.h"
#include "KivoSettings/tests/pages/PageTestSupport.h"
#include "core/settings/UsageLog.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessDisplay.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

// Thirty days ending Monday 2 March 2026 in the usage calendar, the newest taking `counts`
// (older days uncounted).
UsageSummary summary(const std::vector<std::int64_t>& counts, std::int64_t total,
                     std::optional<platform::PlistDate> since) {
  const auto& calendar = UsageLog::calendar();
  platform::PlistDate today = *calendar.date(2026, 3, 2);
  UsageSummary out;
  // Index of the oldest counted day: with counts {3} it is 29, so just the last day gets a figure.
  // Pass at most dayCount counts, because the subtraction is unsigned and a longer list would wrap
  // to a huge index and leave the days uncounted.
  std::size_t first = UsageSummary::dayCount - counts.size();
  for (int i = 0; i < UsageSummary::dayCount; ++i) {
    auto index = static_cast<std::size_t>(i);
    // The offset runs from -(dayCount - 1) up to 0, so days are stored oldest first and today
    // comes last.
    out.days.push_back({*calendar.addingDays(today, i - (UsageSummary::dayCount - 1)),
                        index < first ? std::nullopt : std::optional(counts[index - first])});
  }
  out.total = total;
  out.since = since;
  return out;
}

// Counts fall by one from 1234 in the order given, so the first item has 1,234 openings and the
// second 1,233. The path is the name under /home/ada/, which means that equal names give equal
// paths.
std::vector<UsageTopItem> items(std::initializer_list<const char*> names) {
  std::vector<UsageTopItem> out;
  std::int64_t count = 1234;
  for (const char* name : names) out.push_back({std::string("/home/ada/") + name, name, count--});
  return out;
}

// Either part may be nullopt, which stands for a reply without that field. That differs from a
// summary of zeros, for which the tiles show 0 and not a dash.
SettingsReply usageReply(std::optional<UsageSummary> usage, std::optional<std::vector<UsageTopItem>> mostUsed) {
  SettingsReply reply;
  reply.usage = std::move(usage);
  reply.mostUsed = std::move(mostUsed);
  return reply;
}

// A small solid icon per path, so that a row shows which one it got.
platform::Image iconFor(const std::string& path) {
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 0);
  // The remainder plus 40 lies between 40 and 239, so both the shade and 255 minus it fit a byte.
  // The same path gives the same colour throughout a run.
  auto shade = static_cast<std::uint8_t>(std::hash<std::string>{}(path) % 200 + 40);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = shade;
    pixels[i + 1] = static_cast<std::uint8_t>(255 - shade);
    pixels[i + 2] = 120;
    pixels[i + 3] = 255;
  }
  // The last argument is the length of a row: 4 pixels of 4 bytes make 16.
  return *platform::Image::fromPixels(4, 4, pixels, 16);
}

// The settings window on its Statistics tab, Kivo's usage reply played by the test, the files'
// warm-up and icon look-up recorded.
struct StatisticsFixture : testing::PageWindowFixture {
  // What the bridge answers to the next usageStatistics message; nullopt plays a Kivo that gives
  // no answer.
  std::optional<SettingsReply> usage;
  std::mutex mutex;
  std::vector<std::vector<std::string>> warmUps;  // guarded: filled on the warm-up queue
  // Needs no lock: look-ups come after the warmed paths have returned to the main thread, or when
  // the tab is shown there.
  std::vector<std::string> lookUps;

  // The answer and both hooks are set before the tab is selected, so whatever showing it sets off
  // already meets the recorders and not the real files and desktop.
  StatisticsFixture() {
    answer([this](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
      if (message == Message::usageStatistics) return usage;
      return SettingsReply{};
    });
    page().warmUp = [this](std::vector<std::string> paths) {
      std::lock_guard lock(mutex);
      warmUps.push_back(std::move(paths));
    };
    page().lookUpIcon = [this](const std::string& path) -> std::optional<platform::Image> {
      lookUps.push_back(path);
      return iconFor(path);
    };
    window->selectTab("Statistics");
    window->layoutIfNeeded();
  }
  // The hooks capture this fixture and the warm-up queue outlives it. Settling here, while the
  // members still exist, keeps a late block from writing to a destroyed mutex or vector.
  ~StatisticsFixture() { settle(); }

  StatisticsPage& page() { return window->statistics(); }
  // Lets every warm-up end and its result come back to the main thread.
  void settle() {
    // The empty block returns once the warm-ups queued before it have run. The loop is drained
    // after that, since draining first would miss results those warm-ups had yet to post.
    StatisticsPage::warmUpQueue().sync([] {});
    env.loop.drain();
  }
  // Plays one full round: the window asks, the reply is applied, missing paths are warmed and
  // their icons looked up. The layout comes last, so a test may read frames straight away.
  void refresh(std::optional<SettingsReply> reply) {
    usage = std::move(reply);
    window->refreshStatus();
    settle();
    window->layoutIfNeeded();
  }
  std::size_t warmUpCount() {
    std::lock_guard lock(mutex);
    return warmUps.size();
  }
  bool rowShown(std::size_t index) { return !page().topRows().at(index).row->isHidden(); }
  std::vector<bool> rowsShown() {
    std::vector<bool> out;
    for (std::size_t i = 0; i < StatisticsPage::rowCount; ++i) out.push_back(rowShown(i));
    return out;
  }
  std::vector<std::string> tileValues() {
    std::vector<std::string> out;
    for (const auto& tile : page().overview().tiles()) out.push_back(tile->valueLabel().stringValue());
    return out;
  }
  // Identity tells a cached image from a newly made one with the same pixels, so tests can prove
  // that an icon was reused. Null means that the row shows no icon.
  const void* iconShown(std::size_t index) {
    const auto& image = page().topRows().at(index).view->icon().image();
    return image ? image->identity() : nullptr;
  }
};

// No reply and a reply without fields must both end in the same empty state. A filled reply goes
// in before either case, so the checks prove that old figures, rows and icons are cleared and not
// merely that they were absent from the start.
TEST(StatisticsPageTests, WithoutFiguresTheTabShowsItsEmptyState) {
  StatisticsFixture f;
  std::vector<std::string> dashes(4, "\u2013");
  auto& overview = f.page().overview();
  std::vector<std::string> captions;
  for (const auto& tile : overview.tiles()) captions.push_back(tile->caption().stringValue());
  EXPECT_EQ(captions, (std::vector<std::string>{"Today", "Last 7 days", "Last 30 days", "Total"}));
  ASSERT_EQ(f.page().topRows().size(), StatisticsPage::rowCount);

  struct Case {
    const char* what;
    std::optional<SettingsReply> reply;
  } cases[] = {{"no answer", std::nullopt}, {"an answer without either field", SettingsReply{}}};
  for (const auto& c : cases) {
    f.refresh(usageReply(summary({3}, 3, std::nullopt), items({"a.txt"})));  // something shown first
    f.refresh(c.reply);
    EXPECT_EQ(f.tileValues(), dashes) << c.what;
    EXPECT_EQ(overview.footnote().stringValue(), "") << c.what;
    EXPECT_FALSE(overview.timeline().summary()) << c.what;
    EXPECT_EQ(f.rowsShown(), std::vector<bool>(5, false)) << c.what;
    EXPECT_FALSE(f.page().emptyRow()->isHidden()) << c.what << ": only \"Nothing opened yet\" shows";
    EXPECT_EQ(f.iconShown(0), nullptr) << c.what;
  }
  // The request itself must go out even though the first case answers it with nothing.
  EXPECT_TRUE(f.channel->sentAny(Message::usageStatistics));
  EXPECT_FALSE(f.requestsOf(Message::usageStatistics).front().shortcut) << "an empty request";

  // A window without a client passes nothing and shows the same.
  f.window->setClient(nullptr);
  // The message is not sent without a client, so no reply arrives to be applied and the dashes
  // must come from the page itself.
  f.window->refreshStatus();
  EXPECT_EQ(f.tileValues(), dashes);
}

// The tiles sum the newest days, while the total is taken from the reply. In the typical case
// today is 2, the last seven days 0+5+100+20+30+40+2 = 197, and adding the older 900 gives 1,097
// for thirty days. The total of 12 beside two counted openings shows that it is not added up from
// the days.
TEST(StatisticsPageTests, TilesChartAndFootnoteShowKivosFigures) {
  StatisticsFixture f;
  auto since = *UsageLog::calendar().date(2026, 2, 5);
  struct Case {
    const char* what;
    UsageSummary usage;
    std::vector<std::string> tiles;
    const char* footnote;
  } cases[] = {
      {"typical", summary({900, 0, 5, 100, 20, 30, 40, 2}, 1234567, since),
       {"2", "197", "1,097", "1,234,567"}, "Counting since 5 Feb 2026"},
      {"counting not begun", summary({}, 0, std::nullopt), {"0", "0", "0", "0"}, "Nothing counted yet"},
      {"the total reaches past the 30 days", summary({1, 1}, 12, since), {"1", "2", "2", "12"},
       "Counting since 5 Feb 2026"},
  };
  for (const auto& c : cases) {
    f.refresh(usageReply(c.usage, std::nullopt));
    EXPECT_EQ(f.tileValues(), c.tiles) << c.what;
    EXPECT_EQ(f.page().overview().footnote().stringValue(), c.footnote) << c.what;
    EXPECT_EQ(f.page().overview().timeline().summary(), c.usage) << c.what;
    // The figures and the list are independent: a reply with figures but no list still shows the
    // row saying that nothing was opened.
    EXPECT_FALSE(f.page().emptyRow()->isHidden()) << c.what << ": no list in the reply";
  }
}

TEST(StatisticsPageTests, TheListShowsAtMostFiveRowsAndWarmsEveryPath) {
  StatisticsFixture f;
  // Figures are left out here, so the list has to work without them.
  f.refresh(usageReply(std::nullopt, items({"Report.pdf", "Notes"})));
  EXPECT_EQ(f.rowsShown(), (std::vector<bool>{true, true, false, false, false}));
  EXPECT_TRUE(f.page().emptyRow()->isHidden());
  auto& first = *f.page().topRows()[0].view;
  EXPECT_EQ(first.name().stringValue(), "Report.pdf");
  EXPECT_EQ(first.count().stringValue(), "1,234");
  EXPECT_EQ(first.toolTip(), "/home/ada/Report.pdf");
  EXPECT_EQ(f.page().topRows()[1].view->count().stringValue(), "1,233");
  EXPECT_EQ(f.lookUps, (std::vector<std::string>{"/home/ada/Report.pdf", "/home/ada/Notes"}))
      << "looked up once warmed, the tab being in its window";
  EXPECT_NE(f.iconShown(0), nullptr);

  f.refresh(usageReply(std::nullopt, items({"1", "2", "3", "4", "5", "6", "7"})));
  EXPECT_EQ(f.rowsShown(), std::vector<bool>(5, true));
  EXPECT_TRUE(f.page().emptyRow()->isHidden());
  EXPECT_EQ(f.page().items().size(), 7u);
  EXPECT_EQ(f.page().warmed().size(), 7u) << "the paths without a row are warmed too";
  // The recorder is not cleared between refreshes: 2 look-ups from the first list and 5 from this
  // one make 7. The sixth and seventh paths are warmed but have no row that needs an icon.
  EXPECT_EQ(f.lookUps.size(), 7u) << "but only the five shown are looked up";
  EXPECT_EQ(f.page().icons().size(), 5u);

  // Back to two: rows 3 to 5 hide and lose their icons; the others' cache is pruned.
  f.refresh(usageReply(std::nullopt, items({"1", "2"})));
  EXPECT_EQ(f.rowsShown(), (std::vector<bool>{true, true, false, false, false}));
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(f.iconShown(i), nullptr) << i;
  EXPECT_EQ(f.page().icons().size(), 2u);
  // Pruning follows the current list, so the five paths that dropped out are forgotten and would
  // be warmed again if they came back.
  EXPECT_EQ(f.page().warmed(), (std::set<std::string>{"/home/ada/1", "/home/ada/2"}));
}

// The page keeps warmed paths and icons for as long as a path is listed. The test follows one path
// through being kept, dropped and listed again, then has two rows share a path.
TEST(StatisticsPageTests, IconsAreLookedUpOncePerListedPath) {
  StatisticsFixture f;
  auto list = items({"a.txt", "b.txt"});
  f.refresh(usageReply(std::nullopt, list));
  const void* shownA = f.iconShown(0);
  std::size_t warmUps = f.warmUpCount();

  // Applied directly and without settling, so the icon checked next can come from the cache alone
  // and not from a finished warm-up.
  f.page().apply(usageReply(std::nullopt, list));
  EXPECT_EQ(f.warmUpCount(), warmUps) << "the same list again warms nothing";
  EXPECT_EQ(f.iconShown(0), shownA) << "and shows the cached icon at once";
  EXPECT_EQ(f.lookUps.size(), 2u);

  // b leaves the list and comes back: warmed and looked up afresh.
  f.refresh(usageReply(std::nullopt, items({"a.txt"})));
  EXPECT_FALSE(f.page().warmed().contains("/home/ada/b.txt"));
  EXPECT_FALSE(f.page().icons().contains("/home/ada/b.txt"));
  f.refresh(usageReply(std::nullopt, list));
  // One more batch covers both refreshes: the list with just a.txt asked for no warming, and the
  // return of b.txt asked for that path alone.
  EXPECT_EQ(f.warmUpCount(), warmUps + 1);
  EXPECT_EQ(f.warmUps.back(), std::vector<std::string>{"/home/ada/b.txt"});
  EXPECT_EQ(f.lookUps, (std::vector<std::string>{"/home/ada/a.txt", "/home/ada/b.txt", "/home/ada/b.txt"}));

  // The same path twice gets its icon in both rows, from one look-up.
  f.lookUps.clear();
  std::vector<UsageTopItem> twice{{"/home/ada/c.txt", "c", 9}, {"/home/ada/c.txt", "c", 9}};
  f.refresh(usageReply(std::nullopt, twice));
  EXPECT_EQ(f.lookUps, std::vector<std::string>{"/home/ada/c.txt"});
  EXPECT_NE(f.iconShown(1), nullptr);
  EXPECT_EQ(f.iconShown(0), f.iconShown(1));
}

// Warming a file does not depend on the tab being visible, but looking up its icon does. A list
// that arrives while another tab is selected is warmed at once, and its missing icons are fetched
// when the Statistics tab enters the window.
TEST(StatisticsPageTests, IconsWaitUntilTheTabIsShown) {
  StatisticsFixture f;
  f.refresh(usageReply(std::nullopt, items({"a.txt"})));
  f.window->selectTab("General");
  ASSERT_EQ(f.page().overview().window(), nullptr) << "a tab not shown is in no window";
  f.refresh(usageReply(std::nullopt, items({"a.txt", "b.txt"})));
  EXPECT_NE(f.iconShown(0), nullptr) << "cached icons show";
  EXPECT_EQ(f.iconShown(1), nullptr) << "the missing one waits";
  EXPECT_EQ(f.lookUps.size(), 1u);
  EXPECT_TRUE(f.page().warmed().contains("/home/ada/b.txt"));

  EXPECT_TRUE(f.window->selectTabByNumber("4"));
  EXPECT_EQ(f.window->selectedTabTitle(), "Statistics");
  // Nothing is settled after the switch, so selecting the tab must itself look up the waiting
  // icon. The icon of a.txt is not fetched again.
  EXPECT_EQ(f.lookUps, (std::vector<std::string>{"/home/ada/a.txt", "/home/ada/b.txt"}));
  EXPECT_NE(f.iconShown(1), nullptr);
}

// Holds a warm-up at a gate, destroys the window and then lets the warm-up finish, so its result
// reaches the main thread with no page left. A block that relied on the page still being there
// would touch freed memory.
TEST(StatisticsPageTests, ALateWarmUpFindsThePageGone) {
  StatisticsFixture f;
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  f.page().warmUp = [&](std::vector<std::string>) {
    std::unique_lock lock(gate);
    // The predicate covers both orders: if the gate is opened before this block starts to wait, it
    // goes straight through instead of missing the notification.
    opened.wait(lock, [&] { return open; });
  };
  f.usage = usageReply(std::nullopt, items({"a.txt"}));
  // Calls the window directly, because refresh() would settle and wait for ever on a gate that is
  // still closed.
  f.window->refreshStatus();
  f.window.reset();  // the page goes while its file is still being warmed
  {
    std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();
  // Must happen before the test ends: the hook refers to the gate, the condition and the flag, and
  // these locals are destroyed before the fixture settles in its destructor.
  f.settle();  // the block comes back and does nothing
  EXPECT_TRUE(f.lookUps.empty());
}

TEST(StatisticsPageTests, DefaultsTouchFilesAndAskTheDesktop) {
  StatisticsFixture f;
  // The process id keeps runs going on at the same time out of each other's folder.
  auto folder = std::filesystem::temp_directory_path() / ("kivo-statistics-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::path file = folder / "report.pdf";
  { std::ofstream(file) << "x"; }
  std::filesystem::create_symlink(file, folder / "link.pdf");
  // A missing file and a link are warmed without complaint.
  StatisticsPage::defaultWarmUp({(folder / "gone.pdf").string(), (folder / "link.pdf").string()});

  // A page of its own carries the default look-up, since the fixture has replaced the one in its
  // window.
  StatisticsPage fresh;
  ASSERT_TRUE(fresh.lookUpIcon);
  // The simulated desktop has no icons of its own; whatever it answers, a look-up never fails.
  (void)fresh.lookUpIcon(file.string());
  std::filesystem::remove_all(folder);
}

// Switches to the tab with Command-4 and then gathers the texts that assistive tools would find,
// starting from the window's content view.
TEST(StatisticsPageTests, TheTabIsReadByKeyboardAndAssistiveTools) {
  StatisticsFixture f;
  f.refresh(usageReply(summary({4, 8}, 40, *UsageLog::calendar().date(2026, 2, 5)), items({"Report.pdf"})));
  f.window->selectTab("General");
  f.key(platform::KeyCode::digit4, "4", platform::ModifierFlag::command);
  EXPECT_EQ(f.window->selectedTabTitle(), "Statistics");
  std::vector<std::string> texts;
  // A std::function, because the walk calls itself by name. Hidden texts are skipped by looking at
  // their ancestors too, so the walk may enter a hidden row and still gather nothing from it.
  // Elements that are not views have no such state and are kept.
  std::function<void(platform::AccessibilityElement&)> walk = [&](platform::AccessibilityElement& element) {
    if (element.accessibilityRole() == platform::AccessibilityRole::staticText) {
      if (auto* view = dynamic_cast<platform::View*>(&element); view && view->isHiddenOrHasHiddenAncestor()) return;
      texts.push_back(element.accessibilityLabel());
    }
    for (auto* child : element.accessibilityChildren()) {
      if (child) walk(*child);
    }
  };
  walk(*f.window->contentView());
  for (const char* expected : {"Today", "8", "Total", "40", "Counting since 5 Feb 2026", "Most Opened", "Report.pdf",
                               "1,234"}) {
    EXPECT_NE(std::ranges::find(texts, expected), texts.end()) << expected;
  }
  EXPECT_EQ(std::ranges::find(texts, StatisticsPage::emptyText), texts.end()) << "the empty row is hidden";
}

// Draws the tab in both looks (written as artifacts) and checks that the dark one is drawn
// dark: the window's lightness, each pixel weighed by its cover.
void renderBothLooks(StatisticsFixture& f, const std::string& name) {
  std::optional<double> light;
  // Light has to come first, as its result is the measure for the dark one.
  for (const char* look : {"light", "dark"}) {
    bool dark = std::string(look) == "dark";
    f.env.appearance->setPreference(dark ? qor::QorAppearancePreference::dark : qor::QorAppearancePreference::light);
    f.env.advance(0.5);
    f.window->layoutIfNeeded();
    platform::HeadlessDisplay::writeArtifact(*f.window, name + "-" + look);
    auto image = platform::HeadlessDisplay::snapshot(*f.window, 1);
    ASSERT_TRUE(image) << name;
    double sum = 0, cover = 0;
    for (int y = 0; y < image->pixelHeight(); y += 2) {
      for (int x = 0; x < image->pixelWidth(); x += 2) {
        auto p = image->pixel(x, y);
        double a = p.alpha / 255.0;
        // Weighing by alpha keeps transparent pixels from darkening the average: an opaque grey of
        // 100 beside a fully clear pixel gives 100, not 50. The three factors add up to 1, so the
        // result stays between 0 and 255.
        sum += a * (0.2126 * p.red + 0.7152 * p.green + 0.0722 * p.blue);
        cover += a;
      }
    }
    double drawn = cover > 0 ? sum / cover : 0;
    if (!dark) {
      light = drawn;
    } else {
      // The margin is 40 of 255 levels: a light tab at 240 asks for a dark one below 200.
      EXPECT_LT(drawn, *light - 40) << name << ": the dark tab is drawn dark";
    }
  }
  // Back to light, so what the caller does next does not depend on the look drawn last.
  f.env.appearance->setPreference(qor::QorAppearancePreference::light);
  f.env.advance(0.5);
}

// A rectangle of `view` in the coordinates of `other`.
platform::Rect frameIn(platform::View& view, platform::View& other) {
  return view.convertRectToView(view.bounds(), &other);
}

// The tab empty, in typical use and after a year of heavy use, in both looks: the four tiles
// share the width and keep their figures inside, the list rows are as wide as the overview,
// and a long name gives way to the count, which shows whole at the right.
TEST(StatisticsPageTests, Renderings) {
  StatisticsFixture f;
  renderBothLooks(f, "page-statistics-empty");
  EXPECT_EQ(f.tileValues(), std::vector<std::string>(4, "\u2013"));
  EXPECT_EQ(f.rowsShown(), std::vector<bool>(5, false));
  EXPECT_FALSE(f.page().emptyRow()->isHidden());

  auto since = *UsageLog::calendar().date(2026, 2, 10);
  // Twenty-one counts fill the days from 10 February to 2 March, matching the date in the
  // footnote.
  f.refresh(usageReply(summary({0, 3, 12, 7, 0, 9, 14, 22, 5, 11, 8, 16, 4, 19, 13, 6, 10, 2, 15, 12, 9}, 231, since),
                       items({"Mail", "Report.pdf", "Projects"})));
  renderBothLooks(f, "page-statistics-typical");
  EXPECT_EQ(f.rowsShown(), (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(f.page().overview().footnote().stringValue(), "Counting since 10 Feb 2026");

  // A year of heavy use: every day counted, large figures, long names, a full list.
  std::vector<std::int64_t> heavy;
  // The remainder spreads the days between 8,000 and 12,499 without chance, starting 8000, 11419,
  // 10338, so the drawing is the same in each run.
  for (int i = 0; i < 30; ++i) heavy.push_back(8000 + (i * 7919) % 4500);
  std::vector<UsageTopItem> top{
      {"/home/ada/Documents/Quarterly reports/2026/The very long name of a yearly summary spreadsheet.ods",
       "The very long name of a yearly summary spreadsheet that goes on and on.ods", 123456789},
      {"/usr/share/applications/org.gnome.Terminal.desktop", "Terminal", 98765},
      {"/home/ada/Projects", "Projects", 54321},
      {"/home/ada/Pictures/Holiday.jpg", "Holiday.jpg", 4321},
      {"/home/ada/notes.md", "notes.md", 999}};
  f.refresh(usageReply(summary(heavy, 3456789, *UsageLog::calendar().date(2025, 3, 3)), top));
  renderBothLooks(f, "page-statistics-heavy");
  f.window->layoutIfNeeded();
  EXPECT_EQ(f.rowsShown(), std::vector<bool>(5, true));
  EXPECT_EQ(f.tileValues().back(), "3,456,789");

  auto& overview = f.page().overview();
  auto& tiles = overview.tiles();
  for (const auto& tile : tiles) {
    // Half a point of tolerance here and below allows for frames rounded to pixels.
    EXPECT_NEAR(tile->frame().width(), tiles[0]->frame().width(), 0.5) << "the tiles share the width";
    platform::Rect value = frameIn(tile->valueLabel(), *tile);
    EXPECT_LE(value.maxX(), tile->bounds().width() + 0.5) << tile->valueLabel().stringValue();
  }
  // A label narrower than its intrinsic width would cut its text, so comparing the two shows that
  // the largest figure is whole.
  EXPECT_GE(frameIn(tiles.back()->valueLabel(), *tiles.back()).width(),
            tiles.back()->valueLabel().intrinsicContentSize().width - 0.5)
      << "the total fits its tile whole";

  for (std::size_t i = 0; i < StatisticsPage::rowCount; ++i) {
    SCOPED_TRACE(i);
    MostOpenedRow& row = *f.page().topRows()[i].view;
    EXPECT_NEAR(row.frame().width(), overview.frame().width(), 0.5);
    platform::Rect name = frameIn(row.name(), row);
    platform::Rect count = frameIn(row.count(), row);
    EXPECT_GE(count.width(), row.count().intrinsicContentSize().width - 0.5) << "the count shows whole";
    EXPECT_NEAR(count.maxX(), row.bounds().width(), 0.5) << "at the right";
    // At least the row's spacing stays free between name and count, also for short names that end
    // well before it.
    EXPECT_LE(name.maxX(), count.minX() - MostOpenedRow::spacing + 0.5);
  }
  MostOpenedRow& longest = *f.page().topRows()[0].view;
  EXPECT_EQ(longest.count().stringValue(), "123,456,789");
  EXPECT_GT(longest.name().intrinsicContentSize().width, frameIn(longest.name(), longest).width())
      << "the long name is cut short";
}

}  // namespace
}  // namespace kivo
