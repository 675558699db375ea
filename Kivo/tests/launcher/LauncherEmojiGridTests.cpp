/*
 * Drives the emoji grid through the panel with editor commands, after a query that starts with a
 * colon has switched the mode. The switch is waited for before the grid is touched, because it may
 * arrive later than the keystroke. The result of command() tells whether the key was consumed,
 * which is how the tests tell the grid's keys from those left to the text editor.
 */
#include "Kivo/tests/launcher/LauncherModesSupport.h"

namespace kivo {
namespace {

using testing::ModesLauncher;

TEST(LauncherEmojiGridTests, ArrowKeysWalkTheGridAndReturnCopiesTheSelectedCell) {
  ModesLauncher l;
  l.controller->toggleLauncher();
  l.type(":");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::emoji; }));
  EmojiGridView& grid = l.controller->content().emojiGrid();
  ASSERT_FALSE(grid.grid().cells.empty());
  EXPECT_FALSE(grid.isHidden());
  EXPECT_TRUE(l.controller->content().results().isHidden()) << "the grid takes the list's place";
  // The width is read from the grid, so the steps hold for whatever it shows: with 8 columns they
  // visit cells 1, 2, 10, 9 and 1.
  int columns = grid.grid().columns;
  struct Step {
    const char* command;
    int selection;
  };
  // Right, right, down, left, up: the grid's own rules, one cell or one row per key.
  for (const Step& step : std::vector<Step>{{"moveRight:", 1}, {"moveRight:", 2}, {"moveDown:", 2 + columns},
                                            {"moveLeft:", 1 + columns}, {"moveUp:", 1}}) {
    EXPECT_TRUE(l.command(step.command)) << step.command;
    EXPECT_EQ(grid.selection(), step.selection) << step.command;
  }
  // Left at the first cell stays put, and still consumes the key.
  EXPECT_TRUE(l.command("moveLeft:"));
  // The first Left went from 1 to 0; this one finds no cell to its left.
  EXPECT_TRUE(l.command("moveLeft:"));
  EXPECT_EQ(grid.selection(), 0);
  // The footer names the selection; Return copies it and the panel goes.
  EXPECT_TRUE(l.command("moveRight:"));
  // Taken before Return, so that the copy is compared with what was selected at that moment.
  auto chosen = grid.selectedResult();
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(grid.footerName());
  EXPECT_TRUE(l.command("insertNewline:"));
  EXPECT_EQ(l.pasteboard.string(), chosen->entry.opens.as<Opening::Emoji>()->emoji);
  EXPECT_TRUE(l.controller->isClosing());
}

TEST(LauncherEmojiGridTests, TheSameQueryKeepsTheGridAndANewOneStartsAtItsFirstCell) {
  ModesLauncher l;
  l.controller->toggleLauncher();
  l.type(":smil");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::emoji; }));
  EmojiGridView& grid = l.controller->content().emojiGrid();
  ASSERT_GT(grid.grid().cells.size(), 3u);
  l.command("moveRight:");
  l.command("moveRight:");
  // Read after the moves, so an unchanged number means that typing the same query again did not
  // renew the grid.
  int revision = grid.revision();
  l.type(":smil");
  EXPECT_EQ(grid.selection(), 2);
  EXPECT_EQ(grid.revision(), revision);
  l.type(":smile");
  EXPECT_EQ(grid.selection(), 0);
  // A query that finds nothing empties the grid, and the arrows go back to the editor.
  l.type(":qqqqqqqq");
  EXPECT_TRUE(grid.grid().lines.empty());
  EXPECT_FALSE(grid.footerName());
  EXPECT_FALSE(l.command("moveRight:"));
}

TEST(LauncherEmojiGridRenderTests, BrowsingAndSearchingInLightAndDark) {
  for (auto appearance : {platform::Appearance::aqua, platform::Appearance::darkAqua}) {
    std::string suffix = appearance == platform::Appearance::aqua ? "light" : "dark";
    ModesLauncher l;
    l.controller->toggleLauncher();
    l.type(":");
    ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::emoji; }));
    l.command("moveRight:");
    // Twelve rows down is further than the visible part reaches, which is what makes the offset
    // grow.
    for (int i = 0; i < 12; ++i) l.command("moveDown:");
    EXPECT_GT(l.controller->content().emojiGrid().offset(), 0) << "the selection scrolled the grid";
    l.render("launcher-emoji-grid-browse-" + suffix, appearance);
    l.type(":heart");
    l.command("moveDown:");
    l.render("launcher-emoji-grid-search-" + suffix, appearance);
    EXPECT_TRUE(platform::HeadlessDisplay::snapshot(l.controller->panel()));
  }
}

}  // namespace
}  // namespace kivo
