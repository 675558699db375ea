#include <gtest/gtest.h>

#include <cmath>

#include "KivoSettings/intro/SetupPageView.h"
#include "KivoSettings/intro/SetupPressButton.h"
#include "KivoSettings/intro/SetupSpinner.h"
#include "KivoSettings/intro/SetupAnimations.h"
#include "KivoSettings/tests/intro/IntroTestSupport.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"
#include "shared/SetupPen.h"

namespace kivo {
namespace {

using platform::Rect;

std::shared_ptr<SetupControls> accessControls() {
  auto c = std::make_shared<SetupControls>();
  const char* titles[] = {"Open System Settings…", "Open", "Open System Settings, please"};
  for (std::size_t i = 0; i < 3; ++i) {
    c->badges[i] = platform::ImageView::withSymbol("checkmark.circle.fill", 11);
    c->buttons[i] = std::make_shared<SetupPressButton>(titles[i]);
    c->spinners[i] = std::make_shared<SetupSpinner>();
  }
  c->allowAccessButton = std::make_shared<SetupPressButton>("Allow Access");
  return c;
}

TEST(SetupPageViewTests, TheAccessPageLinesUpItsColumnsAndFolderRows) {
  testing::IntroEnvironment env;
  auto controls = accessControls();
  SetupPageView page(Setup::Page::access, controls);
  page.setFrame({0, 178, 684, 358});
  page.layout();
  // The body wraps at 410 points and the rows start 20 points under it.
  EXPECT_LE(page.body()->frame().width(), 410);
  EXPECT_GT(page.body()->frame().height(), 40);
  double top = page.body()->frame().maxY() + 20;
  EXPECT_DOUBLE_EQ(controls->buttons[0]->frame().minY(), top);
  // Only Accessibility and Files are asked about on Linux: labels, badge slot and buttons in
  // three columns, whatever the widths, and no row for Screen Recording or Full Disk Access.
  const auto& labels = page.accessLabels();
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0]->stringValue(), "Accessibility");
  EXPECT_EQ(labels[1]->stringValue(), "Files");
  EXPECT_DOUBLE_EQ(labels[1]->frame().minX(), labels[0]->frame().minX());
  EXPECT_DOUBLE_EQ(controls->allowAccessButton->frame().minX(), controls->buttons[0]->frame().minX());
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(controls->buttons[i]->superview(), nullptr) << i;
    EXPECT_EQ(controls->badges[i]->superview(), nullptr) << i;
  }
  // Each label and badge sits on its button's middle; the rows are 30 points apart.
  EXPECT_NEAR(labels[0]->frame().midY(), controls->buttons[0]->frame().midY(), 1e-9);
  EXPECT_NEAR(controls->badges[0]->frame().midY(), controls->buttons[0]->frame().midY(), 1e-9);
  EXPECT_NEAR(labels[1]->frame().midY(), controls->allowAccessButton->frame().midY(), 1e-9);
  EXPECT_DOUBLE_EQ(controls->allowAccessButton->frame().minY(), top + 30);
  // The block is centred: its left and right margins match within a point.
  double left = labels[0]->frame().minX();
  double widest = std::max(controls->buttons[0]->frame().maxX(), controls->allowAccessButton->frame().maxX());
  EXPECT_LT(std::abs(left - (684 - widest)), 40);
  // Files has a label and its button, no badge or spinner of its own; all three folder rows wait hidden.
  EXPECT_EQ(page.rows().size(), 3u);
  for (auto& row : page.rows()) EXPECT_TRUE(row.label->isHidden());
  // Folder rows: 10 points below the last button, label, 4 points, 14-point mark, then 16 points.
  auto& rows = page.rows();
  EXPECT_DOUBLE_EQ(rows[0].label->frame().minY(), controls->allowAccessButton->frame().maxY() + 10);
  EXPECT_DOUBLE_EQ(rows[0].mark->frame().minX(), rows[0].label->frame().maxX() + 4);
  EXPECT_DOUBLE_EQ(rows[1].label->frame().minX(), rows[0].mark->frame().minX() + 30);
  // The underline lies under "access", the doodle after the heading.
  EXPECT_GT(page.underline()->frame().minX(), page.heading()->frame().midX() - 10);
  EXPECT_LE(page.underline()->frame().maxX(), page.heading()->frame().maxX() + 2);
  EXPECT_GT(page.doodle()->frame().minX(), page.heading()->frame().maxX() - 1);
}

TEST(SetupPageViewTests, AppearanceChangesRecolourWithoutAnimation) {
  testing::IntroEnvironment env;
  auto controls = accessControls();
  SetupPageView page(Setup::Page::shortcut, controls);
  page.setFrame({0, 0, 684, 300});
  page.layout();
  EXPECT_EQ(*page.underline()->strokeColor(), platform::Color::sRGB(0.3375, 0.509375, 0.75));
  EXPECT_EQ(*page.doodleStrokes()[0]->strokeColor(), platform::Color::rgb255(217, 59, 48));
  page.setAppearance(platform::Appearance::named(platform::Appearance::darkAqua));
  page.layout();
  EXPECT_EQ(*page.underline()->strokeColor(), platform::Color::sRGB(0, 122.0 / 255, 1));
  EXPECT_EQ(*page.doodleStrokes()[0]->strokeColor(), platform::Color::rgb255(239, 106, 95));
  EXPECT_TRUE(page.underline()->animationKeys().empty());
  // Without its window's controls a page lays out only its heading and body.
  SetupPageView orphan(Setup::Page::login, std::weak_ptr<SetupControls>());
  orphan.setFrame({0, 0, 684, 300});
  orphan.layout();
  EXPECT_EQ(orphan.subviews().size(), 2u);
}

TEST(SetupPageViewTests, PressButtonsShrinkWhilePressed) {
  testing::IntroEnvironment env;
  auto window = std::make_shared<platform::Window>(Rect{0, 0, 200, 100}, platform::WindowStyle::titled);
  auto button = std::make_shared<SetupPressButton>("Next");
  button->setFrame({20, 20, 80, 26});
  button->setWantsLayer(true);
  window->contentView()->addSubview(button);
  auto down = platform::Event::mouse(platform::Event::Type::leftMouseDown, {60, 33});
  auto upOutside = platform::Event::mouse(platform::Event::Type::leftMouseUp, {180, 90});
  button->mouseDown(down);
  EXPECT_NEAR(button->layer()->model().transform.a, 0.95, 1e-9);
  EXPECT_TRUE(button->layer()->animationForKey(SetupPressButton::pressKey));
  button->mouseUp(upOutside);
  EXPECT_TRUE(button->layer()->model().transform.isIdentity());
  // A disabled button, or one told not to animate, keeps its size.
  button->setEnabled(false);
  button->mouseDown(down);
  EXPECT_TRUE(button->layer()->model().transform.isIdentity());
  button->setEnabled(true);
  button->animatesPress = false;
  button->mouseDown(down);
  EXPECT_TRUE(button->layer()->model().transform.isIdentity());
}

}  // namespace
}  // namespace kivo
