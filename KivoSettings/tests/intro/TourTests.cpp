#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "KivoSettings/intro/IntroAura.h"
#include "KivoSettings/intro/IntroTour.h"
#include "KivoSettings/intro/TourController.h"
#include "KivoSettings/intro/WindowAlpha.h"
#include "KivoSettings/tests/intro/IntroTestSupport.h"
#include "platform/ui/Layer.h"

namespace kivo {
namespace {

using platform::Rect;
using Kind = IntroTourState::Event::Kind;

TEST(TourStickerTests, SizesAndButtonRows) {
  TourSticker titled{"A title long enough to need more than one line of the sticker's width", "", {}, {}, {}, false};
  auto withExit = titled;
  withExit.showsExit = true;
  // The exit cross takes room from the title's width, so a long title wraps sooner.
  EXPECT_GE(TourInk::stickerSize(withExit).height, TourInk::stickerSize(titled).height);
  EXPECT_DOUBLE_EQ(TourInk::stickerSize(titled).width, 248);
  EXPECT_DOUBLE_EQ(TourInk::stickerSize(TourSticker{}).height, 32);
  auto invitation = TourSticker::invitation();
  auto whoops = TourSticker::whoops("⌃Space");
  auto withRow = invitation;
  withRow.forward = "Got it";
  EXPECT_DOUBLE_EQ(TourInk::stickerSize(withRow).height - TourInk::stickerSize(invitation).height, 36);

  testing::IntroEnvironment env;
  StickerView view;
  view.setFrame({0, 0, 280, TourInk::stickerSize(whoops).height + 32});
  view.setContent(whoops);
  view.layout();
  // Only the forward button, at the right of the row.
  EXPECT_TRUE(view.backButton()->isHidden());
  EXPECT_FALSE(view.forwardButton()->isHidden());
  EXPECT_TRUE(view.exitButton()->isHidden());
  Rect card = view.bounds().insetBy(16, 16);
  Rect forward = view.forwardButton()->frame();
  EXPECT_NEAR(forward.width(), 64 + 6, 1e-9);  // a short title still gets 64 points, plus 3 around
  EXPECT_NEAR(forward.maxX(), card.maxX() - 16 + 3, 2);  // tilted a little about the card's centre
  // A long button title widens its button and pushes Back to the left.
  TourSticker step{"T", "B", "2 of 4", "Back", "A much longer forward title", true};
  view.setContent(step);
  view.layout();
  EXPECT_GT(view.forwardButton()->frame().width(), 100);
  EXPECT_LT(view.backButton()->frame().maxX(), view.forwardButton()->frame().minX());
  EXPECT_FALSE(view.exitButton()->isHidden());
  // The same sticker again asks for nothing.
  view.setNeedsLayout(false);
  view.setNeedsDisplay(false);
  view.setContent(step);
  EXPECT_FALSE(view.needsLayout());
  EXPECT_FALSE(view.needsDisplay());
}

// The stickers' lettering is the first hand-lettered face the machine has, in the order the
// stickers name them; with none, the interface font. Here that is Debian's Comic Neue, which
// the setup script installs.
TEST(TourStickerTests, TheLetteringIsTheFirstInstalledHandLetteredFace) {
  auto saved = TourInk::lookUpFont;
  EXPECT_EQ(TourInk::handLettered(13).family(), platform::Font::kHandLetteredFamily);
  EXPECT_EQ(TourInk::titleFont().family(), platform::Font::kHandLetteredFamily);
  EXPECT_DOUBLE_EQ(TourInk::titleFont().size(), 18);
  EXPECT_DOUBLE_EQ(TourInk::counterFont().size(), 12);

  std::vector<std::string> asked;
  auto answering = [&asked](std::set<std::string> installed) {
    return [&asked, installed](std::string_view name, double size) -> std::optional<platform::Font> {
      asked.emplace_back(name);
      if (!installed.contains(std::string(name))) return std::nullopt;
      return platform::Font::named("ComicNeue-Regular", size);
    };
  };
  TourInk::lookUpFont = answering({"ChalkboardSE-Regular", "ComicNeue-Regular"});
  EXPECT_EQ(TourInk::handLettered(13).family(), platform::Font::kHandLetteredFamily);
  EXPECT_EQ(asked, (std::vector<std::string>{"ComicSansMS", "ChalkboardSE-Regular"})) << "the first installed wins";
  asked.clear();
  TourInk::lookUpFont = answering({});
  EXPECT_EQ(TourInk::handLettered(13), platform::Font::system(13));
  EXPECT_EQ(asked, (std::vector<std::string>{"ComicSansMS", "ChalkboardSE-Regular", "ComicNeue-Regular"}));
  TourInk::lookUpFont = saved;
}

TEST(TourStickerTests, ArrowOutlinesPointFromTheirTip) {
  testing::IntroEnvironment env;
  TourArrowView arrow({0, 0, 92, 52});
  arrow.layout();
  EXPECT_EQ(arrow.body()->position(), (platform::Point{84, 26}));
  EXPECT_EQ(arrow.fill()->path()->elements().front().points[0], (platform::Point{76, 18}));
  arrow.setFrame({0, 0, 52, 92});
  arrow.pointing = TourArrowDirection::up;
  arrow.layout();
  // Up: the tip at the top middle of the inset rectangle.
  EXPECT_EQ(arrow.body()->position(), (platform::Point{26, 84}));
  EXPECT_EQ(arrow.body()->model().anchorPoint, (platform::Point{0.5, 1}));
  auto up = TourArrowView::outline(TourArrowDirection::up, 76, 36);
  EXPECT_EQ(up.elements().front().points[0], (platform::Point{18, 76}));
  EXPECT_EQ(up.bounds(), (Rect{0, 0, 36, 76}));
  // The shadow lies 5 right and 4 below the arrow.
  EXPECT_EQ(arrow.shadowShape()->frame().origin, (platform::Point{5, -4}));
}

TEST(TourAuraTests, PanelGlidesAndFades) {
  testing::IntroEnvironment env;
  double start = platform::mediaTime();
  auto aura = IntroAura::make({100, 200, 300, 40}, 9, start);
  EXPECT_EQ(aura->window().frame(), (Rect{67, 167, 366, 106}));
  aura->window().orderFront();
  aura->view().start();
  // Before any fade-in a glide jumps, and the view stays unsettled.
  aura->glide({100, 300, 300, 40}, 9);
  EXPECT_EQ(aura->window().frame(), (Rect{67, 267, 366, 106}));
  EXPECT_FALSE(aura->view().isSettled());
  env.runUntil(start + 0.5);
  EXPECT_FALSE(aura->view().isSettled());
  // A fade-in of length 0 shows it fully on the next frame.
  aura->view().fadeIn(platform::mediaTime(), 0);
  EXPECT_DOUBLE_EQ(aura->view().alpha(platform::mediaTime()), 1);
  env.runUntil(platform::mediaTime() + 0.05);
  EXPECT_TRUE(aura->view().isSettled());
  EXPECT_DOUBLE_EQ(aura->view().preferredFrameRate(), 30);
  // The same rectangle and corner: nothing; another corner glides.
  aura->glide({100, 300, 300, 40}, 9);
  EXPECT_TRUE(aura->view().isSettled());
  aura->glide({100, 300, 300, 40}, 12);
  EXPECT_FALSE(aura->view().isSettled());
  EXPECT_DOUBLE_EQ(aura->view().preferredFrameRate(), 60);
  env.runUntil(platform::mediaTime() + 0.3);
  // During a glide the panel covers old and new targets; settled, only the new one.
  aura->glide({500, 100, 200, 40}, 9);
  EXPECT_EQ(aura->window().frame(), (Rect{67, 67, 666, 306}));
  double glideStart = platform::mediaTime();
  env.runUntil(glideStart + 0.11);
  auto mid = aura->view().currentShape(platform::mediaTime());
  EXPECT_NEAR(mid.rect.minX(), 300, 1e-6);  // smoothstep(0.5) is half-way
  env.runUntil(glideStart + 0.3);
  EXPECT_EQ(aura->window().frame(), (Rect{467, 67, 266, 106}));
  // An animated fade-out completes once, about 0.22 s later, and closes the panel.
  int first = 0, second = 0;
  aura->fadeOut(true, [&] { ++first; });
  env.runUntil(platform::mediaTime() + 0.1);
  EXPECT_EQ(first, 0);
  env.runUntil(platform::mediaTime() + 0.2);
  EXPECT_EQ(first, 1);
  EXPECT_FALSE(aura->window().isVisible());
  EXPECT_TRUE(aura->view().isStopped());
  aura->fadeOut(false, [&] { ++second; });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  // An aura let go in the middle of its fade-out still ends it and calls its completion.
  auto gone = IntroAura::make({100, 200, 300, 40}, 9, platform::mediaTime());
  gone->window().orderFront();
  gone->view().start();
  gone->view().fadeIn(platform::mediaTime(), 0);
  env.runUntil(platform::mediaTime() + 0.05);
  int late = 0;
  gone->fadeOut(true, [&] { ++late; });
  platform::Window* panel = &gone->window();
  gone.reset();
  EXPECT_TRUE(panel->isVisible());
  env.runUntil(platform::mediaTime() + 0.3);
  EXPECT_EQ(late, 1);
}

// A launcher panel on a 1280 × 800 screen: its search field and tour row, in screen points.
TourTargets launcherTargets(bool shown = true) {
  TourTargets t;
  t.panel = IntroRect{400, 380, 480, 300};
  if (shown) {
    t.searchField = IntroRect{416, 620, 448, 44};
    t.tourRow = IntroRect{416, 560, 448, 40};
  }
  return t;
}

struct TourRun {
  testing::IntroEnvironment env;
  std::shared_ptr<TourController> tour;
  int finished = 0, whoopsDismissed = 0, needsWindow = 0;
  std::optional<TourWindowFrames> frames;

  TourRun(TourController::Mode mode, bool animates = true, TourProgress progress = {0, 0, true}) {
    env.display->setScreens({testing::screen(0, 0, 1280, 800)});
    tour = TourController::make(mode, launcherTargets(progress.isPanelShown || mode == TourController::Mode::invitation),
                                mode == TourController::Mode::tour ? std::optional(progress) : std::nullopt, "⌃Space",
                                animates, IntroScreen::all(), [this] { ++finished; });
    tour->onWhoopsDismissed = [this] { ++whoopsDismissed; };
    tour->onNeedsSettingsWindow = [this] { ++needsWindow; };
    tour->windowFrames = [this] { return frames; };
  }
  std::vector<std::string> lines() const { return env.introLines(); }
  int stepNumber() const {
    auto& s = tour->state();
    return s && s->stage.step ? static_cast<int>(*s->stage.step) + 1 : 0;
  }
};

TEST(TourControllerTests, TheInvitationsPlacementsOnTheMediaClock) {
  TourRun run(TourController::Mode::invitation);
  double start = platform::mediaTime();
  run.tour->show(nullptr, start);
  auto& window = run.tour->window();
  auto& arrow = run.tour->arrow();
  // Right of the tour row: the arrow 4 points out, 76 × 36, centred on the row; the sticker 6
  // points beyond, centred on the arrow; both panels a margin larger, in whole points.
  auto size = TourInk::stickerSize(TourSticker::invitation());
  double stickerY = std::round(580 - size.height / 2);
  EXPECT_EQ(arrow.frame(), (Rect{868 - 8, 562 - 8, 92, 52}));
  EXPECT_EQ(window.frame().minX(), 868 + 76 + 6 - 16);
  EXPECT_NEAR(window.frame().minY(), stickerY - 16, 1);
  EXPECT_EQ(arrow.arrowView().pointing, TourArrowDirection::left);
  // The invitation fades in over 0.5 s, the arrow popping from 60 % over 0.22 s.
  EXPECT_DOUBLE_EQ(run.tour->shownOver(), 0.5);
  EXPECT_DOUBLE_EQ(WindowAlpha::get(window), 1);  // the model value; the fade shows in the presentation
  auto alphaNow = [&] { return window.contentView()->layer()->presentation().opacity; };
  EXPECT_NEAR(alphaNow(), 0, 1e-9);
  auto scaleNow = [&] { return arrow.arrowView().body()->presentation().transform.a; };
  EXPECT_NEAR(scaleNow(), 0.6, 1e-9);
  run.env.runUntil(start + 0.132);  // the key time 0.6 of the pop
  EXPECT_NEAR(scaleNow(), 1.08, 1e-6);
  run.env.runUntil(start + 0.5);
  EXPECT_NEAR(alphaNow(), 1, 1e-9);
  EXPECT_EQ(run.lines().back(), "Invitationen står fremme ved rækken");

  // The launcher closes: the Whoops sticker stands centred on the panel's place, without arrow,
  // gliding there in 0.22 s.
  Rect before = window.frame();
  run.tour->updateTargets(launcherTargets(false));
  EXPECT_EQ(run.lines().back(), "Whoops står på panelets plads");
  EXPECT_FALSE(arrow.isVisible());
  EXPECT_EQ(run.tour->sticker().content(), TourSticker::whoops("⌃Space"));
  double glide = platform::mediaTime();
  run.env.runUntil(glide + 0.11, 0.11);
  Rect mid = window.frame();
  EXPECT_NE(mid, before);
  run.env.runUntil(glide + 0.22, 0.11);
  auto whoopsSize = TourInk::stickerSize(TourSticker::whoops("⌃Space"));
  EXPECT_NEAR(window.frame().midX(), 640, 1);
  EXPECT_NEAR(window.frame().height(), whoopsSize.height + 32, 1);
  // Its button dismisses the invitation through the delegate.
  run.tour->goForward();
  EXPECT_EQ(run.lines().back(), "Whoops: Got it");
  EXPECT_EQ(run.whoopsDismissed, 1);
  // Back at the row, the arrow pops in again.
  run.tour->updateTargets(launcherTargets(true));
  EXPECT_EQ(run.lines().back(), "Invitationen står ved rækken igen");
  EXPECT_TRUE(arrow.isVisible());
  EXPECT_TRUE(arrow.arrowView().body()->animationForKey("pop"));
}

TEST(TourControllerTests, StepsButtonsAndTheirLog) {
  TourRun run(TourController::Mode::tour, false);
  run.frames = TourWindowFrames{IntroRect{300, 30, 700, 440},
                                {{TourTab::appearance, IntroRect{420, 410, 90, 30}},
                                 {TourTab::features, IntroRect{520, 410, 90, 30}}},
                                IntroRect{450, 300, 300, 20}};
  run.tour->show(nullptr, platform::mediaTime());
  EXPECT_EQ(run.lines().back(), "Touren står fremme med trin 1 af 4");
  // Without animation both panels are up at full alpha at once and nothing pops.
  EXPECT_DOUBLE_EQ(run.tour->window().contentView()->layer()->presentation().opacity, 1);
  EXPECT_FALSE(run.tour->arrow().arrowView().body()->animationForKey("pop"));
  // Back on step 1 changes nothing but is logged.
  run.tour->goBack();
  EXPECT_EQ(run.lines().back(), "Touren: Back, trin 1 af 4");
  // The exit question and Keep Going return to the same step.
  run.tour->goForward();
  EXPECT_EQ(run.stepNumber(), 2);
  run.tour->askToExit();
  EXPECT_EQ(run.lines().back(), "Touren: ×, trin 2 af 4");
  EXPECT_EQ(run.tour->sticker().content().forward, std::optional<std::string>("Exit Tour"));
  run.tour->goBack();
  EXPECT_EQ(run.lines().back(), "Touren: Keep Going, trin 2 af 4");
  EXPECT_EQ(run.stepNumber(), 2);
  // On step 2 the sticker points at the Appearance tab from above.
  auto p = run.tour->currentLayout();
  ASSERT_TRUE(p && p->arrow);
  EXPECT_EQ(p->side, TourSide::above);
  EXPECT_DOUBLE_EQ(p->arrow->y, 440 + 4);
  run.tour->goForward();
  run.tour->goForward();
  EXPECT_EQ(run.stepNumber(), 4);
  auto lines = run.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Touren står på trin 4 af 4"), lines.end());
  // On the last step forward finishes the tour; without animation the panels go at once.
  run.tour->goForward();
  EXPECT_TRUE(run.tour->isFinished());
  EXPECT_EQ(run.finished, 1);
  EXPECT_FALSE(run.tour->window().isVisible());
  lines = run.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Touren er gennemført med Got it"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Touren er slut"), lines.end());
  // Ignored once finished.
  run.tour->goForward();
  run.tour->dismissInvitation([&] { ++run.finished; });
  EXPECT_EQ(run.finished, 1);
}

TEST(TourControllerTests, ProgressRestartsAndTheSettingsWindow) {
  TourRun run(TourController::Mode::tour);
  run.tour->show(nullptr, platform::mediaTime());
  EXPECT_DOUBLE_EQ(run.tour->shownOver(), 0.22);
  run.tour->goForward();
  // Step 2 needs the settings window: asked for once per render while its frames are missing,
  // and meanwhile the sticker points at the panel.
  EXPECT_EQ(run.needsWindow, 1);
  EXPECT_EQ(run.tour->currentLayout()->side, TourSide::left);
  run.frames = TourWindowFrames{IntroRect{300, 100, 700, 500}, {{TourTab::appearance, IntroRect{420, 560, 90, 30}}}, {}};
  run.tour->handle({Kind::tabSelected, TourTab::appearance});
  EXPECT_EQ(run.stepNumber(), 3);
  run.env.runUntil(platform::mediaTime() + 0.5);
  // Progress that changes neither anchor nor stage re-places without animation.
  run.tour->applyProgress(launcherTargets(), {0, 0, true});
  EXPECT_FALSE(run.tour->arrow().arrowView().body()->animationForKey("pop"));
  // A restart reported by Kivo on step 3 returns to step 1 and moves the sticker, animated.
  int effects = run.tour->applyProgress(launcherTargets(), {0, 1, true});
  EXPECT_EQ(effects, IntroTourState::restarted);
  EXPECT_EQ(run.stepNumber(), 1);
  auto lines = run.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Touren starter forfra med trin 1 af 4"), lines.end());
  EXPECT_TRUE(run.tour->arrow().arrowView().body()->animationForKey("pop"));
  // A new launcher shortcut while the panel is closed rewrites the sticker at once.
  run.tour->applyProgress(launcherTargets(false), {0, 1, false});
  run.tour->setShortcut("⌥Space");
  EXPECT_NE(run.tour->sticker().content().body.find("⌥Space"), std::string::npos);
  // A second fade-out replaces the pending action, which runs once.
  int a = 0, b = 0;
  run.tour->fadeOut([&] { ++a; });
  run.tour->fadeOut([&] { ++b; });
  run.env.runUntil(platform::mediaTime() + 0.3);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST(TourControllerTests, NoPlacementEndsTheTourAtOnce) {
  TourRun run(TourController::Mode::invitation, false);
  auto targets = launcherTargets();
  targets.tourRow.reset();
  run.tour->updateTargets(targets);
  run.tour->show(nullptr, platform::mediaTime());
  EXPECT_TRUE(run.tour->isFinished());
  EXPECT_EQ(run.finished, 1);
}

TEST(TourRenderTests, TheInvitationAndTheTour) {
  TourRun run(TourController::Mode::invitation);
  // A stand-in for Kivo's launcher panel, so the sticker and the glow have something to stand by.
  auto panel = std::make_shared<platform::Window>(Rect{400, 380, 480, 300}, platform::WindowStyle::borderless);
  auto content = std::make_shared<platform::View>();
  content->setWantsLayer(true);
  content->layer()->setBackgroundColor(platform::Color::rgb255(40, 44, 58));
  content->layer()->setCornerRadius(18);
  auto row = std::make_shared<platform::View>(Rect{16, 180, 448, 40});
  row->setWantsLayer(true);
  row->layer()->setBackgroundColor(platform::Color::rgb255(70, 90, 140));
  row->layer()->setCornerRadius(9);
  content->addSubview(row);
  panel->setContentView(content);
  panel->setOpaque(false);
  panel->orderFront();
  // The sticker keeps its own paper and ink; it is looked at over a light and a dark desktop.
  auto shoot = [](const std::vector<platform::Window*>& windows, const std::string& name) {
    testing::writeOnDesktop(windows, name + "-dark");
    testing::writeOnDesktop(windows, name + "-light", platform::Color::rgb255(222, 226, 232));
  };
  double start = platform::mediaTime();
  auto aura = IntroAura::make({416, 560, 448, 40}, 9, start);
  aura->window().orderFront();
  aura->view().start();
  run.tour->show(aura, start);
  run.env.runUntil(start + 0.6, 0.1);
  shoot({panel.get(), &aura->window(), &run.tour->window(), &run.tour->arrow()}, "tour-1-invitation-with-aura");
  // The invitation turns into the tour: the delegate lets the aura go.
  aura->fadeOut(false, [] {});
  run.tour->beginTour(launcherTargets(), {0, 0, true});
  run.env.runUntil(platform::mediaTime() + 0.3, 0.1);
  shoot({panel.get(), &run.tour->window(), &run.tour->arrow()}, "tour-2-step-1-at-the-search-field");
  run.tour->askToExit();
  run.env.runUntil(platform::mediaTime() + 0.3, 0.1);
  shoot({panel.get(), &run.tour->window(), &run.tour->arrow()}, "tour-3-exit-question");
  EXPECT_TRUE(run.tour->window().isVisible());
  EXPECT_TRUE(run.tour->arrow().isVisible());
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

// Where the panels stand for each kind of target, on a 1280 × 776 visible screen: the sticker
// panel is the sticker grown by 16 points, the arrow's by 8, in whole points.
TEST(TourControllerTests, PlacementsOfEveryTarget) {
  struct Case {
    const char* name;
    TourController::Mode mode;
    IntroTourStep step;
    TourTargets targets;
    bool panelShown;
    std::optional<IntroRect> tab;
    // Expected sticker origin as a function of its height, the arrow rectangle, and the direction.
    std::function<platform::Point(double h)> sticker;
    std::optional<Rect> arrow;
    TourArrowDirection pointing;
  };
  auto targets = [](IntroRect row, IntroRect search) {
    TourTargets t;
    t.tourRow = row;
    t.searchField = search;
    t.panel = IntroRect{400, 380, 480, 300};
    return t;
  };
  TourTargets closed;
  closed.panel = IntroRect{400, 380, 480, 300};
  Case cases[] = {
      {"row: right of it", TourController::Mode::invitation, IntroTourStep::openSettings,
       targets({416, 560, 448, 40}, {416, 620, 448, 44}), true, std::nullopt,
       [](double h) { return platform::Point{950, 580 - h / 2}; }, Rect{868, 562, 76, 36}, TourArrowDirection::left},
      {"row near the right edge: left of it", TourController::Mode::invitation, IntroTourStep::openSettings,
       targets({800, 300, 448, 40}, {800, 360, 448, 44}), true, std::nullopt,
       [](double h) { return platform::Point{466, 320 - h / 2}; }, Rect{720, 302, 76, 36}, TourArrowDirection::right},
      {"search field: left of it", TourController::Mode::tour, IntroTourStep::openSettings,
       targets({416, 560, 448, 40}, {416, 620, 448, 44}), true, std::nullopt,
       [](double h) { return platform::Point{82, 642 - h / 2}; }, Rect{336, 624, 76, 36}, TourArrowDirection::right},
      {"search field near the left edge: right of it", TourController::Mode::tour, IntroTourStep::openSettings,
       targets({100, 560, 448, 40}, {100, 620, 448, 44}), true, std::nullopt,
       [](double h) { return platform::Point{634, 642 - h / 2}; }, Rect{552, 624, 76, 36}, TourArrowDirection::left},
      {"tab: above it", TourController::Mode::tour, IntroTourStep::appearance,
       targets({416, 560, 448, 40}, {416, 620, 448, 44}), true, IntroRect{420, 410, 90, 30},
       [](double) { return platform::Point{341, 526}; }, Rect{447, 444, 36, 76}, TourArrowDirection::down},
      {"tab near the top: below it", TourController::Mode::tour, IntroTourStep::appearance,
       targets({416, 560, 448, 40}, {416, 620, 448, 44}), true, IntroRect{420, 720, 90, 30},
       [](double h) { return platform::Point{341, 634 - h}; }, Rect{447, 640, 36, 76}, TourArrowDirection::up},
      {"launcher closed: centred on its place", TourController::Mode::tour, IntroTourStep::openSettings, closed, false,
       std::nullopt, [](double h) { return platform::Point{516, 530 - h / 2}; }, std::nullopt, TourArrowDirection::right},
  };
  for (const auto& c : cases) {
    testing::IntroEnvironment env;
    env.display->setScreens({testing::screen(0, 0, 1280, 800)});
    auto tour = TourController::make(c.mode, c.targets,
                                     c.mode == TourController::Mode::tour
                                         ? std::optional(TourProgress{0, 0, c.panelShown})
                                         : std::nullopt,
                                     "⌃Space", false, IntroScreen::all(), [] {});
    if (c.tab) {
      tour->windowFrames = [&] {
        return std::optional(TourWindowFrames{IntroRect{300, 30, 700, 700}, {{TourTab::appearance, *c.tab}}, {}});
      };
    }
    if (c.step == IntroTourStep::appearance) tour->handle({Kind::skip});
    tour->show(nullptr, platform::mediaTime());
    double h = TourInk::stickerSize(tour->sticker().content()).height;
    auto origin = c.sticker(h);
    Rect expected{std::floor(origin.x - 16), std::floor(origin.y - 16), 0, 0};
    expected.size = {std::ceil(origin.x + 248 + 16) - expected.minX(), std::ceil(origin.y + h + 16) - expected.minY()};
    EXPECT_EQ(tour->window().frame(), expected) << c.name;
    EXPECT_EQ(tour->arrow().isVisible(), c.arrow.has_value()) << c.name;
    if (c.arrow) {
      EXPECT_EQ(tour->arrow().frame(), c.arrow->insetBy(-8, -8)) << c.name;
      EXPECT_EQ(tour->arrow().arrowView().pointing, c.pointing) << c.name;
    }
  }
}

}  // namespace
}  // namespace kivo
