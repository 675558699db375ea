#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Kivo/panel/ResultsView.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/HeadlessDisplayServer.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

using platform::Event;
using platform::Rect;

std::vector<SearchResult> namedRows(int count, const std::string& prefix = "Row ") {
  std::vector<SearchResult> rows;
  for (int i = 0; i < count; ++i) {
    std::string name = prefix + std::to_string(i);
    rows.push_back(SearchResult::fromEntry(AppEntry(name, "/apps/" + name + ".desktop")));
  }
  return rows;
}

// A result list of the standard panel's width, as wide as the launcher's card, with counters
// on its callbacks.
struct List {
  platform::testing::UIEnvironment ui;
  std::shared_ptr<ResultsView> view = std::make_shared<ResultsView>();
  std::vector<int> activated;
  std::vector<std::string> secondary;
  int selectionChanges = 0;

  explicit List(int count, int rowHeight = 36) {
    PanelLayout layout;
    layout.rowHeight = RowHeight(rowHeight);
    view->setShape({layout, PanelShape::Form::launcher});
    view->setFrame({0, 0, PanelShape::standard().width(), 9 * static_cast<double>(rowHeight) + 32});
    view->onActivate = [this](int row) { activated.push_back(row); };
    view->onSecondaryClick = [this](const SearchResult& result) { secondary.push_back(result.entry.name); };
    view->onSelectionChange = [this] { ++selectionChanges; };
    view->setRows(namedRows(count));
  }
  Event mouse(Event::Type type, int row, std::uint64_t flags = 0) const {
    Rect rect = view->rowRect(row);
    return Event::mouse(type, view->convertPointToView({rect.midX(), rect.midY()}, nullptr), flags);
  }
  // A trackpad's movement in points, or a mouse wheel's notches.
  void wheel(double dy, bool precise, Event::Phase phase = Event::Phase::none) {
    Event e = Event::scroll({20, 20}, 0, dy, precise);
    e.phase = phase;
    view->scrollWheel(e);
  }
};

TEST(ResultsViewTests, TheWheelScrollsWholeRowsAndKeepsTheSelectionInTheWindow) {
  List l(30);
  double h = 36;
  l.view->select(13);
  ASSERT_EQ(l.view->firstVisibleRow(), 5);
  // Three trackpad moves of 0.4 row: the third crosses a whole row towards the top.
  l.wheel(0.4 * h, true, Event::Phase::began);
  l.wheel(0.4 * h, true, Event::Phase::changed);
  EXPECT_EQ(l.view->firstVisibleRow(), 5);
  l.wheel(0.4 * h, true, Event::Phase::changed);
  EXPECT_EQ(l.view->firstVisibleRow(), 4);
  EXPECT_NEAR(l.view->scrollRemainder(), 0.2, 1e-9);
  // A new gesture throws the old remainder away.
  l.wheel(0.1 * h, true, Event::Phase::began);
  EXPECT_NEAR(l.view->scrollRemainder(), 0.1, 1e-9);
  l.wheel(0, true, Event::Phase::began);
  EXPECT_EQ(l.view->scrollRemainder(), 0);
  // A mouse wheel's notch is one row; down moves the window down.
  l.wheel(-1, false);
  EXPECT_EQ(l.view->firstVisibleRow(), 5);
  EXPECT_EQ(l.view->selection(), 12) << "pulled in when the window moved up, kept since";
  // Scrolled far down, the selection that left the window is pulled to its first row.
  int changes = l.selectionChanges;
  l.wheel(-10, false);
  EXPECT_EQ(l.view->firstVisibleRow(), 15);
  EXPECT_EQ(l.view->selection(), 15);
  EXPECT_EQ(l.selectionChanges, changes + 1);
  // At the end the list stays and forgets what was left of a row.
  l.wheel(-0.5 * h, true, Event::Phase::began);
  l.wheel(-10 * h, true, Event::Phase::changed);
  EXPECT_EQ(l.view->firstVisibleRow(), 21);
  l.wheel(-2 * h, true, Event::Phase::changed);
  EXPECT_EQ(l.view->firstVisibleRow(), 21);
  EXPECT_EQ(l.view->scrollRemainder(), 0);
  EXPECT_EQ(l.view->selection(), 21);

  // Nine rows fit: the wheel passes the list by.
  List short_(9);
  short_.wheel(-3, false);
  EXPECT_EQ(short_.view->firstVisibleRow(), 0);
  EXPECT_EQ(short_.view->scrollRemainder(), 0);
}

TEST(ResultsViewTests, TheScrollIndicatorShowsTheWindowsShareAndPlace) {
  List l(20);
  double w = l.view->bounds().width();
  // Nine of twenty rows along a track of nine rows of 36 points.
  EXPECT_EQ(l.view->scrollIndicatorFrame(), (Rect{std::round(w - 8.5), 0, 3, 146}));
  l.view->select(19);
  ASSERT_EQ(l.view->firstVisibleRow(), 11);
  EXPECT_EQ(l.view->scrollIndicatorFrame(), (Rect{std::round(w - 8.5), 178, 3, 146}));
  // The last possible window does not move further; selecting row 3 puts it first.
  EXPECT_FALSE(l.view->scrollToRow(15));
  l.view->select(3);
  EXPECT_EQ(l.view->firstVisibleRow(), 3);
  EXPECT_EQ(l.view->scrollIndicatorFrame()->minY(), std::round(3 * (324.0 - 146) / 11));
  // A list that fits, or none, shows no knob; a long one never gets a knob under 20 points.
  EXPECT_FALSE(List(9).view->scrollIndicatorFrame());
  EXPECT_FALSE(List(0).view->scrollIndicatorFrame());
  EXPECT_EQ(List(400).view->scrollIndicatorFrame()->height(), 20);
}

TEST(ResultsViewTests, ARowRunsOnAReleaseOverTheSameRowShowingTheSameResult) {
  List l(12);
  // Press on row 2, release on row 3: row 2 is selected by the press, and nothing runs.
  l.view->mouseDown(l.mouse(Event::Type::leftMouseDown, 2));
  EXPECT_EQ(l.view->selection(), 2);
  EXPECT_TRUE(l.activated.empty()) << "a press alone runs nothing";
  l.view->mouseUp(l.mouse(Event::Type::leftMouseUp, 3));
  EXPECT_TRUE(l.activated.empty());
  EXPECT_EQ(l.view->selection(), 2);
  // Press and release on row 4 run row 4, once.
  l.view->mouseDown(l.mouse(Event::Type::leftMouseDown, 4));
  l.view->mouseUp(l.mouse(Event::Type::leftMouseUp, 4));
  EXPECT_EQ(l.activated, std::vector<int>{4});
  // A release without a press runs nothing.
  l.view->mouseUp(l.mouse(Event::Type::leftMouseUp, 4));
  EXPECT_EQ(l.activated.size(), 1u);
  // The list changed between press and release: the row shows another result now.
  l.view->mouseDown(l.mouse(Event::Type::leftMouseDown, 2));
  l.view->setRows(namedRows(12, "Other "));
  l.view->mouseUp(l.mouse(Event::Type::leftMouseUp, 2));
  EXPECT_EQ(l.activated.size(), 1u);
}

TEST(ResultsViewTests, ASecondaryClickSelectsTheRowBeforeItIsReported) {
  List l(12);
  std::vector<int> selectedWhenReported;
  l.view->onSecondaryClick = [&](const SearchResult& result) {
    l.secondary.push_back(result.entry.name);
    selectedWhenReported.push_back(l.view->selection());
  };
  l.view->rightMouseDown(l.mouse(Event::Type::rightMouseDown, 5));
  // A Control-click is one as well, and its release runs nothing.
  l.view->mouseDown(l.mouse(Event::Type::leftMouseDown, 7, platform::ModifierFlag::control));
  l.view->mouseUp(l.mouse(Event::Type::leftMouseUp, 7));
  EXPECT_EQ(l.secondary, (std::vector<std::string>{"Row 5", "Row 7"}));
  EXPECT_EQ(selectedWhenReported, (std::vector<int>{5, 7}));
  EXPECT_TRUE(l.activated.empty());
  // Below the last row nothing happens.
  List few(3);
  few.view->rightMouseDown(Event::mouse(Event::Type::rightMouseDown,
                                        few.view->convertPointToView({40, few.view->rowRect(2).maxY() + 10}, nullptr)));
  EXPECT_TRUE(few.secondary.empty());
  EXPECT_EQ(few.view->selection(), 0);
}

TEST(ResultsViewTests, AnEqualListGoesBackToTheFirstRowAndTheTop) {
  List l(20);
  l.view->select(15);
  l.wheel(0.5 * 36, true, Event::Phase::began);
  ASSERT_EQ(l.view->firstVisibleRow(), 7);
  int changes = l.selectionChanges;
  l.view->setRows(namedRows(20));
  EXPECT_EQ(l.view->selection(), 0);
  EXPECT_EQ(l.view->firstVisibleRow(), 0);
  EXPECT_EQ(l.view->scrollRemainder(), 0);
  EXPECT_EQ(l.selectionChanges, changes + 1);
  // Selecting the selected row again reports nothing.
  l.view->select(0);
  EXPECT_EQ(l.selectionChanges, changes + 1);
  // The highlight sits behind the selected row, 14 points in from each side, radius 9.
  EXPECT_EQ(l.view->selectionFrame(), (Rect{14, 0, l.view->bounds().width() - 28, 36}));
  EXPECT_EQ(ResultsView::selectionRadius, 9);
  l.wheel(-12, false);
  l.view->select(l.view->firstVisibleRow() + 1);
  l.view->scrollToRow(0);
  EXPECT_FALSE(l.view->selectionFrame()) << "a selection out of the window has no highlight";
}

TEST(ResultsViewTests, RowPartsFollowTheRowHeight) {
  // Row height, icon side, text start and the room a title has.
  struct Case {
    int rowHeight;
    double icon, textX, lessWidth;
  };
  for (Case c : {Case{36, 21, 53, 110}, Case{40, 23, 55, 112}, Case{44, 25, 57, 114}, Case{48, 27, 59, 116}}) {
    SCOPED_TRACE(c.rowHeight);
    List l(12, c.rowHeight);
    double w = l.view->bounds().width();
    // A digit's hint names its chord in words, and titles leave room for the widest of them.
    double hint = ResultsView::widestHintWidth(), wider = hint - ResultsView::minimumHintWidth;
    EXPECT_EQ(l.view->iconSide(), c.icon);
    EXPECT_EQ(l.view->textX(), c.textX);
    EXPECT_EQ(l.view->textWidthLimit(), w - c.lessWidth - wider);
    auto row = l.view->placeRow(2);
    ASSERT_TRUE(row);
    double mid = 2.5 * c.rowHeight;
    EXPECT_EQ(row->icon, (Rect{23, std::round(mid - c.icon / 2), c.icon, c.icon}));
    EXPECT_EQ(row->title.minX(), c.textX);
    EXPECT_EQ(row->title.width(), w - c.lessWidth - wider);
    EXPECT_DOUBLE_EQ(row->title.midY(), mid) << "a title alone is centred on the row";
    EXPECT_EQ(row->hintBox, (Rect{w - 23 - hint, mid - 8, hint, 16}));
    // The icon cache's requests ask for the same side.
    auto requests = ResultsView::iconRequests(l.view->rows(), l.view->shape());
    ASSERT_EQ(requests.size(), 12u);
    EXPECT_EQ(requests[5].points, c.icon);
    EXPECT_EQ(requests[5].entry.path, "/apps/Row 5.desktop");
  }
}

TEST(ResultsViewTests, TitlesAreCutToTheirRoomAndSubtitlesSitUnderThem) {
  List l(0);
  std::vector<SearchResult> rows = namedRows(2);
  rows[0].entry.name = "A very long application name that cannot possibly fit into the row of the list";
  rows[1].subtitle = Subtitle::path("/home/someone/Documents/reports/quarterly.pdf");
  l.view->setRows(rows);
  auto cut = l.view->placeRow(0);
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->titleText.ends_with("…")) << cut->titleText;
  EXPECT_EQ(cut->title.width(), l.view->textWidthLimit());
  auto two = l.view->placeRow(1);
  ASSERT_TRUE(two && two->subtitle);
  EXPECT_EQ(two->subtitleText, "/home/someone/Documents/reports/quarterly.pdf");
  EXPECT_EQ(two->subtitle->minY(), two->title.maxY());
  EXPECT_EQ(two->title.minY(),
            std::round((36 - (two->title.height() + two->subtitle->height())) / 2 + l.view->rowRect(1).minY()));
}

TEST(ResultsViewTests, HintsNumberTheWindowFromItsTopAndMarkTheSelectionWithEnter) {
  List l(20);
  auto hints = [&] {
    std::vector<std::string> out;
    for (int i = l.view->firstVisibleRow(); i < l.view->visibleEnd(); ++i) out.push_back(l.view->hintText(i).value_or("-"));
    return out;
  };
  EXPECT_EQ(hints(), (std::vector<std::string>{"Enter", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+6", "Ctrl+7", "Ctrl+8", "Ctrl+9"}));
  // One row down by the wheel: the digits still run from the window's top.
  l.wheel(-1, false);
  EXPECT_EQ(hints(), (std::vector<std::string>{"Enter", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+6", "Ctrl+7", "Ctrl+8", "Ctrl+9"}));
  EXPECT_EQ(l.view->selection(), 1);
  l.view->select(4);
  EXPECT_EQ(hints(), (std::vector<std::string>{"Ctrl+1", "Ctrl+2", "Ctrl+3", "Enter", "Ctrl+5", "Ctrl+6", "Ctrl+7", "Ctrl+8", "Ctrl+9"}));
  EXPECT_FALSE(l.view->hintText(0)) << "a row above the window has no digit";
  EXPECT_EQ(l.view->placeRow(3)->hint, "Ctrl+3");
  // A notice shows no hint, selected or not.
  std::vector<SearchResult> notices{SearchResult::notice("Loading…", "/"), namedRows(1)[0]};
  l.view->setRows(notices);
  EXPECT_FALSE(l.view->hintText(0));
  EXPECT_EQ(l.view->hintText(1), "Ctrl+2");
  // With no hint to make room for, a notice's text runs on to where the hint would have been.
  std::vector<SearchResult> long_{SearchResult::notice(std::string(200, 'n'), "/"), namedRows(1)[0]};
  long_[1].entry.name = std::string(200, 'n');
  l.view->setRows(long_);
  auto notice = l.view->placeRow(0), named = l.view->placeRow(1);
  ASSERT_TRUE(notice && named);
  EXPECT_GE(notice->title.maxX(), named->hintBox.maxX() - ResultsView::minimumHintWidth);
  EXPECT_LE(notice->title.maxX(), named->hintBox.maxX());
  EXPECT_EQ(named->title.width(), l.view->textWidthLimit());

  // The hint box grows to its text, right-aligned where the narrow box ended, and titles stop
  // short of the widest box.
  l.view->setRows(namedRows(3));
  auto selected = l.view->placeRow(0);
  auto other = l.view->placeRow(1);
  ASSERT_TRUE(selected && other);
  EXPECT_GT(selected->hintBox.width(), ResultsView::minimumHintWidth);
  EXPECT_GT(other->hintBox.width(), ResultsView::minimumHintWidth);
  EXPECT_EQ(other->hintBox.maxX(), selected->hintBox.maxX());
  EXPECT_LE(l.view->textX() + l.view->textWidthLimit(), selected->hintBox.minX());
  EXPECT_GE(other->hintBox.width(), std::ceil(platform::TextLayout::measure(
                                        ResultsView::hintAttributedText("Ctrl+2", platform::Color::black())).width));
  EXPECT_LE(l.view->textX() + l.view->textWidthLimit(), other->hintBox.minX());
}

TEST(ResultsViewTests, FootersNameTheKeysOfTheirModeUnderTheLastRow) {
  using F = ResultsView::Footer;
  struct Case {
    F footer;
    const char* text;
  };
  for (Case c : {Case{F::actions, "Actions Ctrl+K"},
                 Case{F::clipboard, "Copy Ctrl+Enter   Delete Ctrl+Backspace   Actions Ctrl+K"},
                 Case{F::back, "Back Esc"}, Case{F::folder, "Back ←   Actions Ctrl+K"},
                 Case{F::browse, "Browse →   Actions Ctrl+K"}, Case{F::folderBrowse, "Back ←   Browse →   Actions Ctrl+K"},
                 Case{F::textRow, ""}, Case{F::folderTextRow, "Back ←"}}) {
    EXPECT_EQ(ResultsView::footerText(c.footer), c.text);
    EXPECT_EQ(ResultsView::footerAttributedText(c.footer, platform::Color::black()).string(), c.text);
  }
  // While Control with H-J-K-L moves the selection, Control-K is up: the actions are Super-K.
  EXPECT_EQ(ResultsView::footerText(F::actions, true), "Actions Super+K");
  EXPECT_EQ(ResultsView::footerText(F::clipboard, true), "Copy Ctrl+Enter   Delete Ctrl+Backspace   Actions Super+K");
  EXPECT_EQ(ResultsView::footerText(F::back, true), "Back Esc");
  // Each key in its own size: the arrows a size up, the words of the chords between.
  auto text = ResultsView::footerAttributedText(F::folderBrowse, platform::Color::black());
  auto sizeAt = [&](std::string_view piece) {
    std::size_t at = text.string().find(piece);
    for (const auto& run : text.runs()) {
      if (at >= run.start && at < run.start + run.length) return run.attributes.font.size();
    }
    return 0.0;
  };
  EXPECT_EQ(sizeAt("Back"), 11);
  EXPECT_EQ(sizeAt("Ctrl"), 12);
  EXPECT_EQ(sizeAt("←"), 13);
  EXPECT_EQ(sizeAt("→"), 13);
  EXPECT_EQ(sizeAt("K"), 12);

  // Four rows: the divider right under the fourth, the text right-aligned 23 points in.
  List l(4);
  double w = l.view->bounds().width();
  auto placed = l.view->footerPlacement();
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->line, (Rect{14, 4 * 36 + 4, w - 28, 1}));
  EXPECT_EQ(placed->text.minY(), std::floor(4 * 36 + 10.5));
  EXPECT_EQ(placed->text.maxX(), w - 23);
  EXPECT_GT(placed->text.width(), 40);
  l.view->setFooter(F::textRow);
  EXPECT_EQ(l.view->footerPlacement()->text.width(), 0) << "a text row draws the line alone";
  EXPECT_EQ(List(30).view->footerPlacement()->line.minY(), 9 * 36 + 4);
  EXPECT_FALSE(List(0).view->footerPlacement());
}

TEST(ResultsViewTests, AClipRowShowsThePictureItsOwnerGives) {
  List l(3);
  std::vector<std::uint8_t> pixels(40 * 20 * 4, 0xff);
  auto picture = platform::Image::fromPixels(40, 20, pixels, 40 * 4);
  ASSERT_TRUE(picture);
  l.view->customIcon = [&](const AppEntry& entry) -> std::optional<platform::Image> {
    if (entry.name == "Row 1") return picture;
    return std::nullopt;
  };
  EXPECT_EQ(l.view->placeRow(0)->iconSource, ResultsView::RowPlacement::IconSource::cache);
  EXPECT_EQ(l.view->placeRow(1)->iconSource, ResultsView::RowPlacement::IconSource::custom);
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

// A new list on screen draws again only the places that read differently, and what the window
// then shows equals a fresh drawing of the whole list.
TEST(ResultsViewTests, ANewListDrawsOnlyThePlacesThatChanged) {
  List l(12);
  auto& server = dynamic_cast<platform::HeadlessDisplayServer&>(platform::Application::shared().displayServer());
  platform::displayOptions().mainScreenScale = 1;
  platform::Window window(l.view->frame(), platform::WindowStyle::borderless);
  window.setBackingScaleFactor(1);
  window.contentView()->addSubview(l.view);
  window.orderFront();
  auto settle = [&] {
    l.ui.clock.advance(std::chrono::milliseconds(20));
    while (l.ui.loop.drain() > 0) {
    }
  };
  settle();
  int presents = server.record(window)->presentCount;

  auto rows = namedRows(12);
  rows[4] = SearchResult::fromEntry(AppEntry("Another", "/apps/Another.desktop"));
  l.view->setRows(rows);
  settle();
  ASSERT_EQ(server.record(window)->presentCount, presents + 1);
  Rect place = l.view->convertRectToView(l.view->rowRect(4), nullptr);
  ASSERT_EQ(server.record(window)->lastDamage.size(), 1u);
  Rect damage = server.record(window)->lastDamage.front();
  EXPECT_TRUE(damage.intersects(place));
  EXPECT_LE(damage.height(), place.height() + 1);  // that row's place alone

  // Fewer rows: the places left empty and the footer under them are drawn again too.
  l.view->setRows(namedRows(3));
  settle();
  ASSERT_EQ(server.record(window)->presentCount, presents + 2);
  auto fresh = platform::HeadlessDisplay::snapshot(window);
  ASSERT_TRUE(fresh);
  const platform::Image& shown = *server.record(window)->presented;
  ASSERT_EQ(shown.pixelWidth(), fresh->pixelWidth());
  int differing = 0;
  for (int y = 0; y < shown.pixelHeight(); ++y) {
    for (int x = 0; x < shown.pixelWidth(); ++x) differing += shown.pixel(x, y) != fresh->pixel(x, y);
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace kivo
