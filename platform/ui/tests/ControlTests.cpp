/*
 * Exercises buttons, pop-up buttons and the accessibility tree, partly through window events and
 * partly by calling the controls directly. Handlers count presses or collect chosen indexes, which
 * shows both that an action was sent and that none was sent when nothing should happen. Button
 * sizes are compared with sizes measured from the same text and symbol, and one button is rendered
 * to check its pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/TextLayout.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// The three presses are the click, the Return key and the accessibility press. The first mouse
// sequence adds none: it starts inside the button, which spans 10 to 90 by 10 to 32, but is
// released at (150, 80).
TEST(Controls, ButtonsPressByClickKeyAndAccessibility) {
  testing::UIEnvironment env;
  Window window({0, 0, 200, 100}, WindowStyle::titled);
  auto ok = std::make_shared<Button>("OK");
  ok->setFrame({10, 10, 80, 22});
  // The button is never made first responder here, so the Return key reaches it by this key
  // equivalent alone.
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

// A bezel adds its padding around the title; a borderless button is only as large as what it
// shows, so a badge or a link-like button takes no more room than it draws.
TEST(Controls, ButtonsMeasureTheirBezelOnlyWhenTheyHaveOne) {
  testing::UIEnvironment env;
  auto titleWidth = std::ceil(TextLayout::measure(AttributedString("Open", TextAttributes{Font::system(13), Color::black(), 0})).width);
  auto symbol = SymbolImage::named("exclamationmark.triangle.fill", {11, FontWeight::semibold})->size();
  struct Case {
    const char* what;
    bool bordered;
    const char* title;
    bool withSymbol;
    // A height of 0 means that no exact height is checked; a borderless button must then only be
    // lower than Button::height.
    Size expected;
  };
  // A bezel adds 28 to the title's width but never goes below 32: a title 40 wide gives 68, while
  // an empty one gives 28 and is raised to 32. Without a bezel the widths of symbol, gap and title
  // simply add up.
  const Case cases[] = {
      {"bezel around a title", true, "Open", false, {std::max(32.0, titleWidth + 28), Button::height}},
      {"bezel keeps its least width", true, "", false, {32, Button::height}},
      {"borderless title", false, "Open", false, {titleWidth, 0}},
      {"borderless symbol alone", false, "", true, symbol},
      {"borderless symbol and title", false, "Open", true, {symbol.width + Button::symbolGap + titleWidth, 0}},
  };
  for (const auto& c : cases) {
    Button button(c.title);
    button.setBordered(c.bordered);
    if (c.withSymbol) {
      ASSERT_TRUE(button.setSymbol("exclamationmark.triangle.fill", 11, FontWeight::semibold));
    }
    Size size = button.intrinsicContentSize();
    EXPECT_DOUBLE_EQ(size.width, c.expected.width) << c.what;
    if (c.expected.height > 0) {
      EXPECT_DOUBLE_EQ(size.height, c.expected.height) << c.what;
    }
    if (!c.bordered) {
      EXPECT_LT(size.height, Button::height) << c.what;
    }
    EXPECT_EQ(button.fittingSize(), size) << c.what;
  }
  Button unknown;
  // A name that cannot be found is refused and leaves the button without a symbol, not with a
  // broken name.
  EXPECT_FALSE(unknown.setSymbol("no.such.symbol"));
  EXPECT_TRUE(unknown.symbolName().empty());

  // A borderless symbol button draws its symbol in its tint and no bezel around it.
  Window window({0, 0, 60, 40}, WindowStyle::borderless);
  auto badge = std::make_shared<Button>();
  badge->setBordered(false);
  ASSERT_TRUE(badge->setSymbol("exclamationmark.triangle.fill", 11, FontWeight::semibold));
  badge->setContentTintColor(DynamicColor::systemRed());
  badge->setFrame({10, 10, 40, 20});
  window.contentView()->addSubview(badge);
  window.makeKeyAndOrderFront();
  auto image = HeadlessDisplay::snapshot(window);
  ASSERT_TRUE(image);
  // Reads the pixel at a window point; y is flipped because image rows start at the top.
  auto at = [&](Point p) {
    return image->pixel(static_cast<int>(p.x * image->scale()), image->pixelHeight() - 1 - static_cast<int>(p.y * image->scale()));
  };
  HeadlessDisplay::writeArtifact(window, "button-borderless-symbol");
  // Off the button's centre at (30, 20), so that the sample falls on the body of the triangle and
  // not on the mark in its middle.
  Rgba8 middle = at({27, 16});
  EXPECT_GT(middle.red, 180);
  EXPECT_LT(middle.green, 90);
  EXPECT_EQ(at({11, 11}), at({5, 5})) << "no bezel at the button's corner";
}

// Adding items to an empty pop-up selects the first. Choosing 1 sends an action, choosing 7 is out
// of range and changes nothing, the first up arrow goes from 1 to 0 and sends, and the second has
// nowhere to go. That leaves 1, 0.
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
  // Unlike choose, selecting an index out of range clears the selection.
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
  // The frame comes out in window coordinates, not the group's: the group's origin (20, 20) plus
  // the label's (10, 10) gives (30, 30).
  EXPECT_EQ(inGroup[0]->accessibilityFrameInParentSpace(), (Rect{30, 30, 90, 17}));
  EXPECT_EQ(inGroup[0]->accessibilityParent(), group.get());
}

}  // namespace
}  // namespace platform
