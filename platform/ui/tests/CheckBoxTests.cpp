/*
 * Clicks, types at and presses a check box through its window and through accessibility, and also
 * sets it from code, to tell the changes that send an action from the quiet ones. The handler
 * notes each new state in one list, which is compared after the whole run.
 */
#include "platform/ui/CheckBox.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// The list ends as true, false, true: the first click turns the box on, the second is let go
// outside and counts for nothing, space turns it off and the accessibility press on again.
TEST(CheckBox, ClicksSpaceAndAccessibilityFlipItAndCodeSendsNothing) {
  testing::UIEnvironment env;
  Window window{{0, 0, 300, 80}, WindowStyle::borderless};
  window.setCanBecomeKey(true);
  window.makeKeyAndOrderFront();
  displayOptions().fullKeyboardAccess = true;
  auto box = std::make_shared<CheckBox>("Display");
  box->setFrame({10, 10, box->intrinsicContentSize().width, box->intrinsicContentSize().height});
  window.contentView()->addSubview(box);
  std::vector<bool> sent;
  box->onAction = [&](Control& c) { sent.push_back(static_cast<CheckBox&>(c).isOn()); };
  Point inside{box->frame().minX() + 5, box->frame().midY()};
  window.sendEvent(Event::mouse(Event::Type::leftMouseDown, inside));
  window.sendEvent(Event::mouse(Event::Type::leftMouseUp, inside));
  window.sendEvent(Event::mouse(Event::Type::leftMouseDown, inside));
  window.sendEvent(Event::mouse(Event::Type::leftMouseUp, {250, 70}));  // let go outside: no change
  window.makeFirstResponder(box.get());
  window.sendEvent(Event::keyDown(KeyCode::space, " "));
  EXPECT_TRUE(box->accessibilityPerformPress());
  box->setOn(false);
  EXPECT_EQ(sent, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(box->accessibilityRole(), "AXCheckBox");
  EXPECT_EQ(box->accessibilityLabel(), "Display");
  // The quiet setOn(false) did take effect, though it left no entry in the list.
  EXPECT_EQ(box->accessibilityValue(), AccessibilityValue(false));
  box->setOn(true);
  HeadlessDisplay::writeArtifact(window, "checkbox-on");
  box->setEnabled(false);
  // A disabled box refuses the press, and the setOn(true) before it sent nothing either, so the
  // count stays at 3.
  EXPECT_FALSE(box->accessibilityPerformPress());
  EXPECT_EQ(sent.size(), 3u);
}

TEST(CheckBox, AButtonsOwnAccessibilityLabelWinsOverItsTitle) {
  Button sign("\u26A0");
  EXPECT_EQ(sign.accessibilityLabel(), "\u26A0");
  sign.setAccessibilityLabel("Kivo does not have access");
  EXPECT_EQ(sign.accessibilityLabel(), "Kivo does not have access");
}

}  // namespace
}  // namespace platform
