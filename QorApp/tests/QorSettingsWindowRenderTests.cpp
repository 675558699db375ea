#include <gtest/gtest.h>

#include "QorApp/QorSettingsWindowing.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace qor {
namespace {

using testing::pixelAt;

// The settings window as a person first sees it: the General page with the appearance picker
// and two groups of rows, under the chrome and the tab bar.
struct GeneralPage {
  testing::SettingsEnvironment env;
  std::unique_ptr<QorSettingsWindow> window;
  std::shared_ptr<QorSettingsGroup> launch;
  std::shared_ptr<QorSettingsGroup> panel;

  GeneralPage() {
    window = std::make_unique<QorSettingsWindow>(env.appearance, std::nullopt, true);
    launch = window->addGroup();
    auto shortcut = std::make_shared<platform::Button>("Control-Space");
    launch->addSpacedRow("Shortcut:", shortcut, false);
    auto startup = std::make_shared<platform::PopUpButton>();
    startup->addItemsWithTitles({"At login", "Never"});
    launch->addSpacedRow("Open Kivo", startup, false);
    panel = window->addGroup();
    auto width = std::make_shared<platform::PopUpButton>();
    width->addItemsWithTitles({"Narrow", "Standard", "Wide"});
    width->selectItemAtIndex(1);
    panel->addRow("Panel width", width);
    auto grain = std::make_shared<platform::PopUpButton>();
    grain->addItemsWithTitles({"Off", "Light", "Strong"});
    panel->addSpacedRow("Grain", grain, false);
    auto hint = platform::TextField::label("Under the results.");
    hint->setTextColor(platform::DynamicColor::secondaryLabel());
    panel->addUnlabelledRow(hint);
    // Rows added to groups change the page's size; the owner fits the window once it is filled.
    window->fitContentSize();
    window->makeKeyAndOrderFront();
  }
};

TEST(QorSettingsWindowRender, GeneralPageInLightAndDark) {
  GeneralPage page;
  auto& window = *page.window;
  auto& root = window.settingsRoot();
  window.layoutIfNeeded();

  // The window is as wide as the widest page wants and as tall as the tallest plus the chrome.
  platform::Size preferred = window.settingsPages().preferredSize();
  EXPECT_EQ(window.frame().size, (platform::Size{preferred.width, preferred.height + 94}));
  EXPECT_GE(window.frame().width(), 534);

  // Chrome: full width, reaching 7.5 points below the top of the pages.
  double H = window.frame().height();
  EXPECT_EQ(root.chrome().frame(), (platform::Rect{0, H - 101.5, window.frame().width(), 101.5}));
  auto& bar = window.settingsPages().tabBar();
  EXPECT_EQ(bar.frame(), (platform::Rect{0, H - 84, window.frame().width(), 52}));
  auto* pagesView = window.settingsPages().view();
  EXPECT_EQ(pagesView->frame(), (platform::Rect{0, 0, window.frame().width(), H - 94}));

  // Groups stand 20 points inside the page, 8 points apart, at least 494 points wide.
  auto groups = window.firstPage().groups();
  ASSERT_EQ(groups.size(), 3u);  // the appearance picker's group comes first
  for (auto* g : groups) EXPECT_GE(g->frame().width(), 494);
  auto& firstPage = window.firstPage();
  platform::Rect top = groups[0]->convertRectToView(groups[0]->bounds(), &firstPage);
  EXPECT_EQ(firstPage.bounds().maxY() - top.maxY(), 20);
  platform::Rect second = groups[1]->convertRectToView(groups[1]->bounds(), &firstPage);
  EXPECT_EQ(top.minY() - second.maxY(), 8);

  // A spaced row stands 14 points further down, with a separator midway.
  auto separators = page.launch->separatorRects();
  ASSERT_EQ(separators.size(), 1u);
  EXPECT_EQ(separators[0].minX(), 8);
  EXPECT_EQ(separators[0].width(), page.launch->bounds().width() - 16);

  auto light = platform::HeadlessDisplay::snapshot(window, 2);
  ASSERT_TRUE(light);
  // Backdrop white under the pages, between the groups' sides and the window edge.
  EXPECT_EQ(pixelAt(*light, 5, 20), (platform::Rgba8{255, 255, 255, 255}));
  // The group fill (252) inside a group, away from its rows.
  platform::Rect g = groups[2]->convertRectToView(groups[2]->bounds(), nullptr);
  EXPECT_EQ(pixelAt(*light, g.minX() + 3, g.midY()), (platform::Rgba8{252, 252, 252, 255}));
  // The group border (231) on its left edge.
  EXPECT_EQ(pixelAt(*light, g.minX() + 0.25, g.midY()), (platform::Rgba8{231, 231, 231, 255}));
  platform::HeadlessDisplay::writeArtifact(window, "settings-general-light");

  page.env.appearance->setPreference(QorAppearancePreference::dark);
  auto dark = platform::HeadlessDisplay::snapshot(window, 2);
  ASSERT_TRUE(dark);
  EXPECT_EQ(pixelAt(*dark, 5, 20), (platform::Rgba8{44, 44, 44, 255}));
  EXPECT_EQ(pixelAt(*dark, g.minX() + 3, g.midY()), (platform::Rgba8{47, 47, 47, 255}));
  EXPECT_EQ(pixelAt(*dark, g.minX() + 0.25, g.midY()), (platform::Rgba8{86, 86, 86, 255}));
  platform::HeadlessDisplay::writeArtifact(window, "settings-general-dark");
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

TEST(QorSettingsWindowRender, KeyboardAloneReachesTheFeedbackTab) {
  GeneralPage page;
  platform::displayOptions().fullKeyboardAccess = true;
  auto& window = *page.window;
  auto& pages = window.settingsPages();
  pages.feedbackPage()->addRow("Send", std::make_shared<platform::Button>("Feature request…"));

  // Tab reaches the tab bar first (it is the first key view), the right arrow moves to the last
  // tab, whose page is then shown; the focus ring marks the selected pill.
  window.sendEvent(platform::Event::keyDown(platform::KeyCode::tab, "\t"));
  ASSERT_EQ(window.firstResponder(), &pages.tabBar());
  window.sendEvent(platform::Event::arrow(platform::KeyCode::rightArrow));
  EXPECT_EQ(pages.selectedTabViewItemIndex(), 1);
  EXPECT_EQ(pages.feedbackPage()->window(), &window);
  EXPECT_EQ(pages.firstPage()->window(), nullptr);
  EXPECT_FALSE(pages.tabBar().focusRingMaskBounds().isEmpty());
  page.env.advance(0.3);
  platform::HeadlessDisplay::writeArtifact(window, "settings-feedback-keyboard-light");

  window.sendEvent(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace qor
