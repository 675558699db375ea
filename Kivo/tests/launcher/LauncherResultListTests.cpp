#include <gtest/gtest.h>

#include <cstdio>

#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/settings/ControlKeyNavigation.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/HeadlessDisplayServer.h"

namespace kivo {
namespace {

using platform::Event;
namespace KeyCode = platform::KeyCode;
namespace ModifierFlag = platform::ModifierFlag;

// The launcher with twenty apps "Zeta Tool 01" to "Zeta Tool 20", typed for so that the list
// holds all of them in order, more than the nine rows of its window.
struct ZetaLauncher : testing::ModesLauncher {
  ZetaLauncher() : ModesLauncher(Deferred{}) {
    for (int i = 1; i <= 20; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Zeta Tool %02d", i);
      apps.emplace_back(name, app(name));
    }
    begin({});
    controller->toggleLauncher();
    type("zeta tool");
    ui.advance(1);
  }
  ResultsView& results() { return controller->content().results(); }
  LauncherPanel& panel() { return controller->panel(); }
  std::string selectedName() {
    auto selected = results().selectedResult();
    return selected ? selected->entry.name : "";
  }
  // A key press as the display delivers it: the characters with Control applied, and without.
  void press(std::uint16_t code, std::string characters, std::string ignoring, std::uint64_t flags) {
    Event e = Event::keyDown(code, std::move(characters), flags);
    e.charactersIgnoringModifiers = std::move(ignoring);
    panel().sendEvent(e);
  }
  void controlKey(char letter) {
    static const std::map<char, std::pair<std::uint16_t, const char*>> keys{
        {'h', {KeyCode::h, "\b"}}, {'j', {KeyCode::j, "\n"}}, {'k', {KeyCode::k, "\v"}}, {'l', {KeyCode::l, "\f"}}};
    auto [code, typed] = keys.at(letter);
    press(code, typed, std::string(1, letter), ModifierFlag::control);
  }
  // The window's point at the middle of a row of the list.
  platform::Point rowPoint(int row) {
    panel().layoutIfNeeded();
    platform::Rect rect = results().rowRect(row);
    return results().convertPointToView({rect.midX(), rect.midY()}, nullptr);
  }
};

TEST(LauncherResultListTests, ControlKeysMoveTheSelectionOnlyWhenSwitchedOn) {
  ZetaLauncher l;
  ASSERT_EQ(l.rowNames().size(), 20u);
  ASSERT_EQ(l.selectedName(), "Zeta Tool 01");
  // Off (the default): Control-J does nothing to the list, and Control-K is the actions chord.
  l.controlKey('j');
  EXPECT_EQ(l.selectedName(), "Zeta Tool 01");
  l.controlKey('k');
  EXPECT_EQ(l.controller->mode(), LauncherController::Mode::actions);
  l.controller->cancel();
  ASSERT_EQ(l.controller->mode(), LauncherController::Mode::apps);

  EXPECT_EQ(ResultsView::footerText(l.results().footer(), l.results().controlKeysNavigate()), "Actions Ctrl+K");

  ControlKeyNavigation::setEnabled(*l.defaults, true);
  // The next showing's footer names the chord that opens the actions then.
  l.controller->toggleLauncher();
  l.ui.advance(1);
  l.controller->toggleLauncher();
  EXPECT_EQ(ResultsView::footerText(l.results().footer(), l.results().controlKeysNavigate()), "Actions Super+K");
  l.type("zeta tool");
  l.controlKey('j');
  l.controlKey('j');
  EXPECT_EQ(l.selectedName(), "Zeta Tool 03");
  // Control-K is Up now, not the action panel.
  l.controlKey('k');
  EXPECT_EQ(l.selectedName(), "Zeta Tool 02");
  EXPECT_EQ(l.controller->mode(), LauncherController::Mode::apps);
  // Down past the window scrolls it, as the arrow key does.
  for (int i = 0; i < 10; ++i) l.controlKey('j');
  EXPECT_EQ(l.selectedName(), "Zeta Tool 12");
  EXPECT_EQ(l.results().firstVisibleRow(), 3);
  // Control-Shift-J is no navigation key.
  l.press(KeyCode::j, "\n", "J", ModifierFlag::control | ModifierFlag::shift);
  EXPECT_EQ(l.selectedName(), "Zeta Tool 12");
  // Control-L and Control-H are Right and Left: in the field they move the caret, not the rows.
  l.controlKey('l');
  l.controlKey('h');
  EXPECT_EQ(l.selectedName(), "Zeta Tool 12");
  EXPECT_EQ(l.controller->mode(), LauncherController::Mode::apps);
}

TEST(LauncherResultListTests, AnInputMethodsCompositionKeepsControlJ) {
  ZetaLauncher l;
  ControlKeyNavigation::setEnabled(*l.defaults, true);
  auto* editor = l.controller->field().currentEditor();
  ASSERT_NE(editor, nullptr);
  editor->setMarkedText("ka", {2, 0}, std::nullopt);
  ASSERT_TRUE(editor->hasMarkedText());
  Event e = Event::keyDown(KeyCode::j, "\n", ModifierFlag::control);
  EXPECT_FALSE(l.panel().controlNavigationEvent(e));
  editor->unmarkText();
  auto arrow = l.panel().controlNavigationEvent(e);
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->keyCode, KeyCode::downArrow);
  EXPECT_EQ(arrow->modifierFlags, ModifierFlag::function | ModifierFlag::numericPad);
}

TEST(LauncherResultListTests, AHeldChoiceIsDroppedByAnotherChord) {
  ZetaLauncher l;
  // Control-2, then Control-K before Control is let go: only the action panel opens.
  l.press(KeyCode::digit2, "2", "2", ModifierFlag::control);
  ASSERT_TRUE(l.panel().heldChoice());
  EXPECT_EQ(l.panel().heldChoice()->entry.name, "Zeta Tool 02");
  l.press(KeyCode::k, "\v", "k", ModifierFlag::control);
  EXPECT_FALSE(l.panel().heldChoice());
  EXPECT_EQ(l.controller->mode(), LauncherController::Mode::actions);
  l.panel().sendEvent(Event::flagsChanged(0));
  EXPECT_TRUE(l.workspace.openRequests().empty());
  EXPECT_FALSE(l.controller->isClosing());

  // Releasing Shift while Control still holds a choice delivers nothing; Control's release does.
  l.controller->cancel();
  l.press(KeyCode::digit2, "2", "2", ModifierFlag::control);
  l.panel().sendEvent(Event::flagsChanged(ModifierFlag::control | ModifierFlag::shift));
  l.panel().sendEvent(Event::flagsChanged(ModifierFlag::control));
  EXPECT_TRUE(l.workspace.openRequests().empty());
  l.panel().sendEvent(Event::flagsChanged(0));
  EXPECT_EQ(l.workspace.openRequests().size(), 1u);
}

TEST(LauncherResultListTests, ADigitWithoutARowHoldsNothing) {
  ZetaLauncher l;
  l.type("zeta tool 20");
  int rows = static_cast<int>(l.rowNames().size());
  ASSERT_LT(rows, 9);
  std::string digit = std::to_string(rows + 1);
  l.press(static_cast<std::uint16_t>(KeyCode::digit2), digit, digit, ModifierFlag::control);
  EXPECT_FALSE(l.panel().heldChoice());
  l.panel().sendEvent(Event::flagsChanged(0));
  EXPECT_TRUE(l.workspace.openRequests().empty());
}

TEST(LauncherResultListTests, TheWheelAndTheMouseReachTheListThroughThePanel) {
  ZetaLauncher l;
  // Three notches down over the list.
  auto* hit = l.controller->host().hitTest(l.rowPoint(4));
  ASSERT_EQ(hit, &l.results()) << (hit ? hit->identifier() : "none");
  for (int i = 0; i < 3; ++i) l.panel().sendEvent(Event::scroll(l.rowPoint(4), 0, -1, false));
  EXPECT_EQ(l.results().firstVisibleRow(), 3);
  EXPECT_EQ(l.selectedName(), "Zeta Tool 04") << "the selection stays in the window";
  ASSERT_TRUE(l.results().scrollIndicatorFrame());
  l.render("launcher-list-scrolled-light", platform::Appearance::aqua);
  l.render("launcher-list-scrolled-dark", platform::Appearance::darkAqua);

  // Press on the window's third row, release on its sixth: nothing runs; the press selected.
  l.panel().sendEvent(Event::mouse(Event::Type::leftMouseDown, l.rowPoint(5)));
  EXPECT_EQ(l.selectedName(), "Zeta Tool 06");
  l.panel().sendEvent(Event::mouse(Event::Type::leftMouseDragged, l.rowPoint(8)));
  l.panel().sendEvent(Event::mouse(Event::Type::leftMouseUp, l.rowPoint(8)));
  EXPECT_TRUE(l.workspace.openRequests().empty());
  EXPECT_FALSE(l.controller->isClosing());

  // A right-click selects its row and opens that row's actions.
  l.panel().sendEvent(Event::mouse(Event::Type::rightMouseDown, l.rowPoint(7)));
  ASSERT_EQ(l.controller->mode(), LauncherController::Mode::actions);
  ASSERT_TRUE(l.controller->actionPanel());
  EXPECT_EQ(l.controller->actionPanel()->list.subject.entry.name, "Zeta Tool 08");
  l.controller->cancel();
  ASSERT_EQ(l.controller->mode(), LauncherController::Mode::apps);

  // A click (press and release on one row) runs that row.
  l.type("zeta tool");
  l.panel().sendEvent(Event::mouse(Event::Type::leftMouseDown, l.rowPoint(2)));
  l.panel().sendEvent(Event::mouse(Event::Type::leftMouseUp, l.rowPoint(2)));
  ASSERT_EQ(l.workspace.openRequests().size(), 1u);
  EXPECT_TRUE(l.controller->isClosing());
}

// Keys that change how many rows the list holds make the card, its shadow and the window shorter
// and taller again: each such frame leaves the top of the card as it was, and shows what a fresh
// drawing of the whole panel would, in the light look and the dark.
TEST(LauncherResultListTests, ACardThatChangesHeightDrawsOnlyWhatChangedAndLooksDrawnAfresh) {
  for (auto appearance : {platform::Appearance::aqua, platform::Appearance::darkAqua}) {
    ZetaLauncher l;
    auto& server = dynamic_cast<platform::HeadlessDisplayServer&>(platform::Application::shared().displayServer());
    l.panel().setAppearance(platform::Appearance::named(appearance));
    l.ui.advance(1);
    while (l.ui.loop.drain() > 0) {
    }
    auto& content = l.controller->content();
    platform::Rect pane = content.convertRectToView(content.paneFrames().searchPane, nullptr);
    for (const char* query : {"zeta tool 2", "zeta tool 20", "zeta tool 2", "zeta tool", "zeta tool 20"}) {
      double height = l.panel().frame().height();
      int presents = server.record(l.panel())->presentCount;
      l.type(query);
      l.ui.advance(1.0 / 60);
      while (l.ui.loop.drain() > 0) {
      }
      const auto* record = server.record(l.panel());
      ASSERT_GT(record->presentCount, presents) << query;
      EXPECT_NE(l.panel().frame().height(), height) << query << ": the card changes height";
      // The pane keeps its place from the top, in window points counted from the bottom.
      platform::Rect paneNow = content.convertRectToView(content.paneFrames().searchPane, nullptr);
      EXPECT_DOUBLE_EQ(l.panel().frame().height() - paneNow.maxY(), height - pane.maxY()) << query;
      pane = paneNow;
      // The typed text is drawn again, not the pane's top edge nor the card's above it.
      platform::Rect paneTop{pane.minX(), pane.maxY() - 3, pane.width(), 3 + 14};
      for (const platform::Rect& r : record->lastDamage) {
        EXPECT_FALSE(r.intersects(paneTop)) << query << ": the top of the card is drawn again";
      }
      auto fresh = platform::HeadlessDisplay::snapshot(l.panel());
      ASSERT_TRUE(fresh);
      const platform::Image& shown = *record->presented;
      ASSERT_EQ(shown.pixelHeight(), fresh->pixelHeight()) << query;
      int differing = 0;
      for (int y = 0; y < shown.pixelHeight(); ++y) {
        for (int x = 0; x < shown.pixelWidth(); ++x) differing += shown.pixel(x, y) != fresh->pixel(x, y);
      }
      EXPECT_EQ(differing, 0) << query << " in " << appearance;
    }
    platform::HeadlessDisplay::writeArtifact(l.panel(), std::string("launcher-card-shrunk-") +
                                                          (appearance == platform::Appearance::aqua ? "light" : "dark"));
  }
}

}  // namespace
}  // namespace kivo
