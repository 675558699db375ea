#include <gtest/gtest.h>

#include <algorithm>

#include "KivoSettings/app/SettingsAppDelegate.h"
#include "KivoSettings/app/SettingsWindow.h"
#include "KivoSettings/controls/SystemHotKeys.h"
#include "KivoSettings/intro/IntroAura.h"
#include "KivoSettings/intro/IntroController.h"
#include "KivoSettings/intro/TourController.h"
#include "KivoSettings/pages/FeaturesOverlay.h"
#include "KivoSettings/tests/intro/IntroTestSupport.h"
#include "KivoSettings/tests/support/RecordingChannel.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/system/SystemPlatform.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

// The delegate's intro and tour relay on the headless display and the manual media clock; the
// table of replies plays Kivo.
struct TourRelay {
  testing::IntroEnvironment env;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::shared_ptr<testing::RecordingChannel> channel = std::make_shared<testing::RecordingChannel>();
  std::map<Message, SettingsReply> replies;
  int terminations = 0;
  std::unique_ptr<SettingsAppDelegate> delegate;

  TourRelay() {
    platform::SystemPlatform::startSimulated();
    env.display->setScreens({testing::screen(0, 0, 1280, 800)});
    channel->answer = [this](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
      auto found = replies.find(message);
      if (found == replies.end()) return std::nullopt;
      return found->second;
    };
    SettingsAppDelegate::Options options;
    options.client = channel;
    options.defaults = defaults.get();
    options.isLauncherRunning = [](const std::filesystem::path&) { return true; };
    options.terminate = [this] { ++terminations; };
    delegate = std::make_unique<SettingsAppDelegate>(std::move(options));
  }
  ~TourRelay() {
    delegate.reset();
    platform::SystemPlatform::stop();
  }
  double now() const { return platform::mediaTime(); }
  void runFor(double seconds) { env.runUntil(now() + seconds, 0.05); }
  // Compares addresses only: a panel let go after its fade is no longer there to ask.
  static bool onScreen(const platform::Window* window) {
    const auto& order = platform::Application::shared().orderedWindows();
    return std::find(order.begin(), order.end(), window) != order.end();
  }
  bool orderedAbove(const platform::Window& front, const platform::Window& back) const {
    const auto& order = platform::Application::shared().orderedWindows();
    auto a = std::find(order.begin(), order.end(), &front), b = std::find(order.begin(), order.end(), &back);
    return a != order.end() && b != order.end() && a < b;
  }
};

SettingsReply introReply(bool animates = true) {
  SettingsReply reply;
  reply.showsIntro = true;
  reply.invitesTour = true;
  reply.introOutline = testing::smallOutline();
  PanelLayout layout;
  layout.animates = animates;
  reply.panelLayout = layout;
  return reply;
}

SettingsReply invitation(TourInvitation kind, std::optional<IntroRect> row, bool panel = true) {
  SettingsReply reply;
  reply.tourInvitation = kind;
  TourTargets targets;
  targets.tourRow = row;
  if (panel) {
    targets.searchField = IntroRect{400, 560, 480, 40};
    targets.panel = IntroRect{380, 300, 520, 340};
  }
  reply.tourTargets = targets;
  return reply;
}

platform::Rect rect(const IntroRect& r) { return {r.x, r.y, r.width, r.height}; }

TEST(SettingsAppDelegateTourTests, TheDropPutsTheAuraOnTheDrawnRowAndTheInvitationTakesItOver) {
  TourRelay f;
  const IntroRect row{400, 470, 480, 44};
  f.replies[Message::tourInvitation] = invitation(TourInvitation::stands, row);
  ASSERT_TRUE(f.delegate->startIntro(introReply()));
  auto* intro = f.delegate->intro();
  ASSERT_NE(intro, nullptr);

  f.env.runUntil(intro->startTime() + IntroController::drop + 0.05, 0.05);
  IntroAura* aura = f.delegate->aura();
  ASSERT_NE(aura, nullptr) << "the drop shows the aura";
  // The glow goes round the drawn panel's first wide row below the search field (the outline's
  // third frame, 12 pt in and 54 pt down from the card's top-left corner), with its corner.
  auto card = intro->cardOnScreen();
  ASSERT_TRUE(card);
  platform::Rect drawnRow{card->minX() + 12, card->maxY() - 54 - 36, 216, 36};
  EXPECT_EQ(aura->view().target(), (IntroAuraView::Shape{drawnRow, 8, IntroAura::reach}));
  EXPECT_EQ(aura->window().frame(), IntroAura::panelFrame(aura->view().target()));
  EXPECT_TRUE(aura->window().isVisible());
  EXPECT_FALSE(aura->view().hasBegunFadeIn()) << "the invitation fades it in";

  // The timeline's end asks for the invitation: the same aura jumps to Kivo's real row (it has
  // not faded in yet) and the invitation's sticker fades it in over its own 0.5 s.
  f.env.runUntil(intro->startTime() + 6.65, 0.05);
  ASSERT_TRUE(f.channel->sentAny(Message::tourInvitation));
  ASSERT_NE(f.delegate->tour(), nullptr);
  EXPECT_EQ(f.delegate->tour()->mode(), TourController::Mode::invitation);
  EXPECT_EQ(f.delegate->aura(), aura);
  EXPECT_EQ(aura->view().target(), (IntroAuraView::Shape{rect(row), 9, IntroAura::reach}));
  EXPECT_EQ(aura->window().frame(), IntroAura::panelFrame(aura->view().target()));
  EXPECT_TRUE(aura->view().hasBegunFadeIn());

  // Standing again at another row glides this aura; there is never a second one.
  const IntroRect moved{400, 420, 480, 44};
  f.delegate->applyTourInvitation(invitation(TourInvitation::stands, moved));
  EXPECT_EQ(f.delegate->aura(), aura);
  EXPECT_EQ(aura->view().target().rect, rect(moved));
  platform::Rect gliding = aura->window().frame();
  EXPECT_EQ(gliding.unionWith(IntroAura::panelFrame({rect(row), 9, IntroAura::reach})), gliding)
      << "while gliding the panel covers the old row too";
  f.runFor(0.5);
  EXPECT_EQ(aura->window().frame(), IntroAura::panelFrame(aura->view().target())) << "settled, it shrinks again";
  // The intro has ended meanwhile; the invitation keeps the program, which steps back.
  EXPECT_TRUE(intro->hasEnded());
  EXPECT_EQ(platform::Application::shared().activationPolicy(), platform::Application::ActivationPolicy::accessory);
  EXPECT_EQ(f.env.introLines().back(), "Introens hjælper giver forgrunden fra sig uden et program bag sig");

  // The person takes the tour: the same controller turns into the tour and the aura fades out.
  auto* tour = f.delegate->tour();
  SettingsReply accepted = invitation(TourInvitation::tour, moved);
  accepted.tourProgress = TourProgress{};
  f.delegate->applyTourInvitation(accepted);
  EXPECT_EQ(f.delegate->tour(), tour);
  EXPECT_EQ(tour->mode(), TourController::Mode::tour);
  EXPECT_NE(f.delegate->aura(), nullptr) << "the aura is kept until its fade-out completes";
  f.runFor(0.4);
  EXPECT_EQ(f.delegate->aura(), nullptr);
  EXPECT_EQ(f.terminations, 0);
}

TEST(SettingsAppDelegateTourTests, AStandingInvitationWithoutAnAuraMakesOneJustBelowTheSticker) {
  {
    TourRelay f;
    const IntroRect row{400, 470, 480, 44};
    // The invitation stands before any aura: none is made for it (the intro had no drop).
    f.delegate->applyTourInvitation(invitation(TourInvitation::stands, row));
    ASSERT_NE(f.delegate->tour(), nullptr);
    EXPECT_EQ(f.delegate->aura(), nullptr);
    // The next standing report finds the invitation without an aura and gives it one.
    f.delegate->applyTourInvitation(invitation(TourInvitation::stands, row));
    IntroAura* aura = f.delegate->aura();
    ASSERT_NE(aura, nullptr);
    EXPECT_EQ(aura->view().target(), (IntroAuraView::Shape{rect(row), 9, IntroAura::reach}));
    EXPECT_TRUE(aura->view().hasBegunFadeIn());
    EXPECT_FALSE(aura->view().isSettled());
    EXPECT_EQ(aura->view().preferredFrameRate(), 60);
    EXPECT_TRUE(f.orderedAbove(f.delegate->tour()->window(), aura->window())) << "the sticker stays in front";
    EXPECT_TRUE(f.orderedAbove(f.delegate->tour()->arrow(), aura->window()));
    f.runFor(0.3);
    EXPECT_GT(aura->view().alpha(f.now()), 0.99) << "faded in after 0.22 s";
  }
}

TEST(SettingsAppDelegateTourTests, TheAurasEndings) {
  const IntroRect row{400, 470, 480, 44};
  // Panel closed while the invitation stands: the aura is forgotten at once, and the
  // invitation stays while Kivo still reports its panel's place.
  {
    TourRelay f;
    f.delegate->applyTourInvitation(invitation(TourInvitation::stands, row));
    f.delegate->applyTourInvitation(invitation(TourInvitation::stands, row));
    ASSERT_NE(f.delegate->aura(), nullptr);
    auto* panel = &f.delegate->aura()->window();
    SettingsReply away = invitation(TourInvitation::away, std::nullopt, false);
    away.tourTargets->panel = IntroRect{380, 300, 520, 340};
    f.delegate->applyTourInvitation(away);
    EXPECT_EQ(f.delegate->aura(), nullptr);
    ASSERT_NE(f.delegate->tour(), nullptr);
    EXPECT_FALSE(f.delegate->tour()->isFinished());
    EXPECT_TRUE(TourRelay::onScreen(panel)) << "its glow still fades";
    f.runFor(0.4);
    EXPECT_FALSE(TourRelay::onScreen(panel));
    EXPECT_EQ(f.terminations, 0);
  }
  // The invitation goes: the aura fades, the sticker is dismissed, and nothing is left.
  {
    TourRelay f;
    f.delegate->applyTourInvitation(invitation(TourInvitation::stands, row));
    f.delegate->applyTourInvitation(invitation(TourInvitation::stands, row));
    f.runFor(0.6);
    f.delegate->applyTourInvitation(invitation(TourInvitation::gone, std::nullopt));
    EXPECT_NE(f.delegate->aura(), nullptr);
    EXPECT_EQ(f.terminations, 0);
    f.runFor(0.5);
    EXPECT_EQ(f.delegate->aura(), nullptr);
    EXPECT_EQ(f.delegate->tour(), nullptr);
    EXPECT_EQ(f.terminations, 1);
    EXPECT_FALSE(f.channel->sentAny(Message::finishTour)) << "an invitation that never became a tour owes nothing";
  }
  // Kivo reports the tour without targets: the running tour finishes, Kivo hears of it, the
  // aura closes at once and the program ends.
  {
    TourRelay f;
    f.replies[Message::finishTour] = SettingsReply{};
    f.delegate->applyTourInvitation(invitation(TourInvitation::stands, row));
    SettingsReply accepted = invitation(TourInvitation::tour, row);
    accepted.tourProgress = TourProgress{};
    f.delegate->applyTourInvitation(accepted);
    ASSERT_EQ(f.delegate->tour()->mode(), TourController::Mode::tour);
    f.delegate->applyTourInvitation(invitation(TourInvitation::stands, row));  // a tour, not an invitation: no aura
    EXPECT_EQ(f.delegate->aura(), nullptr);
    SettingsReply bare;
    bare.tourInvitation = TourInvitation::tour;
    f.delegate->applyTourInvitation(bare);
    f.runFor(0.5);
    EXPECT_EQ(f.delegate->tour(), nullptr);
    EXPECT_EQ(f.channel->messages().back(), Message::finishTour);
    EXPECT_EQ(f.terminations, 1);
    f.delegate->applicationWillTerminate();
    auto sent = f.channel->messages();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Message::finishTour), 1);
  }
}


TEST(SettingsAppDelegateTourTests, TheForegroundGoesToTheAppBehind) {
  using platform::ActivationPolicy;
  struct Window {
    pid_t pid;
    int layer;
  };
  const pid_t self = ::getpid(), kivo = 200, dock = 300, helper = 400, editor = 500, viewer = 600;
  struct Case {
    std::vector<Window> frontToBack;
    std::optional<pid_t> target;
  } cases[] = {
      // Kivo's and our own windows, a floating panel and an accessory app are passed over.
      {{{kivo, 0}, {self, 0}, {dock, platform::WindowLayer::floating}, {helper, 0}, {editor, 0}, {viewer, 0}}, editor},
      {{{viewer, 0}, {editor, 0}}, viewer},
      // Only such windows on screen: nobody to hand over to.
      {{{kivo, 0}, {self, 0}, {dock, platform::WindowLayer::floating}, {helper, 0}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    TourRelay f;
    auto& desktop = platform::SystemPlatform::get<platform::SimulatedDesktop>();
    auto& workspace = dynamic_cast<platform::SimulatedWorkspace&>(platform::SystemPlatform::get<platform::Workspace>());
    auto launch = [&](pid_t pid, std::string id, ActivationPolicy policy) {
      platform::RunningApplicationFacts facts;
      facts.processIdentifier = pid;
      facts.bundleIdentifier = std::move(id);
      facts.activationPolicy = policy;
      workspace.launch(facts);
    };
    launch(kivo, "dk.brenvald.kivo", ActivationPolicy::accessory);
    launch(dock, "org.example.Dock.desktop", ActivationPolicy::regular);
    launch(helper, "org.example.Helper.desktop", ActivationPolicy::accessory);
    launch(editor, "org.gnome.TextEditor.desktop", ActivationPolicy::regular);
    launch(viewer, "org.gnome.Loupe.desktop", ActivationPolicy::regular);
    // Added back to front, so that the last one added is in front.
    for (auto w = c.frontToBack.rbegin(); w != c.frontToBack.rend(); ++w) {
      desktop.addWindow({.pid = w->pid, .layer = w->layer, .bounds = {100, 100, 400, 300}});
    }
    workspace.setFrontmost(kivo);
    platform::Application::shared().activate();

    f.delegate->handForegroundBack();
    EXPECT_FALSE(platform::Application::shared().isActive());
    EXPECT_EQ(platform::Application::shared().activationPolicy(), platform::Application::ActivationPolicy::accessory);
    auto lines = f.env.introLines();
    ASSERT_FALSE(lines.empty());
    if (c.target) {
      ASSERT_NE(workspace.frontmostApplication(), nullptr);
      EXPECT_EQ(workspace.frontmostApplication()->processIdentifier(), *c.target);
      EXPECT_EQ(lines.back(), "Introens hjælper giver forgrunden til " +
                                  *workspace.runningApplication(*c.target)->bundleIdentifier());
    } else {
      EXPECT_EQ(workspace.frontmostApplication()->processIdentifier(), kivo);
      EXPECT_EQ(lines.back(), "Introens hjælper giver forgrunden fra sig uden et program bag sig");
    }
  }
}

// Ending the program while the launcher shortcut and a window chord both record, with the intro
// still running and a tour owed: Kivo gets its hot key, then its window keys, then hears that the
// intro ended, then that the tour did, each once.
TEST(SettingsAppDelegateTourTests, EndingGivesBackTheKeysThenEndsTheIntroThenTheTour) {
  TourRelay f;
  SystemHotKeys::resetForTesting();
  f.replies[Message::state] = SettingsReply{};
  f.replies[Message::pendingIntro] = introReply();
  SettingsReply windows;
  windows.isEnabled = true;
  windows.hasAccessibility = true;
  windows.features = WindowFeatures{};
  windows.windowKeys = WindowKeys::defaults();
  f.replies[Message::windowManagementStatus] = windows;
  f.replies[Message::windowManagementFeatures] = windows;
  SettingsAppDelegate::Options options;
  options.client = f.channel;
  options.defaults = f.defaults.get();
  options.isLauncherRunning = [](const std::filesystem::path&) { return true; };
  options.terminate = [&f] { ++f.terminations; };
  options.routesUnderTests = true;
  f.delegate = std::make_unique<SettingsAppDelegate>(std::move(options));
  f.delegate->routeLaunch();
  ASSERT_NE(f.delegate->intro(), nullptr);
  const IntroRect row{400, 470, 480, 44};
  SettingsReply accepted = invitation(TourInvitation::tour, row);
  accepted.tourProgress = TourProgress{};
  f.delegate->applyTourInvitation(accepted);
  ASSERT_NE(f.delegate->tour(), nullptr);
  f.delegate->showSettingsWindow();
  SettingsWindow* window = f.delegate->window();
  ASSERT_NE(window, nullptr);
  window->makeKeyAndOrderFront();
  window->openFeaturePage(KivoModule::windowManagement);
  auto* page = dynamic_cast<FeaturesOverlay*>(window->featurePage(KivoModule::windowManagement));
  ASSERT_NE(page, nullptr);
  window->recorder().beginRecording();
  page->chordField(WindowKeys::Chord::resize).beginRecording();
  ASSERT_TRUE(window->recorder().isRecording());
  ASSERT_TRUE(page->chordField(WindowKeys::Chord::resize).isRecording());

  f.channel->sent.clear();
  f.delegate->applicationWillTerminate();
  EXPECT_EQ(f.channel->messages(), (std::vector<Message>{Message::resumeHotKey, Message::resumeWindowKeys,
                                                         Message::finishIntro, Message::finishTour}));
  EXPECT_FALSE(SystemHotKeys::paused());
  SystemHotKeys::resetForTesting();
}

}  // namespace
}  // namespace kivo
