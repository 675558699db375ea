/*
 * Runs the settings program's delegate against a simulated platform and a scripted Kivo, and
 * checks which messages it sends, which window or tour it opens and how often it asks to end. The
 * fixture owns the channel, the canned replies and the counters, and its callbacks write back into
 * it, so a delegate has to go before its fixture. Work that the delegate posts shows only once the
 * loop is drained or time is advanced. The last two tests leave the fixture aside: they check how
 * the launcher's bundle is found from a path and, with real processes, which running Kivo counts
 * as the launcher.
 */
#include "KivoSettings/app/SettingsAppDelegate.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KivoSettings/controls/SystemHotKeys.h"
#include "KivoSettings/intro/SetupAnimations.h"
#include "KivoSettings/intro/SetupWindow.h"
#include "KivoSettings/intro/TourController.h"
#include "KivoSettings/tests/support/RecordingChannel.h"
#include "KivoSettings/controls/FeatureRows.h"
#include "platform/foundation/testing/AsRoot.h"
#include "platform/ui/TextField.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Application.h"

// POSIX leaves this declaration to the program. startKivoLike copies the variables from here.
extern char** environ;

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

// The delegate over a recording channel and in-memory defaults; `replies` plays Kivo.
struct DelegateFixture {
  qor::testing::SettingsEnvironment env;
  // Shared with the delegate, so that a test can read what was sent and clear it between steps.
  std::shared_ptr<testing::RecordingChannel> channel = std::make_shared<testing::RecordingChannel>();
  // A message without an entry here gets no answer at all, which is not the same as an entry
  // holding an empty SettingsReply: the first stands for a silent Kivo, the second for one with
  // nothing to report.
  std::map<Message, SettingsReply> replies;
  // Read through the callback at each check, so a test can let Kivo vanish after the delegate is
  // made.
  bool kivoRuns = true;
  // Ending is only counted. The test process runs on, and so does the delegate's code after the
  // call.
  int terminations = 0;
  std::vector<std::string> shown;

  DelegateFixture() {
    platform::SystemPlatform::startSimulated();
    // Whether the hot keys are paused is state of the whole process, so a test that stopped while
    // recording would otherwise leak into the next one.
    SystemHotKeys::resetForTesting();
    // The map is searched at each message, so replies added after construction count too. The
    // lambda holds this fixture's address, so the fixture must stay where it was built.
    channel->answer = [this](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
      auto found = replies.find(message);
      if (found == replies.end()) return std::nullopt;
      return found->second;
    };
  }
  ~DelegateFixture() {
    SystemHotKeys::resetForTesting();
    platform::SystemPlatform::stop();
  }
  // Makes a delegate whose setup, intro and tour are stubs that note their name in `shown`, so
  // routing can be checked without those windows. Tests that need the real ones fill in their own
  // Options instead. The callbacks keep a pointer to the fixture, so the delegate must not outlive
  // it.
  std::unique_ptr<SettingsAppDelegate> make(std::vector<std::string> arguments = {}) {
    SettingsAppDelegate::Options options;
    options.client = channel;
    options.defaults = env.defaults.get();
    options.arguments = std::move(arguments);
    options.isLauncherRunning = [this](const std::filesystem::path&) { return kivoRuns; };
    options.terminate = [this] { ++terminations; };
    options.showSetup = [this](const SettingsReply&) { shown.push_back("setup"); return true; };
    options.startIntro = [this](const SettingsReply&) { shown.push_back("intro"); return true; };
    options.startTour = [this](const std::optional<SettingsReply>&) { shown.push_back("tour"); return true; };
    options.routesUnderTests = true;
    return std::make_unique<SettingsAppDelegate>(std::move(options));
  }
};

TEST(SettingsAppDelegateTests, WithoutKivoItEndsAndShowsNothing) {
  DelegateFixture f;
  auto delegate = f.make();
  // kivoRuns is still true here, so it is the unanswered state message that ends the program. The
  // exact message list below also shows that nothing is asked after it.
  delegate->routeLaunch();
  EXPECT_EQ(f.terminations, 1);
  EXPECT_EQ(delegate->window(), nullptr);
  EXPECT_EQ(f.channel->messages(), std::vector<Message>{Message::state});
}

TEST(SettingsAppDelegateTests, RoutingOrderSetupIntroTourWindow) {
  struct Case {
    bool setup, intro, tour, tourArgument;
    const char* shows;
  } cases[] = {
      {true, true, true, true, "setup"},  // a tour launch still shows the pending setup first
      {false, true, true, false, "intro"},
      {false, false, true, false, "tour"},
      {false, false, false, true, "tour"},
      {false, false, false, false, "window"},
  };
  // Each row gets a fresh fixture, so no reply, count or shown screen carries over from the row
  // before.
  for (const auto& c : cases) {
    DelegateFixture f;
    f.replies[Message::state] = SettingsReply{};
    SettingsReply setup;
    setup.showsSetup = c.setup;
    f.replies[Message::pendingSetup] = setup;
    // Intro and tour travel in the same pendingIntro reply. The second row sets both, and the
    // intro has to win.
    SettingsReply intro;
    intro.showsIntro = c.intro;
    intro.showsTour = c.tour;
    f.replies[Message::pendingIntro] = intro;
    // In the fourth row Kivo offers no tour and only the argument asks for one, which must be
    // enough.
    auto delegate = f.make(c.tourArgument ? std::vector<std::string>{"-KivoShowsTour", "YES"} : std::vector<std::string>{});
    delegate->routeLaunch();
    // The settings window is looked at first, so a window opened on top of a stubbed screen reads
    // as "window" and fails the row.
    std::string shown = delegate->window() ? "window" : (f.shown.empty() ? "" : f.shown.front());
    EXPECT_EQ(shown, c.shows) << c.setup << c.intro << c.tour << c.tourArgument;
    EXPECT_EQ(f.terminations, 0);
  }
}

TEST(SettingsAppDelegateTests, KivosAppearanceIsStoredAndChangesGoBack) {
  DelegateFixture f;
  SettingsReply state;
  state.appearance = "dark";
  state.shortcut = Shortcut{49, Shortcut::control | Shortcut::option};
  f.replies[Message::state] = state;
  auto delegate = f.make();
  delegate->routeLaunch();
  EXPECT_EQ(f.env.defaults->string("appearance"), "dark");
  // Key code 49 is Space, and option is written as Alt.
  EXPECT_EQ(delegate->shortcutText(), "Ctrl+Alt+Space");
  // A preference chosen here goes to Kivo, carrying only the appearance.
  delegate->appearance()->setPreference(qor::QorAppearancePreference::light);
  // The change reaches the channel through the loop, so it has to be drained before looking at
  // what was sent.
  f.env.loop.drain();
  ASSERT_EQ(f.channel->sent.back().message, Message::setAppearance);
  SettingsRequest expected;
  expected.appearance = "light";
  EXPECT_EQ(f.channel->sent.back().request, expected);

  DelegateFixture other;
  // A known word is stored beforehand, so that both overwriting it with "sepia" and clearing it
  // would be noticed.
  other.env.defaults->set("appearance", platform::PlistValue(std::string("light")));
  SettingsReply odd;
  odd.appearance = "sepia";
  other.replies[Message::state] = odd;
  auto second = other.make();
  second->routeLaunch();
  EXPECT_EQ(other.env.defaults->string("appearance"), "light") << "an unknown word stores nothing";
}

TEST(SettingsAppDelegateTests, OneWindowOneTimerAndKivoGoneEndsIt) {
  DelegateFixture f;
  f.replies[Message::state] = SettingsReply{};
  auto delegate = f.make();
  delegate->routeLaunch();
  auto* window = delegate->window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(delegate->hasLauncherTimer());
  // A second request to show the window must come back to the same object, not build another.
  delegate->showSettingsWindow();
  EXPECT_EQ(delegate->window(), window);
  // Two seconds are enough for the launcher timer to fire, as the second half of the test proves.
  // With Kivo still running, that must change nothing.
  f.env.clock.advance(std::chrono::seconds(2));
  f.env.loop.drain();
  EXPECT_EQ(f.terminations, 0);
  f.kivoRuns = false;
  f.env.clock.advance(std::chrono::seconds(2));
  f.env.loop.drain();
  EXPECT_EQ(f.terminations, 1);
}

// A label of the window as a person sees it (the hidden feature pages left out).
bool showsLabel(platform::View& view, const std::string& text) {
  // A hidden view ends the search of its whole subtree, so a label that is not itself hidden but
  // sits on a hidden page is not found.
  if (view.isHidden()) return false;
  // The cast gives null for views that are not text fields, and the text must match exactly. A
  // field with other text does not end the search; its own subviews are still looked through.
  if (auto* field = dynamic_cast<platform::TextField*>(&view); field && field->stringValue() == text) return true;
  for (const auto& child : view.subviews()) {
    if (showsLabel(*child, text)) return true;
  }
  return false;
}

// Linux has no Shortcuts tool: its switch never shows, even where a file of that name exists.
TEST(SettingsAppDelegateTests, TheFeaturesTabOffersNoSourceThisSystemCannotHave) {
  DelegateFixture f;
  SettingsReply state;
  // Kivo's state picks the segment on show, and the rows looked for below have to be in it to be
  // seen.
  state.featuresSegment = FeaturesSegment::search;
  f.replies[Message::state] = state;
  auto delegate = f.make();
  delegate->routeLaunch();
  auto* window = delegate->window();
  ASSERT_NE(window, nullptr);
  window->selectTab("Features");
  window->layoutIfNeeded();
  // This check comes first for a reason: it proves that the search rows are on show, so the two
  // missing labels below are not missing merely because the tab is empty.
  EXPECT_TRUE(showsLabel(*window->contentView(), "Settings search")) << "the desktop's settings panels";
  EXPECT_FALSE(showsLabel(*window->contentView(), "System Settings search")) << "the Mac's name for them";
  EXPECT_FALSE(showsLabel(*window->contentView(), "Apple Shortcuts")) << "no Shortcuts tool, no switch";
  EXPECT_FALSE(offered(KivoModule::appleShortcuts));
}

TEST(SettingsAppDelegateTests, EndingWhileRecordingGivesTheHotKeysBack) {
  DelegateFixture f;
  f.replies[Message::state] = SettingsReply{};
  f.replies[Message::suspendHotKey] = SettingsReply{};
  auto delegate = f.make();
  delegate->routeLaunch();
  ASSERT_NE(delegate->window(), nullptr);
  delegate->window()->makeKeyAndOrderFront();
  delegate->window()->recorder().beginRecording();
  ASSERT_TRUE(SystemHotKeys::paused());
  // Cleared so that the list below holds only what ending sends: one resumeHotKey, and nothing
  // about a tour, as none was owed.
  f.channel->sent.clear();
  delegate->applicationWillTerminate();
  EXPECT_FALSE(SystemHotKeys::paused());
  EXPECT_EQ(f.channel->messages(), std::vector<Message>{Message::resumeHotKey});

  // Quit asks Kivo to quit and ends the program.
  f.channel->sent.clear();
  delegate->window()->onQuit();
  EXPECT_EQ(f.channel->messages().front(), Message::quit);
  EXPECT_EQ(f.terminations, 1);
}

TEST(SettingsAppDelegateTests, TheSetupWindowLeadsToTheIntroOrToTheEnd) {
  DelegateFixture f;
  f.replies[Message::state] = SettingsReply{};
  SettingsReply setup;
  setup.showsSetup = true;
  f.replies[Message::pendingSetup] = setup;
  f.replies[Message::finishSetup] = SettingsReply{};
  // Built by hand, because the fixture's make would replace setup by a stub. With showSetup left
  // unset, the real setup window opens.
  SettingsAppDelegate::Options options;
  options.client = f.channel;
  options.defaults = f.env.defaults.get();
  options.isLauncherRunning = [](const std::filesystem::path&) { return true; };
  options.terminate = [&f] { ++f.terminations; };
  options.routesUnderTests = true;
  SettingsAppDelegate delegate(std::move(options));
  delegate.routeLaunch();
  EXPECT_EQ(platform::Application::shared().activationPolicy(), platform::Application::ActivationPolicy::regular);
  // The delegate's window() stands for the settings window only, so the setup window is reached as
  // the application's key window.
  platform::Window* setupWindow = platform::Application::shared().keyWindow();
  ASSERT_NE(setupWindow, nullptr);
  EXPECT_EQ(delegate.window(), nullptr) << "no settings window while setup runs";
  f.channel->sent.clear();
  // Closing sets off the rest of the launch: finishSetup has to go out before pendingIntro is
  // asked. That question has no entry in the replies, so no intro follows and the program ends.
  setupWindow->close();
  f.env.loop.drain();
  EXPECT_EQ(f.channel->messages(), (std::vector<Message>{Message::finishSetup, Message::pendingIntro}));
  EXPECT_EQ(f.terminations, 1) << "no intro pending: the program ends";
}

// The setup window's sticker slides in when the window first shows: invisible and a little
// higher at the start, in place and opaque after the animation's 0.24 s. With reduced motion it
// simply stands there.
TEST(SettingsAppDelegateTests, TheSetupStickerSlidesInOnFirstShow) {
  for (bool reduceMotion : {false, true}) {
    DelegateFixture f;
    // Has to be set before routeLaunch, which shows the window and with it starts the slide or
    // leaves it out.
    platform::displayOptions().reduceMotion = reduceMotion;
    f.replies[Message::state] = SettingsReply{};
    SettingsReply setup;
    setup.showsSetup = true;
    f.replies[Message::pendingSetup] = setup;
    SettingsAppDelegate::Options options;
    options.client = f.channel;
    options.defaults = f.env.defaults.get();
    options.isLauncherRunning = [](const std::filesystem::path&) { return true; };
    options.terminate = [&f] { ++f.terminations; };
    options.routesUnderTests = true;
    SettingsAppDelegate delegate(std::move(options));
    // Taken before the launch, so that the layer can be sampled at the very start of the slide
    // afterwards.
    double shownAt = platform::mediaTime();
    delegate.routeLaunch();
    auto* window = dynamic_cast<SetupWindow*>(platform::Application::shared().keyWindow());
    ASSERT_NE(window, nullptr);
    platform::Layer* layer = window->sticker().layer();
    ASSERT_NE(layer, nullptr);
    auto slide = layer->animationForKey("setupStickerIn");
    if (reduceMotion) {
      EXPECT_EQ(slide, nullptr);
      EXPECT_DOUBLE_EQ(layer->presentation().opacity, 1);
      continue;
    }
    ASSERT_NE(slide, nullptr);
    platform::LayerState start = layer->presentationAt(shownAt);
    EXPECT_NEAR(start.opacity, 0, 1e-6);
    EXPECT_NE(start.transform, platform::AffineTransform{}) << "it starts out of place";
    // Half of 0.24 s is 0.12 s. The bounds are wide, so the exact easing curve may change without
    // failing the test.
    platform::LayerState half = layer->presentationAt(shownAt + SetupAnimations::duration / 2);
    EXPECT_GT(half.opacity, 0.3);
    EXPECT_LT(half.opacity, 1);
    // Goes 0.05 s past the end, to 0.29 s, so the layer is seen at rest and not in its last moving
    // frame.
    f.env.advance(SetupAnimations::duration + 0.05);
    platform::LayerState end = layer->presentation();
    EXPECT_DOUBLE_EQ(end.opacity, 1);
    EXPECT_EQ(end.transform, platform::AffineTransform{});
    window->close();
    f.env.loop.drain();
  }
}

TEST(SettingsAppDelegateTests, ATourLaunchRunsTheTourAndTheSettingsWindowComesAndGoesUnderIt) {
  DelegateFixture f;
  f.replies[Message::state] = SettingsReply{};
  SettingsReply intro;
  intro.showsTour = true;
  // The targets and the progress below are both given, as a tour launch without them ends at once;
  // the next test covers that.
  intro.tourTargets = TourTargets{IntroRect{100, 600, 400, 40}, std::nullopt, IntroRect{100, 400, 600, 300}};
  intro.tourProgress = TourProgress{};
  f.replies[Message::pendingIntro] = intro;
  f.replies[Message::pendingSetup] = SettingsReply{};
  f.replies[Message::finishTour] = SettingsReply{};
  SettingsAppDelegate::Options options;
  options.client = f.channel;
  options.defaults = f.env.defaults.get();
  options.arguments = {"-KivoShowsTour", "YES"};
  options.isLauncherRunning = [](const std::filesystem::path&) { return true; };
  options.terminate = [&f] { ++f.terminations; };
  options.routesUnderTests = true;
  SettingsAppDelegate delegate(std::move(options));
  delegate.routeLaunch();
  ASSERT_NE(delegate.tour(), nullptr);
  EXPECT_TRUE(delegate.hasLauncherTimer());
  EXPECT_EQ(delegate.window(), nullptr);

  // The settings window opens beside a running tour here, not in its place.
  delegate.showSettingsForTour();
  ASSERT_NE(delegate.window(), nullptr);
  // Step 3 points at the Appearance tab's width slider, wherever the window stands.
  auto* window = delegate.window();
  // Moved to a place of the test's choosing, so the frames below must follow the window's real
  // position.
  window->setFrameOrigin({220, 140});
  ASSERT_TRUE(window->selectTab("Appearance"));
  auto* tour = delegate.tour();
  ASSERT_TRUE(tour->state());
  ASSERT_EQ(tour->state()->stage.step, IntroTourStep::width);
  auto& slider = window->appearanceTab().widthSlider();
  auto onScreen = window->screenFrame(slider);
  ASSERT_TRUE(onScreen);
  EXPECT_EQ(onScreen->size, slider.bounds().size);
  // Converting to a null view gives window coordinates, to which the window's own origin is added.
  // With the window at x 220, a slider 30 in from its left edge stands at 250 on the screen.
  EXPECT_EQ(onScreen->minX(), window->frame().minX() + slider.convertRectToView(slider.bounds(), nullptr).minX());
  auto frames = tour->windowFrames();
  ASSERT_TRUE(frames && frames->widthSlider);
  EXPECT_EQ(frames->widthSlider->x, onScreen->minX());
  EXPECT_EQ(frames->widthSlider->y, onScreen->minY());
  // A negative inset grows the rectangle, here by 16 on each side, so the arrow may stand next to
  // the slider without touching it.
  platform::Rect near = onScreen->insetBy(-16, -16);
  EXPECT_TRUE(tour->arrow().isVisible());
  EXPECT_TRUE(tour->arrow().frame().intersects(near)) << "the arrow stands at the slider";
  // Another tab hides the slider: the tour gets no frame for it.
  ASSERT_TRUE(window->selectTab("General"));
  EXPECT_FALSE(window->screenFrame(slider));
  // The set of frames is still there; only its slider entry is empty.
  EXPECT_FALSE(delegate.tour()->windowFrames()->widthSlider);
  // Compare the setup window, whose closing ends the program: here the tour is still on screen, so
  // only the activation policy drops back to accessory.
  delegate.window()->close();
  f.env.loop.drain();
  EXPECT_EQ(f.terminations, 0) << "the guided tour outlives the settings window";
  EXPECT_EQ(platform::Application::shared().activationPolicy(), platform::Application::ActivationPolicy::accessory);

  f.channel->sent.clear();
  delegate.applicationWillTerminate();
  EXPECT_EQ(f.channel->messages(), std::vector<Message>{Message::finishTour}) << "Kivo is owed the tour's end";
}

TEST(SettingsAppDelegateTests, ATourLaunchWithoutATourEnds) {
  DelegateFixture f;
  f.replies[Message::state] = SettingsReply{};
  SettingsReply intro;
  intro.showsTour = true;  // but no targets or progress
  f.replies[Message::pendingIntro] = intro;
  SettingsAppDelegate::Options options;
  options.client = f.channel;
  options.defaults = f.env.defaults.get();
  options.arguments = {"-KivoShowsTour", "YES"};
  options.terminate = [&f] { ++f.terminations; };
  options.routesUnderTests = true;
  SettingsAppDelegate delegate(std::move(options));
  delegate.routeLaunch();
  EXPECT_EQ(f.terminations, 1);
  // The message goes out although no tour was ever built, since Kivo said that one was due and
  // waits to hear of its end.
  EXPECT_EQ(f.channel->messages().back(), Message::finishTour) << "ending with a tour owed tells Kivo";
}

TEST(SettingsAppDelegateTests, AStandingInvitationShowsAndItsEndEndsTheProgram) {
  DelegateFixture f;
  f.replies[Message::state] = SettingsReply{};
  // routeLaunch is not called: the invitation is made from the reply alone.
  auto delegate = f.make();
  SettingsReply stands;
  stands.tourInvitation = TourInvitation::stands;
  stands.tourTargets = TourTargets{IntroRect{100, 600, 400, 40}, IntroRect{100, 500, 400, 40}, std::nullopt};
  delegate->applyTourInvitation(stands);
  ASSERT_NE(delegate->tour(), nullptr);
  EXPECT_EQ(delegate->tour()->mode(), TourController::Mode::invitation);
  SettingsReply noRow;
  noRow.tourInvitation = TourInvitation::stands;
  noRow.tourTargets = TourTargets{};
  delegate->applyTourInvitation(noRow);  // no tour row: the invitation ends
  // The invitation may take time to leave the screen. Up to 20 steps of 0.1 s give it two
  // simulated seconds, and the loop stops at the first termination. The comma keeps the drain
  // inside the loop, so work posted by a step runs before the count is read again.
  for (int i = 0; i < 20 && f.terminations == 0; ++i) f.env.advance(0.1), f.env.loop.drain();
  EXPECT_EQ(f.terminations, 1) << "nothing left on screen";
}

TEST(SettingsAppDelegateTests, TheLauncherIsThreeLevelsAboveTheHelpersBundle) {
  // From the inner bundle, one level up is Helpers, two is Contents and three is the outer
  // Kivo.app. Both bundles have the same name, so the name alone cannot tell them apart.
  EXPECT_EQ(SettingsAppDelegate::launcherURLFor("/opt/Kivo.app/Contents/Helpers/Kivo.app/Contents/MacOS/KivoSettings"),
            std::filesystem::path("/opt/Kivo.app"));
  EXPECT_FALSE(SettingsAppDelegate::launcherRuns("/nonexistent/Kivo.app"));
}

// Kills the child and waits until it is reaped, so that no process entry is left for the next
// check to find.
void end(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A process running `program` with this process's environment, some variables changed, as
// another user when `user` is given; answered once its program and environment are in place
// (-1 when it did not start).
pid_t startKivoLike(const std::filesystem::path& program, const std::map<std::string, std::string>& changes,
                    std::optional<uid_t> user = std::nullopt) {
  // Everything that allocates happens before the fork, so the child only has to make plain system
  // calls.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    // Changed variables are left out here and added once below, so no name appears twice.
    // "DISPLAY=:0" is compared as "DISPLAY".
    if (!changes.contains(text.substr(0, text.find('=')))) environment.push_back(text);
  }
  for (const auto& [name, value] : changes) environment.push_back(name + "=" + value);
  // The mark by which the wait below recognises the new environment.
  environment.push_back("KIVO_STARTED_BY_TEST=1");
  // These pointers lead into the strings of `environment`, which must not grow or change from here
  // until the exec.
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  // The program is a copy of sleep, so a child left behind by a broken run ends by itself after 60
  // seconds.
  char seconds[] = "60";
  char* argv[] = {path.data(), seconds, nullptr};
  pid_t pid = ::fork();
  if (pid == 0) {
    // The order matters: dropping the groups and changing the group need root's rights, which are
    // gone after setuid. Failure leaves through _exit, so that the copied process does not run the
    // test program's own exit handlers.
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(126);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  // The program's path changes a moment before its environment does.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < end;) {
    // With an error code, an unreadable link gives an empty path instead of an exception. It does
    // not equal the program, so the wait simply goes on.
    std::error_code error;
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string seen((std::istreambuf_iterator<char>(file)), {});
    // Until the exec the link still names the test's own program. Both conditions are needed, as
    // the path may already be right while the environment is not.
    if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == program &&
        seen.find("KIVO_STARTED_BY_TEST=1") != std::string::npos) {
      return pid;
    }
    // A program that could not start is no Kivo of any kind.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Ten seconds have passed without the program showing up, so the child is removed before the
  // failure is reported.
  end(pid);
  return -1;
}

// Another Kivo of the same bundle (another session's, another test's) is not this settings
// program's launcher; one of this user started for this runtime folder and display is, and so
// is the Kivo that started it, whatever its environment.
TEST(SettingsAppDelegateTests, OnlyTheKivoOfThisSessionCountsAsTheLauncher) {
  // Root, to start a Kivo of another user.
  if (!platform::testing::runsAsRoot()) return;
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("kivo-launcher-runs-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Kivo.app/Contents/MacOS");
  const fs::path kivo = root / "Kivo.app/Contents/MacOS/Kivo";
  // A copy and not a link, because /proc names the file behind a link and the process would then
  // seem to run from /bin.
  fs::copy_file("/bin/sleep", kivo);
  // World-readable, so that a Kivo of another user can run it.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // Looking up a path needs the execute right on each folder along it, so every level is opened in
  // turn.
  fs::permissions(root / "Kivo.app", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root / "Kivo.app/Contents", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root / "Kivo.app/Contents/MacOS", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);

  struct Case {
    std::string name;
    std::map<std::string, std::string> changes;
    std::optional<uid_t> user;
    bool launcher;
  };
  // Each row that expects false differs from this session in one thing only, a variable or the
  // user, so a failing row tells which comparison went wrong.
  std::vector<Case> cases{
      {"another runtime folder", {{"KIVO_RUNTIME_DIR", (root / "other").string()}}, std::nullopt, false},
      {"another session's runtime folder", {{"XDG_RUNTIME_DIR", (root / "other").string()}}, std::nullopt, false},
      {"another display", {{"DISPLAY", ":97"}}, std::nullopt, false},
      {"this session's", {}, std::nullopt, true},
      {"another user's, in this session", {}, uid_t(65534), false},
  };
  EXPECT_FALSE(SettingsAppDelegate::launcherRuns(root / "Kivo.app")) << "no Kivo runs yet";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t other = startKivoLike(kivo, c.changes, c.user);
    // A failed start has to stop the test here: given -1, kill would signal every process that it
    // is allowed to reach.
    ASSERT_GT(other, 0);
    EXPECT_EQ(SettingsAppDelegate::launcherRuns(root / "Kivo.app"), c.launcher);
    // Ended before the next row, or the Kivo of this session would still be running when the other
    // user's is checked.
    end(other);
  }

  // The Kivo that started this program counts even when the session's variables differ (this
  // test's own program plays that Kivo for a child that looks from another display).
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  ASSERT_FALSE(error);
  fs::create_directories(root / "Parent.app/Contents/MacOS");
  // Through this link the bundle's Kivo resolves to the test's own program, which is just what the
  // parent of the forked child is running.
  fs::create_symlink(self, root / "Parent.app/Contents/MacOS/Kivo");
  // Forked without an exec, so the child calls launcherRuns itself with this test as its parent.
  // The changed DISPLAY stays in the child, which answers through its exit code: 0 when the
  // launcher was found.
  pid_t child = ::fork();
  if (child == 0) {
    ::setenv("DISPLAY", ":97", 1);
    ::_exit(SettingsAppDelegate::launcherRuns(root / "Parent.app") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that was ended by a signal has no exit code to trust, so a normal exit is asked for
  // first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the parent was not taken for the launcher";
  fs::remove_all(root);
}

}  // namespace
}  // namespace kivo
