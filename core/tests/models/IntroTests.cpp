/*
 * Covers the intro animation's timing and the guided tour that follows it. The outline turns card
 * frames into staggered appear times. The tour state moves through four steps by events, reports
 * what changed when new progress is observed, and names the place a sticker should be anchored to.
 * The stickers are then derived from that state. Property-list forms are tested for what they
 * refuse as well as for round trips.
 */
#include "core/models/Intro.h"

#include <gtest/gtest.h>

namespace {

using kivo::IntroOutline;
using kivo::IntroRect;
using kivo::IntroTourState;
using kivo::IntroTourStep;
using kivo::TourSticker;
using Kind = IntroTourState::Event::Kind;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

// The height is fixed at 20, so tests vary only place, width and the search flag.
IntroOutline::Frame frame(double x, double y, double width = 100, bool search = false) {
  return {{x, y, width, 20}, 4, search};
}

TEST(IntroOutline, FramesAppearInOrderOfDistance) {
  IntroOutline outline{{frame(0, 0), frame(14, 14), frame(14, 60)}, {1, 2, 3, 4}};
  auto times = outline.appearTimes();
  ASSERT_EQ(times.size(), 3u);
  // Starts are at least 0.045 apart, and drawing ends 0.6 after the last one: 1.35 + 0.6 = 1.95.
  EXPECT_NEAR(times[0], 1.26, 1e-9);
  EXPECT_NEAR(times[1], 1.305, 1e-9);
  EXPECT_NEAR(times[2], 1.35, 1e-9);  // its key 0.0614 is below the gap after 1.305
  EXPECT_NEAR(outline.drawnEnd(), 1.95, 1e-9);

  // Equal frames tie on distance but are still staggered by the same gap, so they never appear
  // together.
  IntroOutline same{{frame(5, 5), frame(5, 5)}, {}};
  EXPECT_NEAR(same.appearTimes()[0], 1.26, 1e-9);
  EXPECT_NEAR(same.appearTimes()[1], 1.305, 1e-9);
  IntroOutline one{{frame(0, 0)}, {}};
  EXPECT_NEAR(one.drawnEnd(), 1.86, 1e-9);
  IntroOutline empty;
  EXPECT_NEAR(empty.settledTime(0), 2.36, 1e-9);
  // A time after the drawn end, 1.86 here, passes unchanged, and a time before it counts as 0
  // elapsed.
  EXPECT_EQ(one.notBeforeDrawn(6.08), 6.08);
  EXPECT_EQ(one.timeAfterDrawn(1), 0);

  // The card size equals the first frame's. The wide frame is neither that one nor the 280-wide
  // search frame, so the 200-wide one is chosen.
  IntroOutline wide{{frame(0, 0, 300), frame(0, 0, 280, true), frame(0, 30, 100), frame(0, 60, 200)}, {}};
  EXPECT_EQ(wide.wideFrame(), frame(0, 60, 200));
  EXPECT_EQ(wide.cardSize(), (std::pair<double, double>{300, 20}));
}

TEST(IntroOutline, PropertyListIsStrict) {
  IntroOutline outline{{frame(0, 0), frame(10, 20, 50, true)}, {1, 2, 3, 4}};
  EXPECT_EQ(IntroOutline::initFromPropertyList(PlistValue(outline.propertyList())), outline);
  // Replaces one member of an otherwise good form, so a refusal can only come from that member.
  auto with = [&](const char* key, PlistValue value) {
    PlistDictionary form = outline.propertyList();
    form[key] = std::move(value);
    return IntroOutline::initFromPropertyList(PlistValue(form));
  };
  EXPECT_FALSE(with("frames", PlistArray{}));
  EXPECT_FALSE(with("caret", PlistArray{1, 2, 3, 4, 5}));
  EXPECT_FALSE(with("frames", PlistArray{PlistArray{1, 2, 3, 4, 5}}));
  EXPECT_FALSE(IntroOutline::initFromPropertyList(PlistValue(PlistArray{})));
}

TEST(IntroTourState, EventsMoveTheTour) {
  IntroTourState state;
  // Three skips lead from the first step to the last, where a fourth has no effect. Only "got it"
  // finishes the tour from there.
  for (int i = 0; i < 3; ++i) state.handle({Kind::skip});
  EXPECT_EQ(state.stage, IntroTourState::Stage::at(IntroTourStep::features));
  state.handle({Kind::skip});
  EXPECT_EQ(state.stage, IntroTourState::Stage::at(IntroTourStep::features));
  state.handle({Kind::gotIt});
  EXPECT_TRUE(state.stage.isFinished());

  IntroTourState back;
  // On the first step there is nothing to go back to, and closing settings doesn't end the tour.
  back.handle({Kind::settingsClosed});
  back.handle({Kind::back});
  EXPECT_EQ(back.stage, IntroTourState::Stage::at(IntroTourStep::openSettings));
  // Showing settings moves on to the appearance step. Selecting another tab leaves the tour there;
  // selecting the appearance tab moves it to the width step.
  back.handle({Kind::settingsShown});
  back.handle(IntroTourState::Event::selected(kivo::TourTab::features));
  EXPECT_EQ(back.stage, IntroTourState::Stage::at(IntroTourStep::appearance));
  back.handle(IntroTourState::Event::selected(kivo::TourTab::appearance));
  back.handle({Kind::askToExit});
  back.handle({Kind::keepGoing});
  // Exit counts only while the question is open. Keep going has just closed it, so the tour stays.
  back.handle({Kind::exit});
  EXPECT_EQ(back.stage, IntroTourState::Stage::at(IntroTourStep::width));
  back.handle({Kind::askToExit});
  // Skipping with the question open both closes it and moves on a step.
  back.handle({Kind::skip});
  EXPECT_EQ(back.stage, IntroTourState::Stage::at(IntroTourStep::features));
  EXPECT_FALSE(back.isAskingToExit);
  back.handle({Kind::back});
  // Past the first step, closing settings does finish the tour.
  back.handle({Kind::settingsClosed});
  EXPECT_TRUE(back.stage.isFinished());

  IntroTourState leaving;
  leaving.handle({Kind::askToExit});
  leaving.handle({Kind::exit});
  EXPECT_TRUE(leaving.stage.isFinished());
  EXPECT_FALSE(leaving.anchor(true, true));
}

TEST(IntroTourState, ProgressRestartsAndAnchors) {
  IntroTourState state;
  state.handle({Kind::skip});
  state.handle({Kind::skip});
  // Both counters are new here, and the restart wins and returns the tour to its first step. The
  // values are remembered, so the same progress reports nothing the second time; then only the
  // first number rises, which reads as a settings request.
  EXPECT_EQ(state.observe({2, 1, true}), IntroTourState::restarted);
  EXPECT_EQ(state.stage, IntroTourState::Stage::at(IntroTourStep::openSettings));
  EXPECT_EQ(state.observe({2, 1, true}), IntroTourState::none);
  EXPECT_EQ(state.observe({3, 1, false}), IntroTourState::settingsRequested);

  state.stage = IntroTourState::Stage::at(IntroTourStep::width);
  // With the second flag off, the first chooses between the panel and the place where it would be.
  // With the second on, the sticker points at the width slider in the window.
  EXPECT_EQ(state.anchor(false, false), kivo::TourAnchor{kivo::TourAnchor::PanelPlace{}});
  EXPECT_EQ(state.anchor(true, false), kivo::TourAnchor{kivo::TourAnchor::Panel{}});
  EXPECT_EQ(state.anchor(false, true),
            kivo::TourAnchor{kivo::TourAnchor::Window{{kivo::TourWindowTarget::WidthSlider{}}}});

  EXPECT_EQ(kivo::TourProgress::initFromPropertyList(PlistValue(kivo::TourProgress{3, 1, true}.propertyList())),
            (kivo::TourProgress{3, 1, true}));
  // Progress is refused when a member is missing.
  EXPECT_FALSE(kivo::TourProgress::initFromPropertyList(
      PlistValue(PlistDictionary{{"settingsRequests", 1}, {"restarts", 0}})));
  kivo::TourTargets targets{IntroRect{1, 2, 3, 4}, std::nullopt, IntroRect{0, 0, 800, 400}};
  EXPECT_EQ(kivo::TourTargets::initFromPropertyList(PlistValue(targets.propertyList())), targets);
  // Targets are read member by member: three numbers don't make a rectangle, so the panel is left
  // empty while the row is kept. Only a form that isn't a dictionary fails as a whole.
  auto partial = kivo::TourTargets::initFromPropertyList(
      PlistValue(PlistDictionary{{"panel", PlistArray{1, 2, 3}}, {"tourRow", PlistArray{1, 2, 3, 4}}}));
  EXPECT_EQ(partial, (kivo::TourTargets{std::nullopt, IntroRect{1, 2, 3, 4}, std::nullopt}));
  EXPECT_FALSE(kivo::TourTargets::initFromPropertyList(PlistValue(PlistArray{})));
  EXPECT_EQ(kivo::tourInvitationFromRawValue("away"), kivo::TourInvitation::away);
  EXPECT_FALSE(kivo::tourInvitationFromRawValue("Away"));
}

TEST(Intro, FlagsAndStickers) {
  // Text doesn't count as a flag, so the intro is still due.
  auto defaults = platform::makeMemoryDefaults({{"introSeen", "yes"}});
  EXPECT_TRUE(kivo::Intro::isIntroDue(*defaults));
  kivo::Intro::markSeen(*defaults);
  EXPECT_FALSE(kivo::Intro::isIntroDue(*defaults));
  // Intro and tour have separate flags; marking the first seen leaves the second due.
  EXPECT_TRUE(kivo::Intro::isTourDue(*defaults));
  // The command is trimmed and matched without regard to case, but it must be the whole text.
  EXPECT_TRUE(kivo::Intro::isPlayIntro("  play intro "));
  EXPECT_FALSE(kivo::Intro::isPlayIntro("Play Intro now"));

  auto width = TourSticker::forStep(IntroTourState::Stage::at(IntroTourStep::width), "⌥Space", true);
  EXPECT_EQ(width, (TourSticker{"Make it wider ↔️", "Drag Width and watch Kivo grow or shrink.", "3 of 4", "Back",
                                "Skip", true}));
  EXPECT_EQ(TourSticker::forStep(IntroTourState::Stage::at(IntroTourStep::features), "x", true)->forward, "Got it! 🎉");
  auto first = TourSticker::forStep(IntroTourState::Stage::at(IntroTourStep::openSettings), "⌥Space", true);
  EXPECT_EQ(first->back, std::nullopt);
  // The last argument changes the first step's body: when false, it tells the user which shortcut
  // brings the panel back.
  auto hidden = TourSticker::forStep(IntroTourState::Stage::at(IntroTourStep::openSettings), "⌥Space", false);
  EXPECT_EQ(hidden->body, "Press ⌥Space to open Kivo again.");
  EXPECT_EQ(hidden->counter, "1 of 4");

  IntroTourState asking;
  asking.stage = IntroTourState::Stage::at(IntroTourStep::width);
  asking.isAskingToExit = true;
  // The open question replaces the step's own sticker, and a finished tour has none.
  EXPECT_EQ(TourSticker::forState(asking, "x", true), TourSticker::exitQuestion());
  EXPECT_FALSE(TourSticker::forState(IntroTourState{IntroTourState::Stage::finished(), false, {}}, "x", true));
}

}  // namespace
