/*
 * Checks sizes, chrome, titles, tabs and the height animation of the settings window, its panel
 * variant and its page controller. The tests build a SettingsEnvironment, then a window or
 * controller, and add content of known size, so the expected frames are plain sums of content,
 * margins and chrome. The animation tests start from ShownWindow, select tabs on the bar and move
 * time by hand with env.advance, reading the frame and the two page constraints between steps.
 * Order matters there: a page has to outgrow the last fit before its tab is selected, or no
 * animation starts.
 */
#include <gtest/gtest.h>

#include "QorApp/QorSettingsWindowing.h"
#include "QorApp/tests/QorAppTestSupport.h"

namespace qor {
namespace {

using testing::FixedControl;

// A page whose content fits it in 534 × 300: 20 points of margin around 260 points of content.
std::shared_ptr<FixedControl> tallContent(double height = 260) {
  return std::make_shared<FixedControl>(platform::Size{300, height});
}

// Reads the items of the bar and not the controller's tabViewItems, so a comparison covers both
// the titles the bar holds and their order.
std::vector<std::string> tabTitles(QorSettingsPageController& pages) {
  std::vector<std::string> out;
  for (const auto& item : pages.tabBar().items()) out.push_back(item.title);
  return out;
}

TEST(QorSettingsWindow, StartsWithGeneralAndFeedbackAndFitsItsPages) {
  testing::SettingsEnvironment env;
  QorSettingsWindow window(nullptr, std::nullopt, false);
  auto& pages = window.settingsPages();
  EXPECT_EQ(window.title(), "Settings");
  EXPECT_EQ(tabTitles(pages), (std::vector<std::string>{"General", "Feedback"}));
  EXPECT_EQ(pages.tabBar().items()[0].symbolName, "slider.horizontal.3");
  EXPECT_EQ(pages.tabBar().items()[1].symbolName, "bubble.left");
  EXPECT_EQ(pages.selectedTabViewItemIndex(), 0);
  EXPECT_FALSE(window.isReleasedWhenClosed());
  EXPECT_TRUE(window.isExcludedFromWindowsMenu());
  EXPECT_FALSE(window.isRestorable());
  ASSERT_TRUE(window.toolbar());
  EXPECT_EQ(window.toolbar()->identifier.size(), 18u);

  window.addToFirstPage(tallContent());
  // 260 of content and two margins of 20 make 300, and 94 of chrome makes 394. The content would
  // need a width of just 340, so 534 is a minimum and not a sum.
  EXPECT_EQ(window.frame().size, (platform::Size{534, 394}));

  // A taller new page lands before Feedback and the window grows at once.
  auto extra = window.addPage("Search", "magnifyingglass");
  EXPECT_EQ(tabTitles(pages), (std::vector<std::string>{"General", "Search", "Feedback"}));
  extra->addView(tallContent(360));
  // Measures the pages again now that one has grown: 360 + 40 = 400 beats General's 300 and sets
  // the height for the whole window.
  window.fitContentSize();
  EXPECT_EQ(window.frame().height(), 400 + 94);
}

// Two settings move the chrome height independently. The wave edge adds 3 to the straight one (94
// against 91, 98 against 95) and large symbols add 4 (95 against 91). The window's height must
// change by the same amounts while the pages keep their 300.
TEST(QorSettingsWindow, ChromeHeightFollowsTheBarAndTheEdge) {
  testing::SettingsEnvironment env;
  QorSettingsWindow window(nullptr, std::nullopt, false);
  auto& root = window.settingsRoot();
  window.addToFirstPage(tallContent());
  EXPECT_EQ(window.chromeHeight(), 94);
  // The chrome view is 7.5 taller than chromeHeight in each combination tested here (101.5 for 94,
  // 98.5 for 91, 105.5 for 98), so it reaches past the height the window reserves for it.
  EXPECT_EQ(root.chrome().frame().height(), 101.5);

  root.setEdgeStyle(QorSettingsWave::Style::straight);
  EXPECT_EQ(window.chromeHeight(), 91);
  EXPECT_EQ(window.frame().height(), 391);
  // The window's own frame has already changed at this point; the frames of the views inside it
  // are read after a layout pass.
  window.layoutIfNeeded();
  EXPECT_EQ(root.chrome().frame().height(), 98.5);
  EXPECT_EQ(window.settingsPages().view()->frame().height(), 300);

  window.settingsPages().tabBar().setSymbolStyle(QorSettingsTabBar::SymbolStyle::large);
  EXPECT_EQ(window.chromeHeight(), 95);
  EXPECT_EQ(window.frame().height(), 395);
  root.setEdgeStyle(QorSettingsWave::Style::wave);
  window.layoutIfNeeded();
  EXPECT_EQ(root.chrome().frame().height(), 105.5);
  EXPECT_EQ(window.frame().height(), 398);

  // A floor below the chrome height leaves the pages a floor of 0.
  window.setContentFloor({534, 50});
  EXPECT_EQ(window.settingsPages().contentFloor(), (platform::Size{534, 0}));
  // 500 - 98 leaves the pages 402, more than their content's 300, so now the floor decides the
  // window's size in both directions.
  window.setContentFloor({600, 500});
  EXPECT_EQ(window.contentFloor(), (platform::Size{600, 500}));
  EXPECT_EQ(window.frame().size, (platform::Size{600, 500}));
}

TEST(QorSettingsWindow, TitleCanShowTheSelectedTab) {
  testing::SettingsEnvironment env;
  QorSettingsWindow window(nullptr, std::nullopt, false);
  auto& root = window.settingsRoot();
  root.setShowsSelectedTabAsTitle(true);
  EXPECT_EQ(root.titleLabel().stringValue(), "General");
  EXPECT_EQ(window.title(), "General");
  window.settingsPages().tabBar().select(1);
  EXPECT_EQ(window.title(), "Feedback");
  // An empty label must not leave the window without a title: it falls back to "Settings". The
  // label is written straight to the item, so updateTitle is called by hand.
  window.settingsPages().tabViewItems()[1]->label = "";
  root.updateTitle();
  EXPECT_EQ(window.title(), "Settings");
}

// A shown window with two pages, General fitting in 300 and Search in 160 + 40 = 200, so it starts
// at 300 + 94 = 394. The member order counts: env is built before the window and destroyed after
// it.
struct ShownWindow {
  testing::SettingsEnvironment env;
  QorSettingsWindow window{nullptr, std::nullopt, false};
  std::shared_ptr<QorSettingsContentView> search;
  ShownWindow() {
    window.addToFirstPage(tallContent());
    search = window.addPage("Search", "magnifyingglass");
    search->addView(tallContent(160));
    window.makeKeyAndOrderFront();
  }
};

TEST(QorSettingsWindow, SelectingATabAnimatesTheHeightOnTheMediaClock) {
  ShownWindow t;
  auto& window = t.window;
  auto& root = window.settingsRoot();
  double top = window.frame().maxY();
  EXPECT_EQ(window.frame().height(), 394);
  // Every tab reports the tallest page's size since the last fit; the search page has grown
  // past it since.
  t.search->addView(tallContent(200));
  window.settingsPages().tabBar().select(1);
  ASSERT_TRUE(root.isAnimatingHeight());
  EXPECT_EQ(root.heightAnimation(), 1);
  // While the height animates, the fixed-height constraint holds the pages in place of the one to
  // the bottom edge. The two must swap back at the end, as checked below.
  EXPECT_FALSE(root.pagesBottom()->isActive());
  EXPECT_TRUE(root.pagesHeight()->isActive());
  t.env.advance(0.11);
  EXPECT_GT(window.frame().height(), 394);
  // The top edge stays where it was halfway and at the end, so the window grows downwards.
  EXPECT_EQ(window.frame().maxY(), top);
  t.env.advance(0.11);
  // Both views of the Search page with 8 between them and 20 at either end give 408, and the
  // chrome makes it 502. After 0.22 s the animation has to be over.
  EXPECT_EQ(window.frame().height(), 20 + 160 + 8 + 200 + 20 + 94);
  EXPECT_EQ(window.frame().maxY(), top);
  EXPECT_FALSE(root.isAnimatingHeight());
  EXPECT_TRUE(root.pagesBottom()->isActive());
  EXPECT_FALSE(root.pagesHeight()->isActive());
}

TEST(QorSettingsWindow, SameHeightOrReducedMotionStartsNoAnimation) {
  ShownWindow t;
  auto& root = t.window.settingsRoot();
  t.window.settingsPages().tabBar().select(1);  // same reported size: no resize
  EXPECT_FALSE(root.isAnimatingHeight());
  EXPECT_EQ(root.heightAnimation(), 0);
  EXPECT_EQ(t.window.settingsPages().selectedTabViewItemIndex(), 1);

  platform::displayOptions().reduceMotion = true;
  t.search->addView(tallContent(200));
  t.window.settingsPages().tabBar().select(0);
  // Search was already the selected tab, so the test goes to General and back to make a real
  // selection with the taller page.
  t.window.settingsPages().tabBar().select(1);
  EXPECT_FALSE(root.isAnimatingHeight());
  EXPECT_EQ(root.heightAnimation(), 0);
}

// Search asks for 408 + 94 = 502, then General, grown to 20 + 260 + 8 + 300 + 20 = 608, asks for
// 702 while the first animation is still running. The end of the first must neither stop the
// second nor swap the constraints back early.
TEST(QorSettingsWindow, TwoQuickSelectionsEndAtTheSecondTarget) {
  ShownWindow t;
  auto& root = t.window.settingsRoot();
  auto& bar = t.window.settingsPages().tabBar();
  t.search->addView(tallContent(200));
  bar.select(1);
  auto firstTarget = root.heightTarget();
  t.env.advance(0.05);
  t.window.settingsPages().firstPage()->addView(tallContent(300));
  bar.select(0);
  EXPECT_EQ(root.heightAnimation(), 2);
  ASSERT_TRUE(root.heightTarget());
  EXPECT_NE(root.heightTarget(), firstTarget);
  auto second = *root.heightTarget();
  // The clock is now 0.25 s past the first selection but just 0.2 s past the second.
  t.env.advance(0.2);  // the first animation's time is up; the second still runs
  EXPECT_TRUE(root.isAnimatingHeight());
  EXPECT_TRUE(root.pagesHeight()->isActive());
  t.env.advance(0.1);
  EXPECT_EQ(t.window.frame(), second);
  EXPECT_FALSE(root.isAnimatingHeight());
}

TEST(QorSettingsWindow, EscapeClosesAndShowingSyncsTheAppearancePicker) {
  testing::SettingsEnvironment env;
  QorSettingsWindow window(env.appearance, std::nullopt, false);
  window.makeKeyAndOrderFront();
  window.sendEvent(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
  EXPECT_FALSE(window.isVisible());

  // The stored value changes while the window is closed, so the picker can show it at index 2 only
  // if showing the window reads the setting again.
  env.defaults->set("appearance", platform::PlistValue("dark"));
  window.makeKeyAndOrderFront();
  EXPECT_EQ(window.firstPage().appearancePopUp().indexOfSelectedItem(), 2);
  EXPECT_TRUE(window.isVisible());

  QorSettingsPanel panel(env.appearance, std::nullopt, false);
  EXPECT_TRUE(panel.styleMask() & platform::WindowStyle::utilityWindow);
  EXPECT_FALSE(panel.hidesOnDeactivate());
  panel.makeKeyAndOrderFront();
  // An ordinary key must leave the panel open; Escape closes it.
  panel.keyDown(platform::Event::keyDown(0, "a"));
  EXPECT_TRUE(panel.isVisible());
  panel.keyDown(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
  EXPECT_FALSE(panel.isVisible());
}

TEST(QorSettingsPageController, TabsToolTipsFloorsAndAppearancePage) {
  testing::SettingsEnvironment env;
  auto pages = QorSettingsPageController::make(env.appearance, std::nullopt, "General", "slider.horizontal.3", true,
                                               false);
  // The controller keeps the appearance as pending until a page takes it: adding the appearance
  // page hands it over and clears the pending one.
  EXPECT_EQ(pages->pendingAppearance(), env.appearance);
  EXPECT_FALSE(pages->firstPage()->appearanceController());
  auto appearancePage = pages->addAppearancePage("Appearance", "paintbrush");
  EXPECT_EQ(appearancePage->appearanceController(), env.appearance);
  EXPECT_FALSE(pages->pendingAppearance());
  EXPECT_EQ(tabTitles(*pages), (std::vector<std::string>{"General", "Appearance", "Feedback"}));

  pages->setToolTip("Looks", 3);  // no such tab
  EXPECT_FALSE(pages->tabBar().items()[1].toolTip);
  pages->setToolTip("Looks", 1);
  EXPECT_EQ(pages->tabBar().items()[1].toolTip, "Looks");
  pages->setToolTip(std::nullopt, 1);
  EXPECT_FALSE(pages->tabBar().items()[1].toolTip);

  // A tab whose identifier is no text shows the fallback symbol.
  pages->tabViewItems()[0]->identifier = std::int64_t{7};
  pages->refreshTabBarItems();
  EXPECT_EQ(pages->tabBar().items()[0].symbolName, "bubble.left");

  pages->firstPage()->addView(tallContent(260));                               // fits 340 × 300
  pages->feedbackPage()->addView(std::make_shared<FixedControl>(platform::Size{560, 80}));  // 600 × 120
  // Width and height are each the largest over the pages, so the result can match no single page:
  // 600 comes from Feedback and 300 from General. Each tab reports this shared size, which is why
  // switching tabs needs no resize.
  EXPECT_EQ(pages->preferredSize(), (platform::Size{600, 300}));
  for (const auto& item : pages->tabViewItems()) {
    EXPECT_EQ(item->viewController->preferredContentSize(), (platform::Size{600, 300}));
  }

  // A floor of 0 leaves the height to the content, so just the width rises, from 600 to 700.
  pages->setContentFloor({700, 0});
  for (const auto& page : pages->pages()) EXPECT_EQ(page->contentFloor().width, 700);
  EXPECT_EQ(pages->preferredSize(), (platform::Size{700, 300}));

  pages->tabBar().select(2);
  EXPECT_EQ(pages->selectedTabViewItemIndex(), 2);
  EXPECT_EQ(pages->tabBar().selectedIndex(), 2);
}

}  // namespace
}  // namespace qor
