#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Kivo/panel/EmojiGridView.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Event.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

std::string utf8(char32_t c) {
  std::string out;
  out += static_cast<char>(0xF0 | (c >> 18));
  out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// A catalog of distinct emoji named "Emoji <n>", in a heading per section.
struct Grid {
  platform::testing::UIEnvironment ui;
  std::shared_ptr<EmojiGridView> view = std::make_shared<EmojiGridView>();
  std::shared_ptr<const EmojiCatalog> catalog;

  explicit Grid(std::vector<int> sectionSizes) { fill(sectionSizes, {}); }
  // One untitled section of these emoji, in order.
  struct Untitled {
    std::vector<std::string> emoji;
  };
  explicit Grid(const Untitled& section) { fill({static_cast<int>(section.emoji.size())}, section.emoji); }
  void fill(const std::vector<int>& sectionSizes, const std::vector<std::string>& emoji) {
    std::vector<EmojiRecord> records;
    std::vector<EmojiSection> sections;
    int position = 0;
    for (std::size_t s = 0; s < sectionSizes.size(); ++s) {
      EmojiSection section{emoji.empty() ? std::optional<std::string>("Section " + std::to_string(s)) : std::nullopt, {}};
      for (int i = 0; i < sectionSizes[s]; ++i, ++position) {
        std::string text = emoji.empty() ? utf8(U'\U0001F300' + static_cast<char32_t>(position))
                                         : emoji[static_cast<std::size_t>(position)];
        records.push_back({text, "Emoji " + std::to_string(position), "Emoji " + std::to_string(position)});
        section.positions.push_back(position);
      }
      sections.push_back(section);
    }
    catalog = std::make_shared<const EmojiCatalog>(EmojiCatalog::make(records, nullptr));
    auto size = view->shape().size();
    view->setFrame({0, 0, size.width, size.height - view->shape().headerHeight()});
    view->setHidden(false);
    view->setContents(sections, catalog);
  }
  int columns() const { return view->grid().columns; }
  platform::Event mouse(platform::Event::Type type, int cell, std::uint64_t flags = 0) const {
    auto rect = view->cellRect(cell);
    return platform::Event::mouse(type, view->convertPointToView({rect->midX(), rect->midY()}, nullptr), flags);
  }
};

TEST(EmojiGridViewTests, EmptySectionsHaveNoLinesNoSelectionAndNoFooter) {
  Grid g(std::vector<int>{});
  EXPECT_TRUE(g.view->grid().lines.empty());
  EXPECT_EQ(g.view->lineTops(), std::vector<double>{0});
  EXPECT_FALSE(g.view->scrollIndicatorFrame());
  EXPECT_FALSE(g.view->selectedResult());
  EXPECT_FALSE(g.view->footerName());
  EXPECT_FALSE(g.view->setOffset(40));
}

TEST(EmojiGridViewTests, KeyboardStepsRevealTheCellAndItsHeading) {
  // Two tall sections: the window of nine rows cannot hold them.
  Grid g({120, 120});
  int columns = g.columns();
  double v = g.view->visibleHeight();
  ASSERT_GT(g.view->lineTops().back(), v);
  // Walking down: the first move off the window's bottom puts the row's bottom on it exactly.
  int cell = 0;
  while (g.view->offset() == 0) {
    cell = g.view->grid().move(cell, EmojiGrid::Direction::down);
    g.view->select(cell, true);
  }
  int line = g.view->grid().lineOfCell(cell);
  EXPECT_EQ(g.view->lineTops()[static_cast<std::size_t>(line) + 1] - g.view->offset(), v)
      << "line " << line << " offset " << g.view->offset() << " cell " << cell;
  // The first row of the second section: its heading comes into view with it when moving up.
  int second = 120;
  g.view->select(second + columns, true);
  g.view->setOffset(g.view->lineTops()[static_cast<std::size_t>(g.view->grid().lineOfCell(second))] + 1);
  g.view->select(second, true);
  int heading = g.view->grid().lineOfCell(second) - 1;
  ASSERT_TRUE(std::holds_alternative<EmojiGrid::Heading>(g.view->grid().lines[static_cast<std::size_t>(heading)]));
  EXPECT_EQ(g.view->offset(), g.view->lineTops()[static_cast<std::size_t>(heading)]);
  // A selection outside the grid is ignored.
  g.view->select(100000, true);
  EXPECT_EQ(g.view->selection(), second);
  EXPECT_EQ(*g.view->selectedResult(), g.catalog->resultAt(second));
}

TEST(EmojiGridViewTests, WheelKeepsFractionsAndTheSelectionVisible) {
  Grid g({200});
  auto wheel = [&](double dy, bool precise, platform::Event::Phase phase = platform::Event::Phase::changed) {
    platform::Event e = platform::Event::mouse(platform::Event::Type::scrollWheel, {10, 10});
    e.scrollingDeltaY = dy;
    e.hasPreciseScrollingDeltas = precise;
    e.phase = phase;
    g.view->scrollWheel(e);
  };
  // At the top, scrolling further up stays put and forgets the remainder.
  wheel(1.4, true);
  EXPECT_EQ(g.view->offset(), 0);
  EXPECT_EQ(g.view->scrollRemainder(), 0);
  // Three trackpad steps of 0.4 down: nothing, nothing, one point; 0.2 carried.
  wheel(-0.4, true);
  wheel(-0.4, true);
  EXPECT_EQ(g.view->offset(), 0);
  wheel(-0.4, true);
  EXPECT_EQ(g.view->offset(), 1);
  EXPECT_NEAR(g.view->scrollRemainder(), -0.2, 1e-9);
  // A new gesture starts from no remainder; a notch moves one cell.
  wheel(-1, false, platform::Event::Phase::began);
  EXPECT_EQ(g.view->offset(), 1 + g.view->cellSide());
  // Scrolling the selected first cell out of the fully visible lines moves the selection
  // onto the nearest fully visible line, in its column.
  for (int i = 0; i < 5; ++i) wheel(-1, false);
  auto [first, end] = g.view->fullyVisibleLines();
  int line = g.view->grid().lineOfCell(g.view->selection());
  EXPECT_GE(line, first);
  EXPECT_LT(line, end);
  EXPECT_EQ(g.view->selection() % g.columns(), 0);
  // The knob runs down the right edge and keeps at least 20 points.
  auto knob = g.view->scrollIndicatorFrame();
  ASSERT_TRUE(knob);
  EXPECT_GE(knob->height(), 20);
  EXPECT_GT(knob->minY(), 0);
}

TEST(EmojiGridViewTests, ClicksActivateOnlyWhereTheyPressedAndSecondaryClicksOpenActions) {
  Grid g({30});
  std::vector<int> activated, secondary;
  g.view->onActivate = [&](int cell) { activated.push_back(cell); };
  g.view->onSecondaryClick = [&](int cell) { secondary.push_back(cell); };
  using T = platform::Event::Type;
  g.view->mouseDown(g.mouse(T::leftMouseDown, 3));
  EXPECT_EQ(g.view->selection(), 3);
  g.view->mouseUp(g.mouse(T::leftMouseUp, 3));
  g.view->mouseDown(g.mouse(T::leftMouseDown, 4));
  g.view->mouseUp(g.mouse(T::leftMouseUp, 5));
  EXPECT_EQ(activated, std::vector<int>{3});
  g.view->mouseDown(g.mouse(T::leftMouseDown, 6, platform::ModifierFlag::control));
  g.view->rightMouseDown(g.mouse(T::rightMouseDown, 7));
  EXPECT_EQ(secondary, (std::vector<int>{6, 7}));
  EXPECT_EQ(g.view->selection(), 7);
  // Headings and the footer area are no cells.
  EXPECT_FALSE(g.view->cellAt({30, 5}));
  EXPECT_FALSE(g.view->cellAt({30, g.view->visibleHeight() + 10}));
}

TEST(EmojiGridViewTests, ShapeChangesKeepOrRebuildByColumnCount) {
  Grid g({80});
  g.view->select(9, true);
  PanelShape wider = g.view->shape();
  wider.layout.width.extra += 10;
  ASSERT_EQ(wider.emojiColumns(), g.view->shape().emojiColumns()) << "ten points add no column";
  int revision = g.view->revision();
  g.view->setShape(wider);
  EXPECT_EQ(g.view->selection(), 9);
  EXPECT_EQ(g.view->revision(), revision);
  PanelShape widest = wider;
  widest.layout.width.extra += 90;
  g.view->setShape(widest);
  EXPECT_NE(g.view->grid().columns, wider.emojiColumns());
  EXPECT_EQ(g.view->selection(), 0);
  EXPECT_GT(g.view->revision(), revision);
}

double labelWidth(const std::string& text) {
  return platform::TextLayout::measure(
             platform::AttributedString(text, {platform::Font::system(11, platform::FontWeight::medium),
                                               platform::Color::black()}))
      .width;
}

TEST(EmojiGridViewTests, NamesAreCutAtWholeCharactersWithoutABlankBeforeTheEllipsis) {
  const std::string name = "face with tears of joy";
  const std::string dots = "\u2026";
  EXPECT_EQ(EmojiGridView::fitName(name, 1000), name);
  EXPECT_EQ(EmojiGridView::fitName(name, 2), dots) << "narrower than the ellipsis";
  EXPECT_EQ(EmojiGridView::fitName("x", 1), dots) << "one character that does not fit";
  // Every cut fits, ends in the ellipsis, keeps no blank before it, and is the longest: the
  // next longer prefix (past blanks) would not fit.
  for (double width = 15; width < labelWidth(name); width += 7) {
    std::string cut = EmojiGridView::fitName(name, width);
    ASSERT_TRUE(cut.ends_with(dots)) << width;
    EXPECT_LE(labelWidth(cut), width);
    std::string prefix = cut.substr(0, cut.size() - dots.size());
    EXPECT_FALSE(prefix.ends_with(" ")) << width;
    EXPECT_TRUE(name.starts_with(prefix)) << width;
    std::size_t next = prefix.size() + 1;
    while (next < name.size() && name[next - 1] == ' ') ++next;
    if (next < name.size()) {
      EXPECT_GT(labelWidth(name.substr(0, next) + dots), width) << width;
    }
  }
  // A flag is one character of eight bytes: never split into its code points.
  std::string flags = "🇩🇰🇩🇰🇩🇰🇩🇰🇩🇰🇩🇰🇩🇰🇩🇰";
  std::string cut = EmojiGridView::fitName(flags, 60);
  EXPECT_EQ((cut.size() - dots.size()) % 8, 0u);
}

TEST(EmojiGridViewTests, ASelectionMoveRedrawsNoLineAndAScrollDrawsOnlyNewLines) {
  Grid g({200});
  auto bitmap = platform::BitmapContext::make(g.view->bounds().size, 2);
  ASSERT_TRUE(bitmap);
  g.view->draw(bitmap->context(), g.view->bounds());
  int first = g.view->linesRendered();
  auto [lo, hi] = g.view->linesInView();
  EXPECT_EQ(first, hi - lo);
  g.view->select(1, true);
  g.view->draw(bitmap->context(), g.view->bounds());
  EXPECT_EQ(g.view->linesRendered(), first);
  g.view->setOffset(g.view->cellSide());
  g.view->draw(bitmap->context(), g.view->bounds());
  EXPECT_LE(g.view->linesRendered(), first + 2);
  g.view->dropRenderings();
  g.view->draw(bitmap->context(), g.view->bounds());
  EXPECT_GE(g.view->linesRendered(), 2 * first);
}

// Pixels of a rectangle (in points) that are clearly a colour rather than grey, and those that
// hold any ink at all.
std::pair<int, int> colouredAndInked(const platform::BitmapContext& bitmap, platform::Rect r) {
  int coloured = 0, inked = 0;
  double s = bitmap.scale();
  for (int y = static_cast<int>(r.minY() * s); y < static_cast<int>(r.maxY() * s); ++y) {
    for (int x = static_cast<int>(r.minX() * s); x < static_cast<int>(r.maxX() * s); ++x) {
      auto p = bitmap.pixel(x, y);
      int high = std::max({p.red, p.green, p.blue});
      int low = std::min({p.red, p.green, p.blue});
      if (p.alpha > 200 && high - low > 80) ++coloured;
      if (p.alpha > 100 && high < 160) ++inked;
    }
  }
  return {coloured, inked};
}

TEST(EmojiGridViewRenderTests, CellsShowTheFontsColourPicturesAndTextOnlyWhereItHasNone) {
  // Sequences the font shapes into one picture each, and a letter it has no glyph for.
  std::vector<std::string> emoji{"\U0001F44D", "\U0001F1E9\U0001F1F0", "1\uFE0F\u20E3", "\U0001F44D\U0001F3FD",
                                 "\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F600", "\u2764\uFE0F", "a"};
  Grid g(Grid::Untitled{emoji});
  ASSERT_TRUE(EmojiGridView::imageSource()) << "the colour emoji font is missing";
  auto bitmap = platform::BitmapContext::make(g.view->bounds().size, 2);
  ASSERT_TRUE(bitmap);
  g.view->draw(bitmap->context(), g.view->bounds());
  if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(bitmap->makeImage()->writePNG(std::filesystem::path(folder) / "emoji-grid-colour-cells.png"));
  }
  EXPECT_EQ(g.view->cellsDrawnAsText(), 1) << "only the letter";
  for (int cell = 0; cell < static_cast<int>(emoji.size()); ++cell) {
    auto rect = g.view->cellRect(cell);
    ASSERT_TRUE(rect);
    auto [coloured, inked] = colouredAndInked(*bitmap, *rect);
    if (cell == 2 || cell == 4) {
      // Noto draws the keycap and the family in muted blues and greys.
      EXPECT_GT(inked, 400) << "cell " << cell << " shows no picture";
    } else if (cell + 1 < static_cast<int>(emoji.size())) {
      EXPECT_GT(coloured, 400) << "cell " << cell << " shows no colour picture";
    } else {
      EXPECT_EQ(coloured, 0) << "the letter is text in one ink";
      EXPECT_GT(inked, 20) << "the letter is drawn in its cell";
    }
  }
  // Every picture sits on the same baseline and centre as its neighbours: the cells' bitmaps
  // are the same height, so their top rows of ink lie together.
  auto topOfInk = [&](int cell) {
    auto r = *g.view->cellRect(cell);
    for (int y = static_cast<int>(r.minY() * 2); y < static_cast<int>(r.maxY() * 2); ++y) {
      for (int x = static_cast<int>(r.minX() * 2); x < static_cast<int>(r.maxX() * 2); ++x) {
        if (bitmap->pixel(x, y).alpha > 250) return y - static_cast<int>(r.minY() * 2);
      }
    }
    return -1;
  };
  EXPECT_NEAR(topOfInk(0), topOfInk(5), 4);
}

}  // namespace
}  // namespace kivo
