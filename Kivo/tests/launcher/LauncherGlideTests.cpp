#include <gtest/gtest.h>

#include "Kivo/tests/launcher/LauncherModesSupport.h"

namespace kivo {
namespace {

using testing::ModesLauncher;

bool covers(const platform::Rect& outer, const platform::Rect& inner) {
  return outer.minX() <= inner.minX() && outer.minY() <= inner.minY() && outer.maxX() >= inner.maxX() &&
         outer.maxY() >= inner.maxY();
}

TEST(LauncherGlideTests, AFormChangeWidensTheWindowForBothCardsAndFitsItAfterItSettles) {
  ModesLauncher l;
  l.controller->toggleLauncher();
  platform::Rect launcherCard = l.controller->visibleCardFrame();
  l.type(":");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::emoji; }));
  platform::Rect emojiCard = l.controller->visibleCardFrame();
  EXPECT_NE(emojiCard, launcherCard);
  EXPECT_TRUE(l.controller->isGlidingForm());
  // While it glides the window holds the old card, the new one and the form's full card, with
  // the room around them.
  platform::Rect window = l.controller->panel().frame();
  EXPECT_TRUE(covers(window, launcherCard));
  EXPECT_TRUE(covers(window, emojiCard));
  EXPECT_DOUBLE_EQ(window.maxY(), std::max(launcherCard.maxY(), emojiCard.maxY()) + 52);

  // A second change before the first settled: only the last one's settling counts.
  l.ui.advance(0.1);
  l.ui.loop.drain();
  l.type("");
  ASSERT_TRUE(l.waitFor([&] { return l.controller->mode() == LauncherController::Mode::apps; }));
  std::int64_t glides = l.controller->formGlideCount();
  EXPECT_EQ(glides, 2);
  l.ui.advance(0.15);
  l.ui.loop.drain();
  EXPECT_TRUE(l.controller->isGlidingForm()) << "the first glide's settling must not end the second";
  l.ui.advance(0.1);
  l.ui.loop.drain();
  EXPECT_FALSE(l.controller->isGlidingForm());
  platform::Rect card = l.controller->visibleCardFrame();
  EXPECT_EQ(l.controller->panel().frame(), PanelHostView::frames(card).window);
}

}  // namespace
}  // namespace kivo
