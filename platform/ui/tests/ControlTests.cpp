#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

TEST(Controls, ButtonsPressByClickKeyAndAccessibility) {
  testing::UIEnvironment env;
  Window window({0, 0, 200, 100}, WindowStyle::titled);
  auto ok = std::make_shared<Button>("OK");
  ok->setFrame({10, 10, 80, 22});
  ok->setKeyEquivalent("\r");
  int presses = 0;
  ok->onAction = [&](Control&) { ++presses; };
  window.contentView()->addSubview(ok);
  window.makeKeyAndOrderFront();

  window.sendEvent(Event::mouse(Event::Type::leftMouseDown, {20, 20}));
  EXPECT_TRUE(ok->isHighlighted());
  window.sendEvent(Event::mouse(Event::Type::leftMouseDragged, {150, 80}));
  EXPECT_FALSE(ok->isHighlighted());
  window.sendEvent(Event::mouse(Event::Type::leftMouseUp, {150, 80}));  // released outside
  EXPECT_EQ(presses, 0);
  window.sendEvent(Event::mouse(Event::Type::leftMouseDown, {20, 20}));
  window.sendEvent(Event::mouse(Event::Type::leftMouseUp, {20, 20}));
  window.sendEvent(Event::keyDown(KeyCode::returnKey, "\r"));
  EXPECT_TRUE(ok->accessibilityPerformPress());
  EXPECT_EQ(presses, 3);
  ok->setEnabled(false);
  EXPECT_FALSE(ok->accessibilityPerformPress());
  EXPECT_EQ(presses, 3);
}

TEST(Controls, PopUpChoosingSelectsAndSendsTheAction) {
  testing::UIEnvironment env;
  PopUpButton popUp;
  EXPECT_EQ(popUp.indexOfSelectedItem(), -1);
  popUp.addItemsWithTitles({"System", "Light", "Dark"});
  EXPECT_EQ(popUp.indexOfSelectedItem(), 0);
  std::vector<int> chosen;
  popUp.onAction = [&](Control& c) { chosen.push_back(static_cast<PopUpButton&>(c).indexOfSelectedItem()); };
  popUp.selectItemAtIndex(2);  // quietly
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(popUp.titleOfSelectedItem(), "Dark");
  EXPECT_EQ(popUp.menu().itemAt(2)->state(), MenuItem::State::on);
  popUp.choose(1);
  popUp.choose(7);
  popUp.keyDown(Event::arrow(KeyCode::upArrow));
  popUp.keyDown(Event::arrow(KeyCode::upArrow));  // already at the top
  EXPECT_EQ(chosen, (std::vector<int>{1, 0}));
  EXPECT_EQ(popUp.accessibilityValue(), AccessibilityValue(std::string("System")));
  popUp.selectItemAtIndex(9);
  EXPECT_EQ(popUp.indexOfSelectedItem(), -1);
}

TEST(Controls, AccessibilityTreeOfAWindow) {
  testing::UIEnvironment env;
  Window window({0, 0, 300, 200}, WindowStyle::titled | WindowStyle::fullSizeContentView);
  window.setTitle("Settings");
  auto group = std::make_shared<View>(Rect{20, 20, 200, 100});
  auto label = TextField::label("Appearance");
  label->setFrame({10, 10, 90, 17});
  auto hidden = std::make_shared<Button>("Hidden");
  hidden->setHidden(true);
  group->addSubview(label);
  group->addSubview(hidden);
  window.contentView()->addSubview(group);

  EXPECT_EQ(window.accessibilityRole(), "AXWindow");
  EXPECT_EQ(window.accessibilityLabel(), "Settings");
  auto top = window.accessibilityChildren();
  ASSERT_EQ(top.size(), 1u);
  auto inGroup = group->accessibilityChildren();
  ASSERT_EQ(inGroup.size(), 1u);  // hidden views are not in the tree
  EXPECT_EQ(inGroup[0]->accessibilityRole(), "AXStaticText");
  EXPECT_EQ(inGroup[0]->accessibilityLabel(), "Appearance");
  EXPECT_EQ(inGroup[0]->accessibilityFrameInParentSpace(), (Rect{30, 30, 90, 17}));
  EXPECT_EQ(inGroup[0]->accessibilityParent(), group.get());
}

}  // namespace
}  // namespace platform
