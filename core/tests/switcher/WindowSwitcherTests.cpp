/*
 * Checks the window switcher's rules without touching real windows: which windows are listed, how
 * they are labelled, where the selection starts and how the cards are sized. Windows are plain
 * values combining what the window server reports with optional accessibility facts and an
 * optional ordered-in state. The model first reads the order of windows on other Spaces, then
 * filters and labels them; the session and layout tests work on bare numbers. A missing optional
 * means "not known", and much of the listing logic turns on keeping that apart from false.
 */
#include "core/switcher/WindowSwitcher.h"

#include <gtest/gtest.h>

#include <map>

#include "core/switcher/SwitcherLayout.h"
#include "core/switcher/SwitcherSession.h"

namespace kivo {
namespace {

using WindowSwitcher::Window;
using Facts = Window::Accessibility;

constexpr std::uint64_t here = 1;   // the visible Space
constexpr std::uint64_t there = 2;  // another Space
const WindowSwitcher::SpaceSet visible{here};

// Every window gets id 7 and pid 42, so a test that needs to tell windows apart must set the ids
// itself.
Window window(std::string title, std::vector<std::uint64_t> spaces, std::optional<Facts> facts = std::nullopt,
              std::optional<bool> orderedIn = std::nullopt) {
  return Window{.id = 7, .pid = 42, .serverTitle = std::move(title), .spaces = std::move(spaces),
                .accessibility = std::move(facts), .isOrderedIn = orderedIn};
}

// The values are the accessibility subrole, the title and whether the window is minimized.
const Facts standard{"AXStandardWindow", "Doc", false};
const Facts dialog{"AXDialog", "Doc", false};
const Facts minimized{"AXStandardWindow", "Doc", true};

TEST(WindowSwitcherModel, SettingsAndTheOneTimeScreenRecordingPrompt) {
  auto defaults = platform::makeMemoryDefaults({{"windowSwitcherEnabled", platform::PlistValue("yes")}});
  EXPECT_FALSE(WindowSwitcher::isEnabled(*defaults));  // not a Boolean
  WindowSwitcher::setEnabled(true, *defaults);
  EXPECT_TRUE(WindowSwitcher::isEnabled(*defaults));

  // The call has a side effect: it records that the user was asked. That is why the same call
  // answers differently two lines below, and why the order of these lines matters.
  EXPECT_EQ(WindowSwitcher::screenRecordingStep(*defaults), WindowSwitcher::ScreenRecordingStep::ask);
  EXPECT_EQ(defaults->boolean("screenRecordingAsked"), true);
  EXPECT_EQ(WindowSwitcher::screenRecordingStep(*defaults), WindowSwitcher::ScreenRecordingStep::openSettings);

  // The given shortcut is only a default, returned until another is saved. A refused shortcut
  // makes save() return false.
  auto store = WindowSwitcher::shortcutStore(*defaults, Shortcut{50, Shortcut::command});
  EXPECT_EQ(store.shortcut(), (Shortcut{50, Shortcut::command}));
  EXPECT_FALSE(store.save(Shortcut{50, Shortcut::command | Shortcut::shift}));
  EXPECT_TRUE(store.save(Shortcut{48, Shortcut::option}));
  EXPECT_EQ(defaults->integer("windowSwitcherKeyCode"), 48);
  EXPECT_EQ(store.shortcut(), (Shortcut{48, Shortcut::option}));
}

// A shortcut needs a modifier other than Shift or Caps Lock. Shift is refused even beside Command,
// whereas Caps Lock is ignored: it does no harm next to Control but is not enough alone. Key codes
// end at 65535.
TEST(WindowSwitcherModel, AcceptsShortcut) {
  constexpr std::uint32_t capsLock = 0x400;
  struct Case {
    Shortcut shortcut;
    bool accepted;
  };
  const Case cases[] = {
      {{50, Shortcut::command}, true},
      {{50, Shortcut::command | Shortcut::shift}, false},
      {{12, Shortcut::option}, true},
      {{12, Shortcut::control | capsLock}, true},
      {{12, 0}, false},
      {{12, Shortcut::shift}, false},
      {{12, capsLock}, false},
      {{65535, Shortcut::command}, true},
      {{65536, Shortcut::command}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowSwitcher::acceptsShortcut(c.shortcut), c.accepted)
        << c.shortcut.keyCode << " " << c.shortcut.modifiers;
  }
}

// The window server's title wins, and the accessibility title serves only when that one is empty.
// With neither, the title is an empty string, and a window without facts counts as not minimized.
TEST(WindowSwitcherModel, TitleFallsBackToTheAccessibilityTitle) {
  EXPECT_EQ(window("", {here}, Facts{"AXStandardWindow", "Notes", false}).title(), "Notes");
  EXPECT_EQ(window("Server", {here}, Facts{"AXStandardWindow", "Notes", false}).title(), "Server");
  EXPECT_EQ(window("", {here}, Facts{"AXStandardWindow", std::nullopt, false}).title(), "");
  EXPECT_FALSE(window("", {here}).isMinimized());
}

// A window needs a title and a Space. Being ordered out drops it unless the facts say it is
// minimized. On a visible Space, with accessibility available, it must also be known as a standard
// window; without accessibility that test is waived, so a dialog passes. On another Space an
// unknown order is accepted.
TEST(WindowSwitcherModel, ListingRules) {
  struct Case {
    const char* what;
    Window window;
    bool hasAccessibility;
    bool listed;
  };
  const Case cases[] = {
      {"no title at all", window("", {here}, Facts{"AXStandardWindow", std::nullopt, true}), true, false},
      {"accessibility title only", window("", {here}, Facts{"AXStandardWindow", "Notes", false}), true, true},
      {"on no Space", window("Doc", {}, minimized), true, false},
      {"minimized with facts", window("Doc", {there}, minimized, false), true, true},
      {"not ordered in, without facts", window("Doc", {there}, std::nullopt, false), false, false},
      {"on another Space, ordered in", window("Doc", {there}, std::nullopt, true), false, true},
      {"on another Space, unknown order", window("Doc", {there}), false, true},
      {"standard window here", window("Doc", {here}, standard), true, true},
      {"dialog here with facts", window("Doc", {here}, dialog), true, false},
      {"here but no matching fact", window("Doc", {here}), true, false},
      {"dialog here without facts", window("Doc", {here}, dialog), false, true},
      {"here, reported not ordered in", window("Doc", {here}, std::nullopt, false), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowSwitcher::isListed(c.window, visible, c.hasAccessibility), c.listed) << c.what;
  }
  // B is dropped as a dialog. C has no facts either but lies on another Space, so it stays, and
  // the input order is kept.
  std::vector<Window> windows{window("A", {here}, standard), window("B", {here}, dialog), window("C", {there})};
  windows[1].id = 8;
  windows[2].id = 9;
  auto kept = WindowSwitcher::listed(windows, visible, true);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].serverTitle, "A");
  EXPECT_EQ(kept[1].serverTitle, "C");
}

TEST(WindowSwitcherModel, ReadingAsksOrderOnlyForWindowsElsewhereAndSaysWhenFactsAreNeeded) {
  std::map<std::uint32_t, std::optional<bool>> ordered{{1, true}, {2, true}, {3, std::nullopt}};
  std::vector<std::uint32_t> asked;
  // Recording each id lets the test check which windows were asked about, not just the answers.
  auto query = [&](std::uint32_t id) {
    asked.push_back(id);
    return ordered[id];
  };
  auto make = [](std::uint32_t id, std::vector<std::uint64_t> spaces) {
    Window w = window("Doc", std::move(spaces));
    w.id = id;
    return w;
  };

  // Both windows are ordered in on their Space, so nothing is left that only accessibility could
  // settle.
  auto elsewhere = WindowSwitcher::reading({make(1, {there}), make(2, {there})}, visible, query);
  EXPECT_FALSE(elsewhere.needsAccessibility);
  EXPECT_EQ(elsewhere.windows[0].isOrderedIn, true);

  ordered[2] = false;  // a window hidden on its Space: perhaps minimized, only the facts can tell
  EXPECT_TRUE(WindowSwitcher::reading({make(1, {there}), make(2, {there})}, visible, query).needsAccessibility);

  asked.clear();
  // Window 1 is on the visible Space and window 4 on none, so the query runs for window 3 alone.
  auto mixed = WindowSwitcher::reading({make(1, {here}), make(3, {there}), make(4, {})}, visible, query);
  EXPECT_EQ(asked, std::vector<std::uint32_t>{3});
  EXPECT_TRUE(mixed.needsAccessibility);
  EXPECT_EQ(mixed.windows[0].isOrderedIn, std::nullopt);
  EXPECT_EQ(mixed.windows[1].isOrderedIn, std::nullopt);  // the query could not tell
}

TEST(WindowSwitcherModel, PlacesAndFrontShowing) {
  constexpr std::uint64_t a = 10, f = 11, b = 12, other = 20;
  // Each display has its Spaces in order, then the set of those that are full screen. Full-screen
  // Spaces take no desktop number: a is Desktop 1, f is Full Screen and b is Desktop 2, although b
  // stands third.
  const std::vector<WindowSwitcher::DisplaySpaces> displays{{{a, f, b}, {f}}, {{other}, {}}};
  const WindowSwitcher::SpaceSet visibleA{a, other};
  struct Case {
    Window window;
    std::optional<std::string> place;
    bool frontShowing;
  };
  // A window on a visible Space gets no desktop label, but "Minimized" is still shown. A Space
  // found on no display, such as 99, gives no label.
  const Case cases[] = {
      {window("Doc", {b}), "Desktop 2", false},
      {window("Doc", {f}), "Full Screen", false},
      {window("Doc", {b}, minimized), "Desktop 2 · Minimized", false},
      {window("Doc", {a}, minimized), "Minimized", false},
      {window("Doc", {a}), std::nullopt, true},
      {window("Doc", {99}), std::nullopt, false},
      {window("Doc", {}), std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowSwitcher::place(c.window, visibleA, displays), c.place) << c.window.spaces.size();
    // Showing in front takes a visible Space and a window that is not minimized, so only the plain
    // window on a passes.
    EXPECT_EQ(WindowSwitcher::isFrontShowing(c.window, visibleA), c.frontShowing);
  }
  // The unknown Space 99 is passed over and the next one supplies the label.
  EXPECT_EQ(WindowSwitcher::spaceLabel({99, b}, displays), "Desktop 2");
}

// A count below one makes no session. Going backwards starts at the last card; going forwards
// starts at index 1 when the front window is skipped, otherwise at 0. A single card is selected
// whatever the flags.
TEST(SwitcherSessionModel, StartsAndWraps) {
  struct Case {
    int count;
    bool backwards, skipFront;
    std::optional<int> selection;
  };
  const Case cases[] = {
      {0, false, false, std::nullopt}, {-1, true, true, std::nullopt}, {1, true, true, 0},
      {2, true, false, 1},            {3, false, true, 1},           {3, true, true, 2},
      {3, false, false, 0},
  };
  for (const auto& c : cases) {
    auto session = SwitcherSession::make(c.count, c.backwards, c.skipFront);
    EXPECT_EQ(session ? std::optional<int>(session->selection) : std::nullopt, c.selection) << c.count;
  }
  // Three cards with the last selected: a forward step wraps from 2 to 0, and a backward step
  // (true) wraps from 0 to 2.
  SwitcherSession session{3, 2};
  session.step(false);
  EXPECT_EQ(session.selection, 0);
  session.step(true);
  EXPECT_EQ(session.selection, 2);
  session.step(true);
  EXPECT_EQ(session.selection, 1);
}

// Aspects are held between 0.5 and 2, so 300 by 100 gives 2 rather than 3. A size that is zero or
// negative gives 1, which avoids a division by zero.
TEST(SwitcherLayoutModel, AspectRowHeightFitCountAndPreviewOrder) {
  EXPECT_EQ(SwitcherLayout::aspect(0, 100), 1);
  EXPECT_EQ(SwitcherLayout::aspect(100, -1), 1);
  EXPECT_EQ(SwitcherLayout::aspect(300, 100), 2);
  EXPECT_EQ(SwitcherLayout::aspect(100, 300), 0.5);
  EXPECT_DOUBLE_EQ(SwitcherLayout::aspect(160, 100), 1.6);

  const std::vector<double> none;
  // The height is the width less the gaps, divided by the sum of the aspects, and capped by the
  // last argument. No cards give the cap itself.
  EXPECT_EQ(SwitcherLayout::rowHeight(none, 100, 12, 150), 150);
  EXPECT_EQ(SwitcherLayout::rowHeight(std::vector<double>{1, 1}, 10, 12, 150), 0);  // narrower than the gap
  // 1268 ÷ 1.6 would be 792.5, so the cap of 150 applies.
  EXPECT_EQ(SwitcherLayout::rowHeight(std::vector<double>{1.6}, 1320 - 36 - 16, 12, 150), 150);
  // Seven cards of aspect 2 on a visible width of 1000: (880 − 36 − 112 − 72) ÷ 14.
  EXPECT_NEAR(SwitcherLayout::rowHeight(std::vector<double>(7, 2.0), 880 - 36 - 112, 12, 150), 660.0 / 14, 1e-9);

  // Each card after the first costs 28 of the width, and the height left must reach 40. For seven
  // cards of aspect 2 that is (828 − 168) ÷ 14, about 47.1. The minimum of one card holds only
  // when there is a card at all.
  EXPECT_EQ(SwitcherLayout::fitCount(none, 100, 28, 40), 0);
  EXPECT_EQ(SwitcherLayout::fitCount(std::vector<double>{2}, 10, 28, 40), 1);  // too wide, still one
  // The same eight cards: 47.1 high for seven, 39.5 for eight.
  EXPECT_EQ(SwitcherLayout::fitCount(std::vector<double>(8, 2.0), 1000 - 120 - 36 - 16, 28, 40), 7);
  // (1000 − 56) ÷ 3 is about 314.7, far above 40, so all three fit.
  EXPECT_EQ(SwitcherLayout::fitCount(std::vector<double>(3, 1.0), 1000, 28, 40), 3);

  // The selected card comes first and the others follow in their own order.
  EXPECT_EQ(SwitcherLayout::previewOrder(4, 2), (std::vector<int>{2, 0, 1, 3}));
  EXPECT_EQ(SwitcherLayout::previewOrder(3, 0), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(SwitcherLayout::previewOrder(0, 0), std::vector<int>{});
}

}  // namespace
}  // namespace kivo
