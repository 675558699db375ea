/*
 * Checks the status bar item that KivoIndicator shows: its lifetime as update() switches it on and
 * off, then its menu and its drawn glyph. The bar is one object shared by the whole process, so
 * the fixture resets it before and after each test and no item is counted twice. Menu items are
 * performed directly, and the glyph is rendered and sampled at chosen points.
 */
#include <gtest/gtest.h>

#include "Kivo/app/KivoIndicator.h"
#include "platform/ui/Menu.h"

namespace kivo {
namespace {

class KivoIndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::StatusBar::resetForTesting(); }
  void TearDown() override { platform::StatusBar::resetForTesting(); }
  platform::StatusBar& bar() { return platform::StatusBar::system(); }
};

TEST_F(KivoIndicatorTest, ShowsOneItemWhileSwitchedOnAndANewOneAfterBeingHidden) {
  KivoIndicator indicator(bar());
  indicator.update(true);
  auto first = indicator.statusItem();
  indicator.update(true);
  EXPECT_EQ(indicator.statusItem(), first);
  EXPECT_EQ(bar().items().size(), 1u);
  indicator.update(false);
  EXPECT_TRUE(bar().items().empty());
  indicator.update(true);
  // Hiding drops the item for good, so a caller must ask statusItem() again after update(false).
  EXPECT_NE(indicator.statusItem(), first);
  EXPECT_EQ(bar().items().size(), 1u);
}

TEST_F(KivoIndicatorTest, TheMenuCallsBackAndTheGlyphIsACardWithASlot) {
  KivoIndicator indicator(bar());
  std::vector<std::string> calls;
  indicator.onOpen = [&] { calls.push_back("open"); };
  indicator.onSettings = [&] { calls.push_back("settings"); };
  indicator.update(true);
  const auto& menu = indicator.statusItem()->menu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->numberOfItems(), 4u);
  const auto& items = menu->items();
  EXPECT_EQ(items[0]->title(), "Open Kivo");
  EXPECT_EQ(items[0]->keyEquivalent(), "");
  EXPECT_EQ(items[1]->title(), "Settings\u2026");
  EXPECT_EQ(items[1]->keyEquivalent(), ",");
  EXPECT_TRUE(items[2]->isSeparatorItem());
  EXPECT_EQ(items[3]->title(), "Quit Kivo");
  EXPECT_EQ(items[3]->keyEquivalent(), "");
  // Performed out of menu order, so the recorded sequence shows that each title runs its own
  // callback.
  items[1]->perform();
  items[0]->perform();
  items[3]->perform();  // no callback set: nothing happens
  EXPECT_EQ(calls, (std::vector<std::string>{"settings", "open"}));

  auto* button = indicator.statusItem()->button();
  ASSERT_TRUE(button && button->image());
  EXPECT_TRUE(button->image()->isTemplate);
  EXPECT_EQ(button->image()->accessibilityDescription, "Kivo");
  // At scale 1 the card is 16 points square at (1, 1) and the slot 2 × 10 at (8, 4); at scale 2
  // the card is 15 points at 1.5 and the slot 1 × 9 at (8.5, 4.5).
  struct Probe {
    double scale;
    double x, y;  // in points, from the top left
    bool inked;
  };
  // The points sit on either side of an edge: at scale 1 the slot spans x 8 to 10, so 9.5 is clear
  // and 10.5 inked, and y 3.5 lies above its top at 4.
  const std::vector<Probe> probes{
      {1, 0.5, 9, false}, {1, 3, 9, true}, {1, 8.5, 9, false}, {1, 9.5, 9, false}, {1, 10.5, 9, true},
      {1, 9, 3.5, true},  {2, 1.25, 9, false}, {2, 2, 9, true}, {2, 8.75, 9, false}, {2, 9.25, 9, false}, {2, 9.75, 9, true},
  };
  for (const auto& p : probes) {
    auto image = button->image()->render(p.scale, platform::Color::sRGB(0, 0, 0, 1));
    ASSERT_TRUE(image);
    // Truncation picks the pixel: x 8.75 at scale 2 is 17.5, so pixel 17.
    auto pixel = image->pixel(static_cast<int>(p.x * p.scale), static_cast<int>(p.y * p.scale));
    EXPECT_EQ(pixel.alpha > 128, p.inked) << p.scale << " " << p.x << "," << p.y << " alpha " << int(pixel.alpha);
  }
  EXPECT_FALSE(KivoIndicator::drawGlyph(nullptr));
}

}  // namespace
}  // namespace kivo
