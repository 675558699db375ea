/*
 * Runs the settings program from launch to exit: it asks the launcher what is pending and shows
 * the setup window, the intro, the tour or the plain settings window, tried in that order. Timers
 * end the program when the launcher's process is gone, or start the launcher again during setup.
 * The intro, its glow, the tour and the settings window can overlap, so quitIfIdle ends the
 * program only once none of them is left. Callbacks that touch the delegate hold a weak reference
 * to alive_ and do nothing after its destruction.
 */
#include "KivoSettings/app/SettingsAppDelegate.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "KivoSettings/controls/KeyNames.h"
#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/controls/SystemHotKeys.h"
#include "KivoSettings/intro/IntroAura.h"
#include "KivoSettings/intro/IntroController.h"
#include "KivoSettings/intro/IntroScreen.h"
#include "KivoSettings/intro/SetupAnimations.h"
#include "KivoSettings/intro/SetupScatter.h"
#include "KivoSettings/intro/SetupWindow.h"
#include "KivoSettings/intro/TourController.h"
#include "KivoSettings/pages/FeaturesOverlay.h"
#include "platform/ui/MediaTiming.h"
#include "KivoSettings/controls/FeatureRows.h"
#include "design/QorAppearancePreference.h"
#include "design/QorAppearanceStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Process.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/WindowServer.h"
#include "platform/system/Workspace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {

using Message = SettingsBridge::Message;

// Follows symlinks so that two paths to one file compare equal. A path that cannot be resolved,
// such as one that does not exist, comes back unchanged.
std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical;
}

}  // namespace

std::filesystem::path SettingsAppDelegate::launcherURLFor(const std::filesystem::path& executable) {
  // …/Kivo.app/Contents/Helpers/Kivo.app/Contents/MacOS/KivoSettings: the helper's bundle is
  // three levels up from the executable, and Kivo's three levels above that.
  std::filesystem::path bundle = executable.parent_path().parent_path().parent_path();
  // For /opt/Kivo.app/Contents/Helpers/Kivo.app/Contents/MacOS/KivoSettings, bundle is
  // /opt/Kivo.app/Contents/Helpers/Kivo.app and the result /opt/Kivo.app. Only the path's text is
  // used; nothing checks that the folders exist.
  return bundle.parent_path().parent_path().parent_path();
}

bool SettingsAppDelegate::launcherRuns(const std::filesystem::path& launcher) {
  // Kivo as installed at that bundle: a process whose executable is the bundle's own. A copy
  // of Kivo running from elsewhere does not count. Nor does another Kivo of this bundle (another
  // session's, a test's beside ours): only the Kivo that started this program, or one of this
  // user started for the same runtime folder (whose bridge port this program talks to) and
  // display, is the launcher it stays open for.
  std::filesystem::path wanted = resolved(launcher / "Contents" / "MacOS" / "Kivo");
  const pid_t self = ::getpid();
  const pid_t parent = ::getppid();
  // With an error code, a /proc that cannot be opened gives an empty range instead of an
  // exception, and the answer is then false.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Process folders have all-digit names. The check also keeps std::stol below from throwing on
    // entries such as "self".
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::error_code linkError;
    auto executable = std::filesystem::read_symlink(entry.path() / "exe", linkError);
    // A process can end between the listing and this read, and the links of other users' processes
    // may not be readable; both are passed over.
    if (linkError || resolved(executable) != wanted) continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == self) continue;
    // The parent counts without the session check, since it is the process that started this one.
    if (pid == parent || platform::Process::startedForThisSession(pid)) return true;
  }
  return false;
}

SettingsAppDelegate::SettingsAppDelegate(Options options)
    : options_(std::move(options)),
      log_(platform::Bundle::main().identifier().value_or(std::string(SettingsBridge::bundleIdentifier)), "intro") {
  // Later code uses both of these without checking them, so an option left empty is filled here:
  // with the standard defaults and with the process scan above.
  if (!options_.defaults) options_.defaults = &platform::standardDefaults();
  if (!options_.isLauncherRunning) options_.isLauncherRunning = launcherRuns;
  // Only the first element of the tour's launch arguments is looked for.
  tourLaunchRequested_ = std::find(options_.arguments.begin(), options_.arguments.end(), tourArgument) !=
                         options_.arguments.end();
}

// The timers and the observer refer to this object, so they are taken down with it. A timer id of
// 0 means that no timer runs.
SettingsAppDelegate::~SettingsAppDelegate() {
  if (launcherTimer_ != 0) platform::mainQueue().cancel(launcherTimer_);
  if (setupLauncherTimer_ != 0) platform::mainQueue().cancel(setupLauncherTimer_);
  if (appearanceObserver_) options_.defaults->stopObserving(*appearanceObserver_);
}

void SettingsAppDelegate::applicationWillFinishLaunching() {
  auto menu = std::make_shared<platform::Menu>();
  auto appItem = menu->addItem("Kivo");
  appItem->setSubmenu(std::make_shared<platform::Menu>("Kivo"));
  auto editItem = menu->addItem("Edit");
  auto edit = std::make_shared<platform::Menu>("Edit");
  edit->addItem("Undo", "undo:", "z");
  edit->addItem("Redo", "redo:", "Z");
  edit->addItem(platform::MenuItem::separator());
  edit->addItem("Cut", "cut:", "x");
  edit->addItem("Copy", "copy:", "c");
  edit->addItem("Paste", "paste:", "v");
  edit->addItem("Select All", "selectAll:", "a");
  // The modifier is set in one pass for the whole menu. Undo and Redo share the letter and differ
  // only in its case, "z" against "Z".
  for (const auto& item : edit->items()) {
    if (!item->isSeparatorItem()) item->setKeyEquivalentModifierMask(platform::ModifierFlag::command);
  }
  editItem->setSubmenu(edit);
  platform::Application::shared().setMainMenu(menu);
}

// Several paths can ask for the end, the launcher timer and a closing window among them, and the
// flag lets it run once. It is set before the cleanup, so a call that comes back here from inside
// the cleanup returns at once.
void SettingsAppDelegate::terminate() {
  if (terminated_) return;
  terminated_ = true;
  applicationWillTerminate();
  if (options_.terminate) options_.terminate();
}

// Decides what this run shows. Without a client or an answer to the state request there is no
// launcher to work with, and the program ends. A setup window or an intro that cannot be shown
// falls through to the next choice; a tour that cannot be shown ends the program instead.
void SettingsAppDelegate::routeLaunch() {
  if (isRunningTests() && !options_.routesUnderTests) return;
  auto client = options_.client;
  auto state = client ? client->request(Message::state) : std::nullopt;
  if (!state) {
    terminate();
    return;
  }
  if (state->shortcut) {
    // Kept because makeTour hands this text to each tour it creates; onShortcutRecorded brings it
    // up to date later.
    shortcutText_ = shortcutModifierPrefix(state->shortcut->modifiers) + keyName(state->shortcut->keyCode);
  }
  appearance_ = std::make_shared<qor::QorAppearanceController>(qor::QorAppearanceStore(*options_.defaults));
  // A preference the launcher sends wins over the stored one. A missing value, or one that gives
  // no preference, falls back to the store.
  auto preference = state->appearance ? qor::QorAppearancePreferences::fromRawValue(*state->appearance) : std::nullopt;
  if (preference) {
    appearance_->setPreference(*preference);
  } else {
    appearance_->applyStored();
  }
  std::weak_ptr<bool> alive = alive_;
  // Observing starts after the preference has been applied, so any write to the store made while
  // applying it is not sent back to the launcher.
  appearanceObserver_ = options_.defaults->observe(std::string(qor::QorAppearanceStore::key), [this, alive](std::string_view) {
    // A change made on another thread comes over to the main thread before it touches us.
    platform::mainQueue().post([this, alive] {
      if (alive.lock()) sendAppearance();
    });
  });

  // The client needs no check here: without one there would have been no state, and the method
  // would have returned above.
  auto setup = client->request(Message::pendingSetup);
  if (setup && setup->showsSetup.value_or(false)) {
    (void)platform::Application::shared().setActivationPolicy(platform::Application::ActivationPolicy::regular);
    // A handler in the options takes the place of the built-in window, and its result decides in
    // the same way whether the launch is settled.
    if (options_.showSetup ? options_.showSetup(*setup) : showSetupWindow(*setup)) return;
  }
  auto intro = client->request(Message::pendingIntro);
  if (intro && intro->showsIntro.value_or(false) &&
      (options_.startIntro ? options_.startIntro(*intro) : startIntro(*intro))) {
    return;
  }
  // The launch argument alone does not open a tour: startTour also wants a reply with showsTour
  // set. With the argument but no such reply, the program ends rather than opening the settings
  // window.
  if (tourLaunchRequested_ || (intro && intro->showsTour.value_or(false))) {
    if (options_.startTour ? options_.startTour(intro) : startTour(intro)) return;
    // No tour to show: the settings program has nothing else to do.
    terminate();
    return;
  }
  showSettingsWindow();
}

// Opens the settings window, or brings the existing one forward with its hooks untouched. Besides
// a plain launch, the tour comes here through showSettingsForTour, so calls may repeat.
void SettingsAppDelegate::showSettingsWindow() {
  auto& application = platform::Application::shared();
  (void)application.setActivationPolicy(platform::Application::ActivationPolicy::regular);
  if (window_) {
    window_->makeKeyAndOrderFront();
    application.activate();
    return;
  }
  // The appearance is created in routeLaunch after the launcher has answered; before that no
  // window can be made.
  if (!appearance_) return;
  // Made active before the window exists: its first fill is the whole refresh, not followed at
  // once by a second one for the activation.
  application.activate();
  window_ = std::make_unique<SettingsWindow>(appearance_, SettingsColors::tabAccent(),
                                             [](KivoModule module) { return offered(module); });
  window_->setClient(options_.client);
  window_->loadState();
  std::weak_ptr<bool> alive = alive_;
  // Quitting from the window asks the launcher to quit as well, before this program ends itself.
  window_->onQuit = [this, alive] {
    if (!alive.lock()) return;
    if (options_.client) (void)options_.client->request(Message::quit);
    terminate();
  };
  // This only closes the window. What becomes of the program is decided in windowClosed, which is
  // set as onWillClose below.
  window_->onClose = [this, alive] {
    if (alive.lock() && window_) window_->close();
  };
  window_->onShortcutRecorded = [this, alive](Shortcut shortcut) {
    if (!alive.lock()) return;
    // The text is stored even when no tour runs, so that a tour made later shows the new shortcut;
    // a running tour is told directly.
    shortcutText_ = shortcutModifierPrefix(shortcut.modifiers) + keyName(shortcut.keyCode);
    if (tour_) tour_->setShortcut(shortcutText_);
  };
  window_->onTabSelected = [this, alive](const std::string& title) {
    if (!alive.lock() || !tour_) return;
    // The tabs are recognised by their titles, so a renamed tab must be renamed here too, or the
    // tour no longer hears that it was selected.
    if (title == "Appearance") tour_->handle(IntroTourState::Event::selected(TourTab::appearance));
    if (title == "Features") tour_->handle(IntroTourState::Event::selected(TourTab::features));
  };
  window_->onPanelWidthChanged = [this, alive] {
    if (alive.lock() && tour_) tour_->handle({IntroTourState::Event::Kind::widthChanged});
  };
  // The tour's sticker follows the window when it moves or changes size.
  (void)window_->observeResize([this, alive] {
    if (!alive.lock() || !tour_ || tour_->isFinished()) return;
    if (auto layout = tour_->currentLayout()) tour_->place(*layout, false);
  });
  window_->onWillClose = [this, alive] {
    if (alive.lock()) windowClosed();
  };
  // Centres the window in the area left free by the desktop. With an area 1440 wide starting at 0
  // and a window 800 wide, the left edge is 720 - 400 = 320. Without a main screen the window
  // keeps the frame it has.
  if (auto screen = platform::Screen::main()) {
    platform::Rect area = screen->visibleFrame;
    platform::Rect frame = window_->frame();
    window_->setFrame({area.midX() - frame.width() / 2, area.midY() - frame.height() / 2, frame.width(), frame.height()});
  }
  window_->makeKeyAndOrderFront();
  application.activate();
  startLauncherTimer();
  accessibilityBus_ = std::make_unique<platform::AccessibilityBus>();
  platform::RunLoop* main = &platform::mainQueue();
  // The callback only posts, so the refresh runs on the main queue whatever thread reports the
  // change, and the window is checked at the moment of the refresh.
  accessibilityBus_->watch([this, alive, main](platform::AccessibilityBus::State) {
    main->post([this, alive] {
      if (alive.lock() && window_) window_->refreshStatus();
    });
  });
}

// The settings window, the intro and the tour all call this, and the id check keeps them to one
// shared timer. The setup window does not use it, because there a missing launcher is started
// again instead of ending the program.
void SettingsAppDelegate::startLauncherTimer() {
  if (launcherTimer_ != 0) return;
  std::weak_ptr<bool> alive = alive_;
  launcherTimer_ = platform::mainQueue().every(launcherCheckInterval, [this, alive] {
    if (alive.lock()) quitIfLauncherGone();
  });
}

// Returns false when no window could be made, and routeLaunch then goes on to the intro. On
// success the delegate holds the window until setupClosed.
bool SettingsAppDelegate::showSetupWindow(const SettingsReply& reply) {
  auto& application = platform::Application::shared();
  (void)application.setActivationPolicy(platform::Application::ActivationPolicy::regular);
  bool reduceMotion = platform::displayOptions().reduceMotion;
  auto window = SetupWindow::make(options_.client.get(), options_.probe, reply.panelLayout, reduceMotion,
                                  SetupScatter::makePlacements());
  if (!window) return false;
  std::weak_ptr<bool> alive = alive_;
  window->onWillClose = [this, alive] {
    if (alive.lock()) setupClosed();
  };
  if (auto screen = platform::Screen::main()) {
    platform::Rect area = screen->visibleFrame;
    platform::Rect frame = window->frame();
    window->setFrame({area.midX() - frame.width() / 2, area.midY() - frame.height() / 2, frame.width(), frame.height()});
  }
  setupWindow_ = window;
  window->makeKeyAndOrderFront();
  application.activate();
  if (window->animates()) {
    SetupAnimations::animateStickerIn(window->sticker());
    window->scheduleJiggle();
  }
  log_.notice("Opsætningsvinduet vises");
  // A new showing replaces the old timer and starts with a fresh watch, so nothing remembered from
  // an earlier showing affects when the launcher is started again.
  if (setupLauncherTimer_ != 0) platform::mainQueue().cancel(setupLauncherTimer_);
  setupLauncherWatch_ = {};
  setupLauncherTimer_ = platform::mainQueue().every(std::chrono::seconds(1), [this, alive] {
    if (alive.lock()) watchLauncherDuringSetup();
  });
  return true;
}

// Runs once a second while the setup window is open. The watch decides from the running flag and
// the time whether to start the launcher now. The time is monotonic, so a change of the system
// clock does not disturb the decision.
void SettingsAppDelegate::watchLauncherDuringSetup() {
  bool running = options_.isLauncherRunning(options_.launcherURL);
  double now = std::chrono::duration<double>(platform::mainQueue().clock().monotonic()).count();
  if (!setupLauncherWatch_.shouldRelaunch(running, now)) return;
  log_.notice("Launcheren er væk under opsætningen og startes igen");
  // With no opener in the options this counts as not opened, and the error is logged.
  bool opened = options_.openLauncher && options_.openLauncher(options_.launcherURL);
  if (!opened) log_.error("Launcheren kunne ikke startes under opsætningen: " + options_.launcherURL.string());
}

// The relaunch timer stops first, so a launcher that goes away from here on is no longer started
// again by it.
void SettingsAppDelegate::setupClosed() {
  if (setupLauncherTimer_ != 0) platform::mainQueue().cancel(setupLauncherTimer_);
  setupLauncherTimer_ = 0;
  // The launcher hears that setup is over before the posted step below asks it for a pending
  // intro; the answer may depend on that order.
  if (options_.client) (void)options_.client->request(Message::finishSetup);
  // The window is closing now; it is let go once its close has returned.
  auto closing = std::move(setupWindow_);
  std::weak_ptr<bool> alive = alive_;
  // The lambda holds the last reference kept here, so the window outlives its own closing
  // callback.
  platform::mainQueue().post([this, alive, closing] {
    if (!alive.lock()) return;
    auto intro = options_.client ? options_.client->request(Message::pendingIntro) : std::nullopt;
    if (intro && intro->showsIntro.value_or(false)) {
      (void)platform::Application::shared().setActivationPolicy(platform::Application::ActivationPolicy::accessory);
      log_.notice("Opsætningsvinduet er lukket, og introen spiller");
      if (options_.startIntro ? options_.startIntro(*intro) : startIntro(*intro)) return;
    }
    // With no intro to play the program ends; the settings window does not open by itself after
    // setup.
    terminate();
  });
}

bool SettingsAppDelegate::startIntro(const SettingsReply& reply) {
  // A reply without a panel layout counts as animated. When motion is off the outline is dropped
  // as well, and with it the music and the invitation to the tour.
  bool animates = !reply.panelLayout || reply.panelLayout->animates;
  std::optional<IntroOutline> outline = animates ? reply.introOutline : std::nullopt;
  std::weak_ptr<bool> alive = alive_;
  auto client = options_.client;
  // The music plays only over the drawn outline; without one the intro has nothing to play to.
  std::unique_ptr<IntroSound> music;
  if (outline) music = IntroMusic::bundled();
  intro_ = std::make_shared<IntroController>(IntroController::through(client), outline, animates, std::move(music),
                                             [this, alive] {
                                               if (alive.lock()) introFinished();
                                             });
  // Remembered for later: tours made by makeTour and the fades of the glow follow the same choice.
  animates_ = animates;
  // The invitation needs the drawn outline. The hooks divide the work: the drop brings the glow,
  // the end of the timeline asks the launcher where the invitation stands, and staysAfterIntro
  // reports whether an unfinished tour goes on. They are set before start, so no event comes too
  // early for them.
  if (outline && reply.invitesTour.value_or(false)) {
    introOutline_ = outline;
    intro_->onDrop = [this, alive] {
      if (alive.lock()) showIntroAura();
    };
    intro_->onTimelineEnd = [this, alive] {
      if (alive.lock() && options_.client) applyTourInvitation(options_.client->request(Message::tourInvitation));
    };
    intro_->staysAfterIntro = [this, alive] { return alive.lock() && tour_ && !tour_->isFinished(); };
    listenForDoorbell();
  }
  auto screens = IntroScreen::all();
  intro_->start(screens, IntroScreen::indexUnderMouse(screens), true);
  startLauncherTimer();
  return true;
}

void SettingsAppDelegate::introFinished() {
  // A tour that goes on keeps the program; the person goes back to what they were doing.
  if (tour_ && !tour_->isFinished()) {
    // With the settings window visible the person is working in this program, so the foreground
    // stays here.
    if (!window_ || !window_->isVisible()) handForegroundBack();
    return;
  }
  // Posted so that the intro's own callback has returned before the program may end.
  platform::mainQueue().post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) quitIfIdle();
  });
}

// Ends the program only when no unfinished intro, no tour, no glow and no visible settings window
// is left. The intro, the tour and the invitation call this as they end, so whichever goes last
// closes the program and the earlier calls do nothing.
void SettingsAppDelegate::quitIfIdle() {
  if (intro_ && !intro_->hasEnded()) return;
  if (tour_) return;
  if (aura_) return;
  if (window_ && window_->isVisible()) return;
  terminate();
}

void SettingsAppDelegate::windowClosed() {
  // A guided tour outlives the settings window: the person goes back to where they came from
  // and the tour goes on.
  if (tour_ && !tour_->isFinished() && tour_->mode() == TourController::Mode::tour) {
    handForegroundBack();
    tour_->handle({IntroTourState::Event::Kind::settingsClosed});
    // Handling the event can finish the tour, and tourFinished then empties tour_, so it is
    // checked again before use.
    if (tour_ && !tour_->isFinished()) {
      if (auto layout = tour_->currentLayout()) tour_->place(*layout, true);
    }
    return;
  }
  // Without a guided tour, closing the window ends the program, even while an invitation stands.
  // The step is posted so that the close can return first.
  platform::mainQueue().post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) terminate();
  });
}

bool SettingsAppDelegate::startTour(const std::optional<SettingsReply>& reply) {
  if (!reply || !reply->showsTour.value_or(false)) return false;
  // Set before the targets are checked: if the tour then cannot be shown, routeLaunch ends the
  // program and applicationWillTerminate still reports the tour as finished.
  sendsFinishTour_ = true;
  if (!reply->tourTargets || !reply->tourProgress) return false;
  animates_ = !reply->panelLayout || reply->panelLayout->animates;
  tour_ = makeTour(TourController::Mode::tour, *reply->tourTargets, *reply->tourProgress);
  if (!tour_) return false;
  listenForDoorbell();
  // No glow is passed along, since a tour started at launch has no invitation before it.
  tour_->show(nullptr, platform::mediaTime());
  startLauncherTimer();
  return true;
}

void SettingsAppDelegate::listenForDoorbell() {
  // The intro and the tour both ask for this; the first call that succeeds serves for the rest of
  // the run.
  if (doorbell_) return;
  std::weak_ptr<bool> alive = alive_;
  auto listening = platform::Doorbell::listen(SettingsBridge::doorbellName(SettingsBridge::bundleIdentifier), [this, alive] {
    if (alive.lock()) doorbellRang();
  });
  // Without a doorbell the tour goes on; it only hears of Kivo's changes less promptly.
  if (listening) doorbell_ = std::move(*listening);
}

// The ring carries no details, so the launcher is asked for the current state. Without a client
// the empty reply ends the invitation.
void SettingsAppDelegate::doorbellRang() {
  log_.notice("Launcheren ringede");
  applyTourInvitation(options_.client ? options_.client->request(Message::tourInvitation) : std::nullopt);
}

// Runs at the intro's drop. The glow gets the intro's start time rather than the present one,
// which ties it to the timeline that is already running.
void SettingsAppDelegate::showIntroAura() {
  if (!intro_ || !introOutline_) return;
  // The drawn card stands where Kivo's panel now appears; its tour row is where the glow goes.
  auto row = intro_->invitationRowOnScreen();
  if (!row) return;
  aura_ = IntroAura::make(row->rect, row->corner, intro_->startTime());
  aura_->window().orderFront();
  aura_->view().start();
}

// Creates a tour or an invitation and makes it the current one. If none can be made, null is
// returned and tour_ stays as it was.
std::shared_ptr<TourController> SettingsAppDelegate::makeTour(TourController::Mode mode, const TourTargets& targets,
                                                              std::optional<TourProgress> progress) {
  std::weak_ptr<bool> alive = alive_;
  auto made = TourController::make(mode, targets, std::move(progress), shortcutText_, animates_, IntroScreen::all(),
                                   [this, alive] {
                                     if (alive.lock()) tourFinished();
                                   });
  if (!made) return nullptr;
  // Assigned before the hooks are installed, because installTourHooks works on tour_.
  tour_ = made;
  installTourHooks();
  return made;
}

// Fades the current glow and lets it go afterwards. aura_ stays set during the fade, which keeps
// quitIfIdle from ending the program early. Without a glow the completion is not called, so
// callers must not rely on it alone.
void SettingsAppDelegate::fadeOutAura(bool animated, std::function<void()> completion) {
  auto fading = aura_;
  if (!fading) return;
  std::weak_ptr<bool> alive = alive_;
  // A newer aura made while this one fades stays: only the one that faded is let go.
  fading->fadeOut(animated, [this, alive, weak = std::weak_ptr<IntroAura>(fading), completion] {
    if (!alive.lock()) return;
    if (auto faded = weak.lock(); faded && faded == aura_) aura_.reset();
    if (completion) completion();
  });
}

// Brings the glow and the tour into line with the launcher's answer, at the end of the intro's
// timeline and whenever the doorbell rings. The same state can arrive repeatedly, so the branches
// look at what already exists before creating anything. No reply, or one without an invitation,
// counts as the invitation being over.
void SettingsAppDelegate::applyTourInvitation(const std::optional<SettingsReply>& reply) {
  if (!reply || !reply->tourInvitation) {
    endInvitation();
    return;
  }
  constexpr double rowCorner = 9;
  auto rowRect = [](const IntroRect& r) { return platform::Rect{r.x, r.y, r.width, r.height}; };
  switch (*reply->tourInvitation) {
    case TourInvitation::stands: {
      if (!reply->tourTargets || !reply->tourTargets->tourRow) {
        endInvitation();
        return;
      }
      platform::Rect row = rowRect(*reply->tourTargets->tourRow);
      // With a tour object in place the glow only moves to the row's new position. A missing glow
      // is made again for an invitation, but not for a tour already under way.
      if (tour_) {
        if (aura_) {
          aura_->glide(row, rowCorner);
        } else if (tour_->mode() == TourController::Mode::invitation) {
          // One reading of the time serves both the creation and the fade, so they count from the
          // same moment.
          double now = platform::mediaTime();
          aura_ = IntroAura::make(row, rowCorner, now);
          aura_->window().orderFront();
          // The glow lies just below the sticker: the sticker and its arrow go back in front.
          if (tour_->window().isVisible()) {
            tour_->window().orderFront();
            if (tour_->arrow().isVisible()) tour_->arrow().orderFront();
          }
          aura_->view().start();
          // With motion off the fade has length 0, so the glow is there at once.
          aura_->view().fadeIn(now, animates_ ? 0.22 : 0);
        }
        tour_->updateTargets(*reply->tourTargets);
        return;
      }
      // The glow that the intro put on its drawn card moves over to the row of the real panel, and
      // the new invitation takes it on below.
      if (aura_) aura_->glide(row, rowCorner);
      auto invitation = makeTour(TourController::Mode::invitation, *reply->tourTargets, std::nullopt);
      if (!invitation) return;
      std::weak_ptr<bool> alive = alive_;
      invitation->onWhoopsDismissed = [this, alive] {
        if (alive.lock()) endInvitation();
      };
      invitation->show(aura_, platform::mediaTime());
      return;
    }
    case TourInvitation::gone: endInvitation(); return;
    case TourInvitation::tour: {
      // From here on the end of the tour must be reported, whichever branch follows.
      sendsFinishTour_ = true;
      fadeOutAura(animates_, nullptr);
      if (reply->tourTargets && reply->tourProgress) {
        // Three cases: without a tour object a new tour starts, an invitation is turned into the
        // tour in place, and a running tour only takes over the new progress.
        if (!tour_) {
          auto tour = makeTour(TourController::Mode::tour, *reply->tourTargets, *reply->tourProgress);
          if (tour) tour->show(nullptr, platform::mediaTime());
        } else if (tour_->mode() == TourController::Mode::invitation) {
          tour_->beginTour(*reply->tourTargets, *reply->tourProgress);
        } else if (tour_->applyProgress(*reply->tourTargets, *reply->tourProgress) &
                   IntroTourState::Effects::settingsRequested) {
          // applyProgress returns a set of flags, of which only the request for the settings
          // window matters here.
          showSettingsForTour();
        }
      } else if (tour_ && !tour_->isFinished()) {
        // A tour state without targets or progress gives nothing to show, so whatever is still
        // running is finished.
        tour_->finish();
      }
      return;
    }
    case TourInvitation::away: {
      // The aura is forgotten at once; its glow still fades out on its own.
      if (auto leaving = std::move(aura_)) leaving->fadeOut(animates_, nullptr);
      // As long as the reply still has a place for the panel, an invitation stays and follows it;
      // otherwise it ends.
      if (reply->tourTargets && reply->tourTargets->panel && tour_ && tour_->mode() == TourController::Mode::invitation) {
        tour_->updateTargets(*reply->tourTargets);
      } else {
        endInvitation();
      }
      return;
    }
  }
}

// Fades the glow and dismisses the invitation side by side, and each calls quitIfIdle when done.
// If the glow goes first, tour_ is still set and the program stays; once the dismissal has emptied
// tour_ too, the second call can end it.
void SettingsAppDelegate::endInvitation() {
  std::weak_ptr<bool> alive = alive_;
  fadeOutAura(true, [this, alive] {
    if (alive.lock()) quitIfIdle();
  });
  if (tour_ && tour_->mode() == TourController::Mode::invitation) {
    // The tour is let go after its dismissal has returned, not from inside it.
    tour_->dismissInvitation([this, alive] {
      platform::mainQueue().post([this, alive] {
        if (!alive.lock()) return;
        // The mode is checked again because the invitation may have become a tour before this step
        // ran; that tour must stay.
        if (tour_ && tour_->mode() == TourController::Mode::invitation) tour_.reset();
        quitIfIdle();
      });
    });
    return;
  }
  // Reached when no invitation stands. A running tour or a glow still fading holds the program
  // open here, and the fade's completion asks again.
  quitIfIdle();
}

// Connects the current tour to the settings window. Both hooks look at window_ when called, so
// they also work for a window opened or closed after the tour was made.
void SettingsAppDelegate::installTourHooks() {
  std::weak_ptr<bool> alive = alive_;
  tour_->windowFrames = [this, alive]() -> std::optional<TourWindowFrames> {
    // No frames are given for a window that is missing or hidden, so the tour does not point at
    // something the person cannot see.
    if (!alive.lock() || !window_ || !window_->isVisible()) return std::nullopt;
    platform::Rect frame = window_->frame();
    TourWindowFrames frames;
    frames.window = {frame.minX(), frame.minY(), frame.width(), frame.height()};
    for (const auto& [tab, rect] : window_->tabFrames()) frames.tabs[tab] = {rect.minX(), rect.minY(), rect.width(), rect.height()};
    // The slider's frame is left out when the window has none to give for it.
    if (auto slider = window_->screenFrame(window_->appearanceTab().widthSlider())) {
      frames.widthSlider = IntroRect{slider->minX(), slider->minY(), slider->width(), slider->height()};
    }
    return frames;
  };
  tour_->onNeedsSettingsWindow = [this, alive] {
    if (alive.lock()) showSettingsForTour();
  };
}

void SettingsAppDelegate::showSettingsForTour() {
  // The window comes first, so that windowFrames has something to report when the tour handles
  // settingsShown and is placed anew.
  showSettingsWindow();
  if (!tour_) return;
  tour_->handle({IntroTourState::Event::Kind::settingsShown});
  if (tour_ && !tour_->isFinished()) {
    if (auto layout = tour_->currentLayout()) tour_->place(*layout, true);
  }
}

// Takes the tour and the glow out of the members first, so that quitIfIdle no longer counts them.
void SettingsAppDelegate::tourFinished() {
  auto finished = std::move(tour_);
  if (auto glow = std::move(aura_)) glow->fadeOut(false, nullptr);
  if (sendsFinishTour_) {
    // Cleared before the request, so applicationWillTerminate does not report the same tour a
    // second time.
    sendsFinishTour_ = false;
    if (options_.client) (void)options_.client->request(Message::finishTour);
  }
  // The posted step holds the tour, which keeps it from being destroyed inside its own completion
  // callback.
  platform::mainQueue().post([this, alive = std::weak_ptr<bool>(alive_), finished] {
    if (alive.lock()) quitIfIdle();
  });
}

// Finds the app to give the foreground to, or null when the window list is unavailable or nothing
// in it fits. With Kivo's panel in front, then a window on another layer, then an editor, the
// editor is returned.
platform::RunningApplicationRef SettingsAppDelegate::foregroundHandoffTarget() {
  using namespace platform;
  auto windows = SystemPlatform::get<WindowServer>().windowList(
      WindowListOption::onScreenOnly | WindowListOption::excludeDesktopElements, 0);
  if (!windows) return nullptr;
  auto& workspace = SystemPlatform::get<Workspace>();
  // This process and the running apps with Kivo's bundle identifier are left out, or the
  // foreground could go straight back to Kivo.
  std::vector<pid_t> skipped{::getpid()};
  for (const auto& kivo : workspace.runningApplications(std::string(SettingsBridge::bundleIdentifier))) {
    skipped.push_back(kivo->processIdentifier());
  }
  // Front to back: the first ordinary window of another program, whose owner is an app a
  // person switches to, is where they came from.
  for (const auto& window : *windows) {
    if (window.layer != WindowLayer::normal) continue;
    if (std::find(skipped.begin(), skipped.end(), window.ownerPID) != skipped.end()) continue;
    auto owner = workspace.runningApplication(window.ownerPID);
    if (owner && owner->activationPolicy() == ActivationPolicy::regular) return owner;
  }
  return nullptr;
}

// Gives the foreground to the app behind, or just lets it go when there is none. Either way this
// program ends up as an accessory; showSettingsWindow makes it a regular app again.
void SettingsAppDelegate::handForegroundBack() {
  auto& application = platform::Application::shared();
  if (auto target = foregroundHandoffTarget()) {
    // Stepping back first lets the desktop move the keyboard without our windows objecting.
    application.deactivate();
    (void)target->activate();
    log_.notice("Introens hjælper giver forgrunden til " + target->bundleIdentifier().value_or("?"));
  } else {
    application.deactivate();
    log_.notice("Introens hjælper giver forgrunden fra sig uden et program bag sig");
  }
  (void)application.setActivationPolicy(platform::Application::ActivationPolicy::accessory);
}

// A single check that does not find the launcher is enough to end the program; there is no second
// try.
void SettingsAppDelegate::quitIfLauncherGone() {
  if (!options_.isLauncherRunning(options_.launcherURL)) terminate();
}

// Sends the preference as it is when this runs, not as it was when the change was noticed, so
// after several quick changes the last message carries the latest value.
void SettingsAppDelegate::sendAppearance() {
  if (!appearance_ || !options_.client) return;
  SettingsRequest request;
  request.appearance = std::string(qor::QorAppearancePreferences::rawValue(appearance_->preference()));
  (void)options_.client->send(Message::setAppearance, request);
}

// Undoes what must not outlast this program. It runs from terminate, ahead of the options' own
// handler, while the window and the client are still there to be asked.
void SettingsAppDelegate::applicationWillTerminate() {
  // The system's hot keys are touched only if they are paused, so an ordinary exit leaves them
  // alone.
  if (SystemHotKeys::paused()) SystemHotKeys::setPaused(SystemHotKeys::restoreMode, false);
  // Kivo's keys first: a recorder that was listening when the program ended would otherwise leave
  // the launcher shortcut or the window chords switched off in Kivo.
  if (window_ && options_.client) {
    // The cast gives null when the page does not exist or is of another type; both lists then stay
    // empty and no window keys are resumed.
    auto* windowPage = dynamic_cast<FeaturesOverlay*>(window_->featurePage(KivoModule::windowManagement));
    std::vector<RecorderField*> chords;
    if (windowPage) chords = windowPage->chordFields();
    std::vector<RecorderField*> pageFields;
    if (windowPage) pageFields = windowPage->recorderFields();
    auto recording = [](RecorderField* field) { return field->isRecording(); };
    // The window page's fields suspend the window keys, not the hot keys.
    auto fields = window_->recorderFields();
    // A recording field counts as a shortcut recorder only if it is not on the window page.
    // Recording a window chord therefore sends resumeWindowKeys alone, and recording the launcher
    // shortcut sends resumeHotKey alone.
    bool recordsShortcut = std::any_of(fields.begin(), fields.end(), [&](RecorderField* field) {
      return std::find(pageFields.begin(), pageFields.end(), field) == pageFields.end() && recording(field);
    });
    if (recordsShortcut) (void)options_.client->request(Message::resumeHotKey);
    if (std::any_of(chords.begin(), chords.end(), recording)) (void)options_.client->request(Message::resumeWindowKeys);
  }
  if (intro_ && !intro_->hasEnded()) intro_->finish(true);
  // Covers endings that tourFinished did not see, such as a launcher that went away in the middle
  // of a tour.
  if (sendsFinishTour_) {
    sendsFinishTour_ = false;
    if (options_.client) (void)options_.client->request(Message::finishTour);
  }
}

}  // namespace kivo
