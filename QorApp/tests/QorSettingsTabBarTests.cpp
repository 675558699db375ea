/*
 * Covers the row of tabs at the top of the settings window: its geometry, input, accessibility and
 * cached pill image. Mouse, arrow keys and accessibility presses all lead to one selection,
 * reported through onSelect when the index changes. The focus ring is separate state: keys show
 * it, while clicks and the loss of first responder hide it. Tests of pure geometry use a bar on
 * its own, and those that need events, a scale or an appearance use BarInWindow. Expected widths
 * are measured with the same text layout, so they do not depend on the installed font.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "QorApp/QorSettingsTabBar.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "design/QorSidebarGrain.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Window.h"

namespace qor {
namespace {

using Bar = QorSettingsTabBar;

// Must use the same 11 point system font as the bar, or the expected frames drift from the real
// ones.
double titleWidth(const std::string& title) {
  return platform::TextLayout::measure(platform::AttributedString(title, {platform::Font::system(11), {}, 0})).width;
}

// A bar with three tabs in a window, which records selections and haptic requests. onSelect
// captures this, so the object must stay where it was built. env comes first and is therefore
// created before the window and destroyed after it.
struct BarInWindow {
  testing::SettingsEnvironment env;
  platform::Window window{{0, 0, 360, 52}, platform::WindowStyle::titled};
  std::shared_ptr<Bar> bar = std::make_shared<Bar>(platform::Rect{0, 0, 360, 30});
  std::vector<int> selections;
  platform::HapticFeedbackPerformer haptics;

  BarInWindow() {
    window.contentView()->addSubview(bar);
    bar->setHapticPerformer(haptics);
    bar->onSelect = [this](int i) { selections.push_back(i); };
    // Setting the items selects tab 0 without reporting it, which is why the tests can expect
    // selections to start empty.
    bar->setItems({{"General", "slider.horizontal.3", std::nullopt}, {"Search", "magnifyingglass", "Find things"},
                   {"Feedback", "bubble.left", std::nullopt}},
                  0);
  }
  // Tab frames are in the bar's coordinates, while the window's mouse events use its own;
  // converting to a null view gives window coordinates. The index is not checked.
  platform::Point centreOf(int tab) {
    auto f = bar->tabFrames()[static_cast<std::size_t>(tab)];
    return bar->convertPointToView({f.midX(), f.midY()}, nullptr);
  }
};

TEST(QorSettingsTabBar, FramesAreCentredRoundedAndAsTallAsTheBar) {
  testing::SettingsEnvironment env;
  Bar bar({0, 0, 360, 10});
  // The bar holds its own height: 10 was asked for and the frame is 52.
  EXPECT_EQ(bar.frame(), (platform::Rect{0, 0, 360, 52}));
  bar.setItems({{"General", "slider.horizontal.3", {}}, {"Feedback", "bubble.left", {}}}, 7);
  // An index past the end is clamped to the last tab, here from 7 to 1.
  EXPECT_EQ(bar.selectedIndex(), 1);
  double w0 = std::round(titleWidth("General") + 24), w1 = std::round(titleWidth("Feedback") + 24);
  // The tabs and the gap of 4 are centred as one block. With widths 60 and 71, x is (360 - 135) /
  // 2 = 112.5, so the frames start at 113 and at round(176.5) = 177, still 4 apart.
  double x = (360 - (w0 + w1 + 4)) * 0.5;
  auto frames = bar.tabFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (platform::Rect{std::round(x), 0, w0, 52}));
  EXPECT_EQ(frames[1], (platform::Rect{std::round(x + w0 + 4), 0, w1, 52}));

  bar.setItems({}, 3);
  // With no items there is nothing to clamp to, and the index becomes 0.
  EXPECT_EQ(bar.selectedIndex(), 0);
  EXPECT_TRUE(bar.tabFrames().empty());
}

TEST(QorSettingsTabBar, ItemLayoutPutsTheSymbolThreePointsAboveTheTitle) {
  testing::SettingsEnvironment env;
  Bar bar({0, 0, 360, 52});
  bar.setItems({{"General", "slider.horizontal.3", {}}, {"Nothing", "no.such.symbol", {}}}, 0);
  auto frames = bar.tabFrames();
  auto layout = bar.itemLayout(0, frames[0], platform::Color::sRGB(0, 0, 1, 0.5));
  ASSERT_TRUE(layout.symbol);
  double lh = platform::TextLayout::measure(layout.label).height;
  // Title, gap of 3 and symbol of 18 form a block of 21 + lh, centred on 26, half the bar's
  // height. If lh were 13, the block would be 34 high, the title would start at 26 - 17 = 9 and
  // the symbol at 9 + 13 + 3 = 25.
  EXPECT_EQ(layout.labelOrigin.y, std::round(26 - (21 + lh) / 2));
  EXPECT_EQ(layout.symbolBox.minY(), std::round(26 - (21 + lh) / 2 + lh + 3));
  // The alpha of the tint is handed on separately for the symbol.
  EXPECT_EQ(layout.symbolAlpha, 0.5);
  auto missing = bar.itemLayout(1, frames[1], platform::Color::black());
  EXPECT_FALSE(missing.symbol);
  // An unknown symbol name leaves an empty box, so drawing must test symbol before using it.
  EXPECT_EQ(missing.symbolBox, platform::Rect{});
  EXPECT_EQ(missing.symbolAlpha, 1);
}

TEST(QorSettingsTabBar, ArrowKeysMoveTheSelectionAndShowTheFocusRing) {
  BarInWindow t;
  t.bar->keyDown(platform::Event::arrow(platform::KeyCode::leftArrow));
  // The key shows the ring even though the selection is already at the left end and cannot move.
  EXPECT_TRUE(t.bar->showsFocusRing());
  EXPECT_EQ(t.bar->selectedIndex(), 0);
  EXPECT_TRUE(t.selections.empty());
  t.bar->keyDown(platform::Event::arrow(platform::KeyCode::rightArrow));
  t.bar->keyDown(platform::Event::arrow(platform::KeyCode::rightArrow));
  t.bar->keyDown(platform::Event::arrow(platform::KeyCode::rightArrow));
  // Three presses give two reports: the selection stops at the last tab and does not wrap round to
  // the first.
  EXPECT_EQ(t.selections, (std::vector<int>{1, 2}));
  EXPECT_EQ(t.bar->focusRingMaskBounds(), t.bar->tabFrames()[2].insetBy(0, 4));
}

TEST(QorSettingsTabBar, ClicksSelectHideTheRingAndPlayFeedbackOnChange) {
  BarInWindow t;
  // Brings up the ring first, so that the click below has something to hide.
  t.bar->keyDown(platform::Event::arrow(platform::KeyCode::leftArrow));
  t.window.sendEvent(platform::Event::mouse(platform::Event::Type::leftMouseDown, t.centreOf(0)));
  EXPECT_FALSE(t.bar->showsFocusRing());
  // Tab 0 was selected already, so the click neither reports a selection nor asks for feedback.
  EXPECT_TRUE(t.selections.empty());
  EXPECT_TRUE(t.haptics.requests.empty());
  EXPECT_EQ(t.bar->focusRingMaskBounds(), platform::Rect{});

  t.window.sendEvent(platform::Event::mouse(platform::Event::Type::leftMouseDown, t.centreOf(1)));
  EXPECT_EQ(t.selections, std::vector<int>{1});
  ASSERT_EQ(t.haptics.requests.size(), 1u);
  EXPECT_EQ(t.haptics.requests[0].pattern, platform::HapticFeedbackPerformer::Pattern::levelChange);
  EXPECT_EQ(t.haptics.requests[0].time, platform::HapticFeedbackPerformer::PerformanceTime::drawCompleted);

  // A click between the tabs does nothing; becoming first responder by a click shows no ring.
  t.window.sendEvent(platform::Event::mouse(platform::Event::Type::leftMouseDown, {2, 26}));
  EXPECT_EQ(t.selections, std::vector<int>{1});
  // A click that hits no tab still makes the bar first responder.
  EXPECT_EQ(t.window.firstResponder(), t.bar.get());
  EXPECT_FALSE(t.bar->showsFocusRing());
}

TEST(QorSettingsTabBar, KeyboardFocusNeedsFullKeyboardAccess) {
  BarInWindow t;
  EXPECT_FALSE(t.bar->canBecomeKeyView());
  // Changed after the bar was built: the option is read at the time of the question, not kept from
  // construction.
  platform::displayOptions().fullKeyboardAccess = true;
  EXPECT_TRUE(t.bar->canBecomeKeyView());
  t.window.sendEvent(platform::Event::keyDown(platform::KeyCode::tab, "\t"));
  EXPECT_EQ(t.window.firstResponder(), t.bar.get());
  EXPECT_TRUE(t.bar->showsFocusRing());
  t.window.makeFirstResponder(nullptr);
  EXPECT_FALSE(t.bar->showsFocusRing());
}

TEST(QorSettingsTabBar, SymbolStyleChangesTheHeightOnlyForLarge) {
  testing::SettingsEnvironment env;
  Bar bar({0, 0, 360, 52});
  int heightChanges = 0;
  bar.onBarHeightChange = [&] { ++heightChanges; };
  bar.setSymbolStyle(Bar::SymbolStyle::prominent);
  // The prominent style keeps the height of 52, so the owner is not asked to lay out again; large
  // raises it to 56.
  EXPECT_EQ(heightChanges, 0);
  bar.setSymbolStyle(Bar::SymbolStyle::large);
  EXPECT_EQ(heightChanges, 1);
  EXPECT_EQ(bar.intrinsicContentSize().height, 56);
}

TEST(QorSettingsTabBar, AccessibilityChildrenAndToolTips) {
  BarInWindow t;
  EXPECT_EQ(t.bar->accessibilityRole(), "AXTabGroup");
  auto children = t.bar->accessibilityChildren();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[1]->accessibilityRole(), "AXRadioButton");
  EXPECT_EQ(children[1]->accessibilityLabel(), "Search");
  // The parent space of an element is the bar, so the tab frame serves without conversion.
  EXPECT_EQ(children[1]->accessibilityFrameInParentSpace(), t.bar->tabFrames()[1]);
  EXPECT_EQ(children[0]->accessibilityValue(), platform::AccessibilityValue(true));
  EXPECT_EQ(children[1]->accessibilityValue(), platform::AccessibilityValue(false));
  EXPECT_EQ(children[1]->accessibilityHelp(), "Find things");
  EXPECT_TRUE(children[1]->accessibilityPerformPress());
  EXPECT_EQ(t.selections, std::vector<int>{1});
  // An element made without a bar has nothing to select and answers false.
  EXPECT_FALSE(Bar::TabElement(0).accessibilityPerformPress());

  // Only the tab with a tool tip registers an area; between tabs there is no text.
  EXPECT_EQ(t.bar->toolTipFrames(), std::vector<platform::Rect>{t.bar->tabFrames()[1]});
  auto f = t.bar->tabFrames()[1];
  EXPECT_EQ(t.bar->toolTipAt({f.midX(), f.midY()}), "Find things");
  EXPECT_EQ(t.bar->toolTipForPoint({1, 1}), "");
}

TEST(QorSettingsTabBar, PillSurfaceIsMadeOnlyWhenItsInputsChange) {
  BarInWindow t;
  // Taken as a starting value, since the surface has already been made while the bar was set up;
  // the checks below count from here.
  int made = t.bar->pillSurfaceRefreshes();
  EXPECT_TRUE(t.bar->pillSurface().isPattern());
  auto light = t.bar->pillSurface();
  t.bar->setNeedsDisplay();
  (void)platform::HeadlessDisplay::snapshot(t.window, 1);
  // A full redraw uses the stored surface and makes no new one.
  EXPECT_EQ(t.bar->pillSurfaceRefreshes(), made);
  t.bar->setTopGrain(std::nullopt);  // unchanged
  EXPECT_EQ(t.bar->pillSurfaceRefreshes(), made);
  t.window.setAppearance(platform::Appearance::named(platform::Appearance::darkAqua));
  // One change of appearance costs exactly one new surface.
  EXPECT_EQ(t.bar->pillSurfaceRefreshes(), made + 1);
  EXPECT_FALSE(t.bar->pillSurface() == light);
  // The light default takes three passes at the grain's own light strength.
  t.window.setAppearance(platform::Appearance::named(platform::Appearance::aqua));
  EXPECT_TRUE(t.bar->pillSurface() ==
              QorSidebarGrain::image(Bar::pillFillColor().resolved(*platform::Appearance::named("Aqua")), false,
                                     std::nullopt, 3, 2));
}

}  // namespace
}  // namespace qor
