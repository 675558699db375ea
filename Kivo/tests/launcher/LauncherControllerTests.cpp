/*
 * Drives a LauncherController over a simulated workspace, pasteboard and clock, and checks what
 * follows: rows, selection, key window, card pose and the files left on disk. A test shows the
 * panel with toggleLauncher(), types through the fixture, runs or closes, then reads the state
 * back. Time stands still until ui.advance() moves it, and draining the loop lets due timers and
 * posted answers run, so a test that waits for a close does both in that order. Poses follow the
 * clock directly and are read without a drain.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Kivo/app/AppEnvironment.h"
#include "Kivo/launcher/LauncherController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Layer.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// A launcher on the simulated desktop with a manual clock, over a temporary data folder and a
// handful of apps whose entries exist on disk.
struct Launcher {
  // Members are destroyed in reverse order of declaration, so the clock and loop in ui outlive the
  // workspace, pasteboard and settings below, and those outlive the controller that is handed
  // pointers to them.
  platform::testing::UIEnvironment ui;
  // The process id keeps parallel runs apart and the test name keeps tests apart. Two launchers in
  // one test get the same folder, so building the second clears the files of the first.
  fs::path folder = fs::temp_directory_path() / ("kivo-launcher-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  platform::SimulatedWorkspace workspace;
  platform::SimulatedPasteboard pasteboard;
  std::unique_ptr<platform::UserDefaults> settings = platform::makeMemoryDefaults();
  std::unique_ptr<LauncherController> controller;

  // Writes a minimal desktop entry and returns its path. The apps folder must exist by then,
  // because an output stream creates the file but no directories. The file has to be real: running
  // an app whose entry is gone opens nothing.
  std::string entry(const std::string& name) {
    fs::path path = folder / "apps" / (name + ".desktop");
    std::ofstream(path) << "[Desktop Entry]\nName=" << name << "\n";
    return path.string();
  }

  // The folder is emptied first, so leftovers of an aborted run can't be read as this test's data.
  // With animates false, showing and hiding take effect without a clock advance.
  explicit Launcher(bool animates = true) {
    fs::remove_all(folder);
    fs::create_directories(folder / "apps");
    fs::create_directories(folder / "data");
    std::vector<AppEntry> apps;
    std::vector<std::string> defaults;
    for (auto name : {"Safari", "Mail", "Messages", "Calendar", "Notes", "Files", "Photos", "Music", "Settings"}) {
      apps.emplace_back(name, entry(name));
      defaults.push_back(apps.back().path);
    }
    // The program's assembly over the simulated desktop, with the fixture's apps as the
    // desktop's list and its roles.
    LauncherEnds ends;
    ends.workspace = &workspace;
    ends.pasteboard = &pasteboard;
    ends.defaults = settings.get();
    ends.dataFolder = folder / "data";
    ends.isTestRun = true;
    ends.screenWithMouse = [] { return platform::Screen::main(); };
    LauncherController::Environment env = makeLauncherEnvironment(ends);
    // Replaces the loader that makeLauncherEnvironment() set up, so the machine's real apps stay
    // out. The list is captured by copy, since the controller outlives this constructor's locals.
    env.loadApps = [apps](const AppPreferences&) { return apps; };
    env.defaultAppPaths = defaults;
    controller = std::make_unique<LauncherController>(env);
    if (!animates) {
      PanelLayout layout;
      layout.animates = false;
      controller->content().applyShape({layout, PanelShape::Form::launcher});
    }
    controller->start();
    // Without this wait a test could run before the app list and the idle rows have arrived.
    settle();
  }
  ~Launcher() {
    // The controller goes before its data folder is removed.
    controller.reset();
    fs::remove_all(folder);
  }
  // Lets the background loads and saves finish and their answers arrive.
  void settle() {
    controller->finishSaves();
    ui.loop.drain();
  }
  void type(const std::string& text) {
    // The text replaces what was there, so "me" followed by "no" searches for "no". The
    // keystroke() call then tells the controller that the field has changed.
    controller->field().setStringValue(text);
    controller->keystroke();
  }
  std::vector<std::string> rowNames() const {
    std::vector<std::string> names;
    for (const auto& row : controller->content().results().rows()) names.push_back(row.entry.name);
    return names;
  }
};

TEST(LauncherControllerTests, ConstructionLeavesThePanelHiddenInAppsMode) {
  Launcher l;
  EXPECT_FALSE(l.controller->panel().isVisible());
  EXPECT_EQ(l.controller->mode(), LauncherController::Mode::apps);
  EXPECT_EQ(l.controller->closingCount(), 0);
  EXPECT_FALSE(l.controller->isClosing());
  EXPECT_EQ(l.controller->apps().size(), 10u) << "the nine apps and Kivo's own settings entry";
  EXPECT_FALSE(l.controller->idleResults().empty());
}

TEST(LauncherControllerTests, ShowPreparesTheIdleRowsAndCountsTheOpening) {
  Launcher l;
  l.controller->toggleLauncher();
  EXPECT_TRUE(l.controller->isPanelShown());
  EXPECT_TRUE(l.controller->panel().isKeyWindow());
  EXPECT_EQ(l.controller->content().results().rows(), l.controller->idleResults());
  EXPECT_EQ(l.controller->content().results().selection(), 0);
  EXPECT_TRUE(l.controller->usage().isUnsaved);
  // The card fits the rows shown, at most nine; the window has room around it for the shadow
  // and the card's motion: 52 points left, right and top, 150 below.
  double rows = std::min<double>(9, l.controller->idleResults().size());
  platform::Rect card = l.controller->visibleCardFrame();
  // A row takes 36 points and the rest a fixed 176 (32 + 119 + 14 + 11), so nine rows give 324 +
  // 176 = 500.
  EXPECT_DOUBLE_EQ(card.height(), rows * 36 + 32 + 119 + 14 + 11);
  EXPECT_DOUBLE_EQ(card.width(), 397);
  platform::Rect window = l.controller->panel().frame();
  // Screen coordinates grow upwards, so the 150 points below the card come off minY, while the
  // height gains 52 + 150 = 202. Inside the window the card is measured from the top-left, hence
  // 52 for its y in the next check.
  EXPECT_EQ(window, (platform::Rect{card.minX() - 52, card.minY() - 150, card.width() + 104, card.height() + 202}));
  EXPECT_EQ(l.controller->host().cardFrame(), (platform::Rect{52, 52, card.width(), card.height()}));
  EXPECT_EQ(l.controller->content().frame(), l.controller->host().cardFrame());
}

TEST(LauncherControllerTests, TheWindowAroundACardAndThePreviewWindow) {
  // A free card at (100, 500) of 317 x 200, and a standard card of 397 x 500.
  auto free = PanelHostView::frames({100, 500, 317, 200});
  // x is 100 - 52 = 48, y is 500 - 150 = 350, the width 317 + 104 = 421 and the height 200 + 202 =
  // 402.
  EXPECT_EQ(free.window, (platform::Rect{48, 350, 421, 402}));
  EXPECT_EQ(free.card, (platform::Rect{52, 52, 317, 200}));
  auto standard = PanelHostView::frames({100, 200, 397, 500});
  EXPECT_EQ(standard.window, (platform::Rect{48, 50, 501, 702}));
  // A fixed window keeps its frame; the card sits at its offset from the window's top-left.
  auto fixed = PanelHostView::frames({100, 500, 317, 200}, platform::Rect{0, 0, 800, 1000});
  EXPECT_EQ(fixed.window, (platform::Rect{0, 0, 800, 1000}));
  // The card's top edge is at 500 + 200 = 700 on the screen, which is 1000 - 700 = 300 down from
  // the window's top.
  EXPECT_EQ(fixed.card, (platform::Rect{100, 300, 317, 200}));
  // The preview window holds the largest card (637 x 668) with the margins.
  platform::Screen screen;
  screen.frame = screen.visibleFrame = {0, 0, 1440, 1000};
  platform::Rect preview = LauncherController::previewWindowFrame(screen);
  EXPECT_DOUBLE_EQ(preview.width(), 637 + 104);
  EXPECT_DOUBLE_EQ(preview.height(), 668 + 202);
  // The card's top sits 220 points below the top of the screen and the window's top 52 above that,
  // at 832. With a height of 870 the window reaches down to -38, past the screen's lower edge.
  EXPECT_DOUBLE_EQ(preview.maxY(), 1000 - 220 + 52);
}

TEST(LauncherControllerTests, KeystrokesRankTheRowsAndSelectionStopsAtTheEnds) {
  Launcher l;
  l.controller->toggleLauncher();
  l.type("me");
  auto names = l.rowNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Messages");
  l.type("zzzzqqq");
  EXPECT_LE(l.controller->content().results().rows().size(), 1u);  // at most the web-search row

  // Clearing the text brings back the idle rows. The steps below need at least two of them, since
  // the second step expects row 1.
  l.type("");
  int last = static_cast<int>(l.controller->content().results().rows().size()) - 1;
  struct Step {
    int delta;
    int expected;
  };
  // No wrap: Up on the first row and Down on the last row keep the selection.
  std::vector<Step> steps{{-1, 0}, {+1, 1}, {-1, 0}, {-1, 0}};
  // The steps above end on row 0. From there this adds last + 2 presses of Down: with last = 8 the
  // expected rows are 1 to 8, then 8 twice more.
  for (int i = 1; i < last + 3; ++i) steps.push_back({+1, std::min(i, last)});
  for (const auto& step : steps) {
    l.controller->moveSelection(step.delta);
    EXPECT_EQ(l.controller->content().results().selection(), step.expected);
  }
}

// The settings program's Statistics tab reads only these two fields of the usage reply.
TEST(LauncherControllerTests, TheUsageReplyCarriesTheDaysAndTheMostOpened) {
  Launcher l;
  SettingsReply before = l.controller->usageReply();
  ASSERT_TRUE(before.usage);
  EXPECT_EQ(before.usage->days.size(), static_cast<std::size_t>(UsageSummary::dayCount));
  EXPECT_FALSE(before.usage->since) << "nothing counted yet";
  EXPECT_EQ(before.mostUsed, std::vector<UsageTopItem>{});

  l.controller->toggleLauncher();
  l.type("mai");
  // Read before the run, because running starts the close that empties the field.
  std::string path = l.controller->content().results().selectedResult()->entry.path;
  l.controller->runSelection();
  SettingsReply reply = l.controller->usageReply();
  ASSERT_TRUE(reply.usage);
  EXPECT_EQ(reply.usage->openedToday(), 1);
  EXPECT_EQ(reply.usage->total, 1);
  EXPECT_TRUE(reply.usage->since);
  EXPECT_EQ(reply.mostUsed, (std::vector<UsageTopItem>{{path, "Mail", 1}}));
  // Copying the two fields into an empty reply and comparing whole replies also catches a field
  // that this test does not know by name.
  SettingsReply onlyThose;
  onlyThose.usage = reply.usage;
  onlyThose.mostUsed = reply.mostUsed;
  EXPECT_EQ(reply, onlyThose) << "no other field is set";
}

TEST(LauncherControllerTests, ReturnOpensTheAppLearnsItAndCloses) {
  Launcher l;
  l.controller->toggleLauncher();
  l.type("mai");
  ASSERT_EQ(l.rowNames().front(), "Mail");
  std::string path = l.controller->content().results().selectedResult()->entry.path;
  l.controller->runSelection();

  auto opens = l.workspace.openRequests();
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].application, fs::path(path));
  EXPECT_TRUE(l.controller->isClosing());
  EXPECT_GT(l.controller->history().weight(path, l.ui.clock.now()), 0);
  EXPECT_FALSE(l.controller->abbreviations().texts.empty());

  // Learning takes place in memory first; the files are checked after settle() because saving goes
  // on in the background.
  l.settle();
  EXPECT_TRUE(fs::exists(l.folder / "data" / "launches.json"));
  EXPECT_TRUE(fs::exists(l.folder / "data" / "abbreviations.json"));
}

TEST(LauncherControllerTests, TheCloseSequenceEndsAfterTheStylesDuration) {
  // A fresh launcher per style, so closingCount() starts from 0 both times.
  for (auto style : {LauncherController::ClosingStyle::cancel, LauncherController::ClosingStyle::save}) {
    Launcher l;
    l.controller->toggleLauncher();
    l.type("no");
    l.controller->close(style);
    double duration = PanelMotion::closingDuration(style == LauncherController::ClosingStyle::save
                                                       ? PanelMotion::ClosingStyle::save
                                                       : PanelMotion::ClosingStyle::cancel);
    EXPECT_TRUE(l.controller->isClosing());
    EXPECT_TRUE(l.controller->panel().isVisible()) << "the card stays while it closes";
    EXPECT_FALSE(l.controller->panel().isKeyWindow()) << "the keyboard goes back at once";
    EXPECT_TRUE(l.controller->panel().ignoresMouseEvents());
    l.controller->close(style);  // a second close while closing does nothing
    EXPECT_EQ(l.controller->closingCount(), 1);
    // One hundredth of a second before the end the close must still be running; the 0.02 below
    // then lands one hundredth after it. The drains give a due timer its chance to run.
    l.ui.advance(duration - 0.01);
    l.ui.loop.drain();
    EXPECT_TRUE(l.controller->isClosing());
    l.ui.advance(0.02);
    l.ui.loop.drain();
    EXPECT_FALSE(l.controller->isClosing());
    EXPECT_FALSE(l.controller->panel().isVisible());
    EXPECT_EQ(l.controller->field().stringValue(), "");
  }
}

TEST(LauncherControllerTests, ShowingWhileClosingFinishesTheCloseAndALateTimerDoesNothing) {
  Launcher l;
  l.controller->toggleLauncher();
  l.controller->close(LauncherController::ClosingStyle::cancel);
  l.controller->toggleLauncher();
  EXPECT_TRUE(l.controller->isPanelShown());
  l.ui.advance(1);
  l.ui.loop.drain();
  EXPECT_TRUE(l.controller->isPanelShown()) << "the old close's timer must not hide the new showing";
}

TEST(LauncherControllerTests, TheCardOpensAndClosesOnTheMediaClockAndTurnsAroundWhereItIs) {
  Launcher l;
  auto& host = l.controller->host();
  auto pose = [&] { return host.presentedPose(); };
  l.controller->toggleLauncher();
  ASSERT_NE(host.layer()->animationForKey(PanelHostView::cardAnimationKey), nullptr);
  // The opening begins at 95 per cent size and fully transparent. The opacity has reached 1 by 0.1
  // seconds, and at 0.3 seconds the animation is expected to be off the layer.
  EXPECT_NEAR(pose().scale, 0.95, 1e-9);
  EXPECT_NEAR(pose().opacity, 0, 1e-9);
  l.ui.advance(0.1);
  EXPECT_NEAR(pose().opacity, 1, 1e-9);
  l.ui.advance(0.2);
  l.ui.loop.drain();
  EXPECT_EQ(host.layer()->animationForKey(PanelHostView::cardAnimationKey), nullptr) << "the opening leaves nothing behind";
  EXPECT_EQ(pose(), PanelMotion::restPose);

  // A save closing first lifts the card; showing again then opens from where it is.
  l.controller->close(LauncherController::ClosingStyle::save);
  l.ui.advance(0.1);
  auto lifted = pose();
  EXPECT_NEAR(lifted.scale, 1.0127, 0.001);
  EXPECT_NEAR(lifted.opacity, 1, 1e-9);
  // A negative drop is upwards: in a save closing the card rises about 24 points before it falls.
  EXPECT_NEAR(lifted.drop, -24.2, 0.1);
  l.controller->toggleLauncher();
  EXPECT_TRUE(l.controller->isPanelShown());
  // The clock has not moved since the last reading, so a jump would show here: starting over from
  // 0.95 instead of about 1.013 would fail.
  EXPECT_NEAR(pose().scale, lifted.scale, 1e-6);
  EXPECT_NEAR(pose().drop, lifted.drop, 1e-6);

  // The closing holds its last pose until the panel is ordered out, which removes it.
  l.ui.advance(1);
  l.ui.loop.drain();
  l.controller->close(LauncherController::ClosingStyle::cancel);
  l.ui.advance(0.14);
  EXPECT_LT(pose().opacity, 0.2);
  EXPECT_LT(pose().scale, 0.96);
  l.ui.advance(0.02);
  l.ui.loop.drain();
  EXPECT_FALSE(l.controller->panel().isVisible());
  EXPECT_EQ(host.layer()->animationForKey(PanelHostView::cardAnimationKey), nullptr);
}

TEST(LauncherControllerTests, ALayoutPreviewShowsTheIdleRowsWithoutTakingTheKeyboard) {
  Launcher l;
  auto& host = l.controller->host();
  PanelLayout wide;
  // A row height other than the 36 of the standard card makes this layout differ from the default,
  // so the comparison below can't pass by accident.
  wide.rowHeight.points = 48;
  wide.animates = true;
  l.controller->previewLayout(wide);
  EXPECT_TRUE(l.controller->isPreviewingLayout());
  EXPECT_TRUE(l.controller->panel().isVisible());
  EXPECT_FALSE(l.controller->panel().isKeyWindow());
  EXPECT_TRUE(l.controller->panel().ignoresMouseEvents());
  EXPECT_EQ(l.controller->content().results().rows(), l.controller->idleResults());
  EXPECT_EQ(l.controller->content().shape().layout, wide);
  EXPECT_NE(host.layer()->animationForKey(PanelHostView::cardAnimationKey), nullptr);

  // Another preview only applies its layout; without animation nothing plays.
  l.ui.advance(1);
  l.ui.loop.drain();
  // The first opening has run out by now, so an animation found after this preview would be its
  // own.
  PanelLayout still = wide;
  still.animates = false;
  l.controller->previewLayout(still);
  EXPECT_EQ(l.controller->content().shape().layout, still);
  EXPECT_EQ(host.layer()->animationForKey(PanelHostView::cardAnimationKey), nullptr);

  // The hot key shows the panel for real, which ends the preview.
  l.controller->toggleLauncher();
  EXPECT_FALSE(l.controller->isPreviewingLayout());
  EXPECT_TRUE(l.controller->panel().isKeyWindow());
  EXPECT_FALSE(l.controller->panel().ignoresMouseEvents());
  // A preview on a panel shown for real applies the layout and leaves it shown for real.
  l.controller->previewLayout(wide);
  EXPECT_FALSE(l.controller->isPreviewingLayout());
  EXPECT_TRUE(l.controller->panel().isKeyWindow());
  EXPECT_EQ(l.controller->content().shape().layout, wide);
}

TEST(LauncherControllerTests, ApplyingTheSavedLayoutEndsAPreview) {
  Launcher l(/*animates=*/false);
  PanelLayout layout;
  layout.animates = false;
  l.controller->previewLayout(layout);
  ASSERT_TRUE(l.controller->isPreviewingLayout());
  l.controller->applySavedLayout();
  EXPECT_FALSE(l.controller->isPreviewingLayout());
  // The preview flag drops at once, but the panel may still be closing, so the clock runs on
  // before it is expected to be gone.
  l.ui.advance(1);
  l.ui.loop.drain();
  EXPECT_FALSE(l.controller->panel().isVisible());
}

TEST(LauncherControllerTests, TheHotKeyTogglesAndEscapeCloses) {
  Launcher l(/*animates=*/false);
  l.controller->toggleLauncher();
  EXPECT_TRUE(l.controller->isPanelShown());
  l.controller->toggleLauncher();
  EXPECT_FALSE(l.controller->panel().isVisible()) << "without animation the panel goes at once";
  l.controller->toggleLauncher();
  l.controller->panel().sendEvent(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
  EXPECT_FALSE(l.controller->panel().isVisible());
}

TEST(LauncherControllerTests, RunOutcomesByOpening) {
  Launcher l;
  l.controller->toggleLauncher();
  l.type("2+3");
  auto selected = l.controller->content().results().selectedResult();
  ASSERT_TRUE(selected);
  // Guards the test's premise: the selected row must be the calculation, or the pasteboard check
  // below would say nothing about it.
  ASSERT_TRUE(selected->entry.opens.is<Opening::Calculation>());
  l.controller->runSelection();
  EXPECT_EQ(l.pasteboard.string(), "5");
  // The copy names Kivo as its source, for clipboard tools and our own history.
  EXPECT_EQ(l.pasteboard.string("org.nspasteboard.source"), "dk.brenvald.kivo");
  EXPECT_TRUE(l.controller->isClosing());
  EXPECT_TRUE(l.controller->history().records.empty()) << "a calculation teaches nothing";

  // A file that went away before Return opens nothing.
  Launcher gone;
  gone.controller->toggleLauncher();
  gone.type("photos");
  std::string path = gone.controller->content().results().selectedResult()->entry.path;
  // The app list was loaded while the file existed and still offers the row, so its absence has to
  // be noticed when the choice is run.
  fs::remove(path);
  gone.controller->runSelection();
  EXPECT_TRUE(gone.workspace.openRequests().empty());
}

TEST(LauncherControllerTests, CommandDigitHoldsAChoiceAndRunsItOnRelease) {
  Launcher l;
  l.controller->toggleLauncher();
  auto& panel = l.controller->panel();
  // Digits count from one and rows from zero, so 3 selects row 2. The modifier sent is control.
  panel.sendEvent(platform::Event::keyDown(platform::KeyCode::digit3, "3", platform::ModifierFlag::control));
  EXPECT_EQ(l.controller->content().results().selection(), 2);
  ASSERT_TRUE(panel.heldChoice());
  // Zero means that no modifier is down any longer; that release runs the held choice without
  // Return.
  panel.sendEvent(platform::Event::flagsChanged(0));
  EXPECT_EQ(l.workspace.openRequests().size(), 1u);
  EXPECT_TRUE(l.controller->isClosing());
}

// Draws the panel in one appearance, writes the picture as an artifact and checks that a picture
// of plausible height came out. The one-second advance lets a running animation end first. A
// failed ASSERT leaves this helper but not the calling test, which goes on.
void render(Launcher& l, const std::string& name, std::string_view appearance) {
  l.controller->panel().setAppearance(platform::Appearance::named(appearance));
  l.controller->panel().layoutIfNeeded();
  l.ui.advance(1);
  platform::HeadlessDisplay::writeArtifact(l.controller->panel(), name);
  auto image = platform::HeadlessDisplay::snapshot(l.controller->panel());
  ASSERT_TRUE(image);
  EXPECT_GT(image->size().height, 100);
}

TEST(LauncherPanelRenderTests, IdleAndWithResultsInLightAndDark) {
  for (auto appearance : {platform::Appearance::aqua, platform::Appearance::darkAqua}) {
    std::string suffix = appearance == platform::Appearance::aqua ? "light" : "dark";
    Launcher l;
    l.controller->toggleLauncher();
    render(l, "launcher-panel-idle-" + suffix, appearance);
    l.type("mes");
    render(l, "launcher-panel-results-" + suffix, appearance);
    // Half-way through a cancel closing: the card shrinks about its centre and fades.
    l.controller->close(LauncherController::ClosingStyle::cancel);
    // The close is caught in mid-flight, so render() can't be used here: its one-second advance
    // would run past the end.
    l.ui.advance(0.1);
    platform::HeadlessDisplay::writeArtifact(l.controller->panel(), "launcher-panel-closing-" + suffix);
  }
}

TEST(LauncherPanelRenderTests, ASaveCloseFallsInsideTheWindow) {
  // Late in a save close the card has dropped most of its 95 points: the room below the card
  // holds it, so no part of it is cut off by the window's edge.
  Launcher l;
  l.controller->toggleLauncher();
  // The opening must be over, or the close would start from a half-opened pose.
  l.ui.advance(1);
  l.controller->close(LauncherController::ClosingStyle::save);
  // 13 sixtieths is about 0.217 seconds. At 0.1 seconds a save closing still has the card lifted,
  // so a drop above 30 shows that it has turned and is falling.
  l.ui.advance(13.0 / 60);
  auto pose = l.controller->host().presentedPose();
  EXPECT_GT(pose.drop, 30);
  auto image = platform::HeadlessDisplay::snapshot(l.controller->panel());
  ASSERT_TRUE(image);
  platform::HeadlessDisplay::writeArtifact(l.controller->panel(), "launcher-panel-save-drop");
  const platform::Rect& card = l.controller->host().cardFrame();
  // Host coordinates run downwards, so the drop is added. A card 500 points high ends at 52 + 500
  // = 552 in a window 702 high, which leaves 150 points for a fall of 95.
  double bottomOfDrop = card.maxY() + pose.drop;
  EXPECT_LT(bottomOfDrop, l.controller->panel().frame().height());
}

}  // namespace
}  // namespace kivo
