#include <gtest/gtest.h>

#include "Kivo/launcher/LauncherEntries.h"
#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Window.h"

namespace kivo {
namespace {

using testing::ModesLauncher;

// The launcher with Kivo's intro rows, while the tour is due.
struct Touring : ModesLauncher {
  bool due = true;
  std::vector<std::string> calls;

  Touring() : ModesLauncher(Deferred{}) {
    begin([this](LauncherController::Environment& env) {
      env.ownEntries = LauncherEntries::introEntries(platform::Bundle::main().bundlePath().string());
      for (const auto& app : apps) env.defaultAppPaths.push_back(app.path);
    });
    controller->introTourIsDue = [this] { return due; };
    controller->rebuildIdleRows();
  }
  static bool inside(const IntroRect& inner, const IntroRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
  }
};

TEST(LauncherIntroTests, TheTourRowLeadsTheIdleRowsAndIsPointedAtOnScreen) {
  Touring t;
  // Hidden, the tour points at where the card would open.
  auto hidden = t.controller->outlineRects();
  ASSERT_TRUE(hidden.panel);
  EXPECT_FALSE(hidden.searchField || hidden.tourRow);
  auto screen = platform::Screen::main();
  ASSERT_TRUE(screen);
  auto expected = t.controller->panelFrame(*screen);
  EXPECT_DOUBLE_EQ(hidden.panel->y, expected.minY());
  EXPECT_DOUBLE_EQ(hidden.panel->height, expected.height());

  t.controller->showLauncher();
  ASSERT_EQ(t.rowNames().size(), 4u);
  EXPECT_EQ(t.rowNames().front(), "Take Intro Tour");
  EXPECT_TRUE(t.controller->isTourRowSelected());
  auto shown = t.controller->outlineRects();
  ASSERT_TRUE(shown.panel && shown.searchField && shown.tourRow);
  EXPECT_TRUE(Touring::inside(*shown.searchField, *shown.panel));
  EXPECT_TRUE(Touring::inside(*shown.tourRow, *shown.panel));
  // The row lies below the field on a screen whose y grows upward.
  EXPECT_LT(shown.tourRow->y + shown.tourRow->height, shown.searchField->y);

  // Another row selected: no tour row to point at.
  t.controller->moveSelection(1);
  EXPECT_FALSE(t.controller->isTourRowSelected());
  EXPECT_FALSE(t.controller->outlineRects().tourRow);

  // The tour taken, the rows no longer lead with it.
  t.due = false;
  t.controller->rebuildIdleRows();
  t.controller->close(LauncherController::ClosingStyle::cancel);
  t.ui.advance(1);
  t.settle();
  t.controller->showLauncher();
  ASSERT_FALSE(t.rowNames().empty());
  EXPECT_NE(t.rowNames().front(), "Take Intro Tour");
}

TEST(LauncherIntroTests, LosingTheKeyboardClosesThePanelUnlessTheTourKeepsIt) {
  Touring t;
  t.controller->showLauncher();
  platform::Window other({100, 100, 200, 100}, platform::WindowStyle::titled);
  other.setCanBecomeKey(true);
  other.makeKeyAndOrderFront();
  EXPECT_FALSE(t.controller->isPanelShown()) << "a dismissal";

  // The tour decides; the panel's own closing is no loss of the keyboard.
  t.controller->onResignKey = [&] { t.calls.push_back("resign"); };
  t.controller->showLauncher();
  ASSERT_TRUE(t.controller->panel().isKeyWindow());
  other.makeKeyAndOrderFront();
  EXPECT_EQ(t.calls, std::vector<std::string>{"resign"});
  EXPECT_TRUE(t.controller->isPanelShown());
  // Given back, the panel is key again with the field first.
  t.controller->refocusField();
  EXPECT_TRUE(t.controller->panel().isKeyWindow());
  ASSERT_NE(t.controller->field().currentEditor(), nullptr);
  EXPECT_EQ(t.controller->panel().firstResponder(), static_cast<platform::Responder*>(t.controller->field().currentEditor()));
  t.controller->close(LauncherController::ClosingStyle::cancel);
  t.ui.advance(1);
  t.settle();
  EXPECT_EQ(t.calls, std::vector<std::string>{"resign"});
  // A closed panel is not brought back.
  t.controller->refocusField();
  EXPECT_FALSE(t.controller->panel().isVisible());
}

TEST(LauncherIntroTests, ReturnOnTheTourRowShowsTheIdleRowsFittedUnderTheSameTop) {
  Touring t;
  t.controller->showLauncher();
  t.type("Safari");
  ASSERT_EQ(t.rowNames().size(), 1u);
  auto before = t.controller->visibleCardFrame();
  t.controller->showIdleRows();
  t.controller->fitKeepingTop();
  EXPECT_EQ(t.controller->field().stringValue(), "");
  EXPECT_EQ(t.rowNames().front(), "Take Intro Tour");
  auto after = t.controller->visibleCardFrame();
  EXPECT_DOUBLE_EQ(after.maxY(), before.maxY());
  EXPECT_DOUBLE_EQ(after.height(), t.controller->content().fittingHeight());
  EXPECT_GT(after.height(), before.height());
  EXPECT_TRUE(t.controller->content().caret().isLarge()) << "the large caret of an empty field";
}

TEST(LauncherIntroTests, TheIntroPanelPopsTheCard) {
  Touring t;
  t.controller->showIntroPanel();
  ASSERT_TRUE(t.controller->isPanelShown());
  EXPECT_EQ(t.controller->usage().log.totalShown, 0) << "not counted as an opening";
  // Past its size at 0.16 s, and at rest after 0.52 s.
  t.ui.advance(0.16);
  EXPECT_NEAR(t.controller->host().presentedPose().scale, 1.06, 0.01);
  t.ui.advance(0.4);
  EXPECT_NEAR(t.controller->host().presentedPose().scale, 1.0, 0.001);
  EXPECT_NEAR(t.controller->host().presentedPose().opacity, 1.0, 0.001);
}

}  // namespace
}  // namespace kivo
