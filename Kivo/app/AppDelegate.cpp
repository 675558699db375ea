/*
 * Starts Kivo, wires its parts together and takes them down again. Launching builds the file
 * index, services, launcher controller, shortcut manager and window parts, then the settings
 * bridge that lets a separate settings program reach them through a dispatcher. The parts know
 * each other mostly through small callbacks: some hold raw pointers and depend on the order of
 * destruction, others go through a shared cell holding the delegate's address, which is nulled
 * when the delegate dies. Work not needed for the first show of the panel is posted to the main
 * queue. Termination saves and stops things, while the destructor cuts callbacks and frees them.
 */
#include "Kivo/app/AppDelegate.h"

#include "Kivo/app/AppEnvironment.h"
#include "Kivo/services/FileIndexService.h"
#include "Kivo/services/KivoServices.h"
#include "Kivo/windows/WindowManager.h"
#include "Kivo/windows/WindowSwitcherService.h"
#include "QorApp/QorAppearanceController.h"
#include "core/files/FileSearch.h"
#include "core/files/FileTransfer.h"
#include "core/models/Intro.h"
#include "core/search/MenuBarIcon.h"
#include "core/settings/Setup.h"
#include "core/settings/WindowKeys.h"
#include "core/switcher/WindowSwitcher.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/AppAccessibility.h"
#include "platform/system/LoginItemService.h"
#include "platform/system/Permissions.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Application.h"
#include "shared/LogSubsystem.h"

#include "Kivo/launcher/IntroOutlines.h"
#include "Kivo/launcher/LauncherController.h"
#include "core/settings/SettingsBridge.h"
#include "platform/ipc/Doorbell.h"

namespace kivo {

namespace {

// Calls into the controller only while the delegate and its controller still exist.
template <typename Call>
std::function<void()> onController(const std::shared_ptr<AppDelegate*>& self, Call call) {
  // The callback keeps a weak pointer to the cell, so a stored callback never prolongs the cell's
  // life, and it looks the controller up at call time. It can therefore be handed out before the
  // controller exists.
  std::weak_ptr<AppDelegate*> weak = self;
  return [weak, call] {
    // Locking keeps the cell alive, not the delegate. The callback must therefore run on the
    // thread that destroys the delegate, or the delegate could go between the check and the call.
    auto held = weak.lock();
    // Two ends are caught here: the lock fails once the cell is gone, and the stored pointer is
    // null while the destructor runs, when the cell still exists as a member.
    if (!held || *held == nullptr) return;
    if (auto* controller = (*held)->controller()) call(*controller);
  };
}

}  // namespace

AppDelegate::AppDelegate() : log_(logSubsystem(), "app"), self_(std::make_shared<AppDelegate*>(this)) {}

// The cell is nulled first, which turns callbacks going through self_ into no-ops for the rest of
// the teardown. Lambdas that captured raw pointers are not covered by that, so they are cleared by
// hand or outlived by what they point at through the order of the resets.
AppDelegate::~AppDelegate() {
  *self_ = nullptr;
  // The indicator's callbacks use this, helper_ and the controller, so it goes while all three
  // still exist.
  indicator_.reset();
  if (controller_) {
    // The tour goes before the controller, which must not call it meanwhile.
    controller_->invitationStands = nullptr;
    controller_->withdrawInvitation = nullptr;
    controller_->introTourIsDue = nullptr;
    controller_->onPanelClosing = nullptr;
    controller_->onPresented = nullptr;
    controller_->onResignKey = nullptr;
  }
  // The hook set at launch holds a raw controller pointer, and the index service outlives the
  // controller by two resets.
  if (files_) files_->onBuilt = nullptr;
  // helper_ goes before host_, on which it was built, and controller_ before services_ and files_,
  // whose raw pointers its environment was made with. The window manager and the switcher are not
  // reset here: they go with the members after this body, so the dispatcher's and shortcut
  // manager's lambdas never outlive them.
  tour_.reset();
  setupFolders_.reset();
  helper_.reset();
  host_.reset();
  dispatcher_.reset();
  shortcuts_.reset();
  controller_.reset();
  services_.reset();
  files_.reset();
}

// The order matters: each step takes raw pointers to objects made by earlier ones. A new part must
// be created before the first step that captures it, and the destructor must release the capturing
// side first.
void AppDelegate::applicationDidFinishLaunching() {
  auto& defaults = platform::standardDefaults();
  appearance_ = std::make_unique<qor::QorAppearanceController>(qor::QorAppearanceStore(defaults));
  appearance_->applyStored();

  if (!isRunningTests()) (void)Setup::adoptExistingUser(defaults);

  files_ = std::make_unique<FileIndexService>(defaults, FileIndexService::indexFileURL(logSubsystem()));
  services_ = std::make_unique<KivoServices>(KivoServices::Areas::system(isRunningTests()));
  auto environment = makeLauncherEnvironment({}, files_.get(), services_.get());
  std::weak_ptr<AppDelegate*> weakSelf = self_;
  // The settings helper and the tour are made much later, in startSettingsBridge, so these three
  // callbacks test for them at call time. A request that comes earlier is dropped without a
  // message.
  environment.openSettings = [weakSelf](std::optional<SettingsDestination> destination) {
    auto held = weakSelf.lock();
    if (held && *held && (*held)->helper_) (void)(*held)->helper_->open(destination, false);
  };
  environment.playIntro = [weakSelf] {
    if (auto held = weakSelf.lock(); held && *held && (*held)->tour_) (*held)->tour_->playIntroFromRow();
  };
  environment.takeTour = [weakSelf] {
    if (auto held = weakSelf.lock(); held && *held && (*held)->tour_) (*held)->tour_->takeTourFromRow();
  };
  controller_ = std::make_unique<LauncherController>(std::move(environment));
  controller_->start();
  // A rebuilt index may have found containers the list names anew.
  files_->onBuilt = [also = std::move(files_->onBuilt), c = controller_.get()] {
    if (also) also();
    c->refreshContainerNames();
  };

  std::map<ShortcutOwner, ShortcutManager::Module> modules;
  modules.emplace(ShortcutOwner::clipboardHistory,
                  ShortcutManager::Module{ShortcutManager::featureStore(ShortcutOwner::clipboardHistory, defaults),
                                          ShortcutManager::Module::HotKeyTrigger{onController(
                                              self_, [](auto& c) {
                                                // The requires test sits in a generic lambda so that
                                                // it is judged when the template is instantiated. If
                                                // the controller has no such method, the code still
                                                // compiles and the press does nothing.
                                                if constexpr (requires { c.toggleClipboard(); }) c.toggleClipboard();
                                              })}});
  modules.emplace(ShortcutOwner::menuSearch,
                  ShortcutManager::Module{ShortcutManager::featureStore(ShortcutOwner::menuSearch, defaults),
                                          ShortcutManager::Module::HotKeyTrigger{
                                              onController(self_, [](auto& c) {
                                                if constexpr (requires { c.toggleMenus(); }) c.toggleMenus();
                                              })}});
  modules.emplace(ShortcutOwner::instantSend,
                  ShortcutManager::Module{ShortcutManager::featureStore(ShortcutOwner::instantSend, defaults),
                                          ShortcutManager::Module::HotKeyTrigger{[] {}}});
  // The window switcher catches its chord itself, with taps of its own.
  switcher_ = std::make_unique<WindowSwitcherService>(defaults);
  // Unlike the hot key modules, this one is given no action to run: the manager hands over the
  // chord itself, or nothing when there is none. The lambda holds the switcher by raw pointer, so
  // the switcher is made before the manager and destroyed after it.
  modules.emplace(ShortcutOwner::windowSwitcher,
                  ShortcutManager::Module{ShortcutManager::featureStore(ShortcutOwner::windowSwitcher, defaults),
                                          ShortcutManager::Module::CaptureTrigger{
                                              [s = switcher_.get()](std::optional<Shortcut> chord) { s->setShortcut(chord); }}});
  shortcuts_ = std::make_unique<ShortcutManager>(
      ShortcutStore::launcher(defaults), onController(self_, [](LauncherController& c) { c.toggleLauncher(); }),
      std::move(modules));

  // A setting that was never stored counts as off, so a new user gets no feature chord until the
  // feature is switched on.
  shortcuts_->setWanted(defaults.boolean("clipboardHistoryEnabled").value_or(false),
                        ShortcutOwner::clipboardHistory);
  shortcuts_->setWanted(defaults.boolean("menuSearchEnabled").value_or(false), ShortcutOwner::menuSearch);
  shortcuts_->setWanted(false, ShortcutOwner::instantSend);

  // A taken chord is logged and the start goes on. The launcher can still be opened from the
  // indicator or by starting the program a second time.
  if (!shortcuts_->registerMain()) log_.error(chordTakenMessage);
  applySwitcherSettings();
  // The file index and the services start once the hot key is held, and after a chord typed
  // meanwhile: the panel's first show needs neither. What the server has sent by the end of this
  // pass is read then and its actions posted behind the first post, so the second comes after
  // them; it still comes long before the settings program, started at a first start, can ask
  // anything.
  std::weak_ptr<AppDelegate*> starting = self_;
  auto startTheRest = [starting] {
    auto held = starting.lock();
    if (!held || !*held) return;
    // The index is loaded only where something searches it (set up, file search on, and files
    // in the list, the prefix or extensions wanted), and never in a test run.
    auto loadIndex = [starting] {
      // This runs in a later pass of the main queue, after a detour through a background thread,
      // so the delegate is checked anew. The background block touches no member; it carries just
      // the weak cell.
      auto held = starting.lock();
      if (held && *held && (*held)->files_->isWanted()) (*held)->files_->loadOrBuild("opstart");
    };
    if (!isRunningTests()) {
      // Rules stored by an earlier version are brought up to date before the index's first
      // build reads them. The migration writes the settings (durably) only when they change,
      // once after an update; it does so off the main thread, and the index is loaded back on it.
      platform::Dispatch::global([loadIndex] {
        (void)FileSearch::migrateRules(platform::standardDefaults());
        platform::mainQueue().post(loadIndex);
      });
    }
    (*held)->services_->start();
  };
  platform::mainQueue().post([startTheRest] { platform::mainQueue().post(startTheRest); });

  windowManager_ = std::make_unique<WindowManager>(defaults);
  if (windowManager_->isEnabled()) {
    windowManager_->start();
  } else {
    windowManager_->stop();
  }

  // Comes last because the bridge captures raw pointers to the controller, shortcut manager,
  // window manager, switcher, file index and services made above.
  startSettingsBridge();
}

// Runs at launch and again when the bridge reports a changed setting. It reads the stored switch
// itself instead of taking a value, so the setting must be stored before the call.
void AppDelegate::applySwitcherSettings() {
  auto& defaults = platform::standardDefaults();
  switcher_->isEnabled = WindowSwitcher::isEnabled(defaults);
  if (!switcher_->isEnabled) switcher_->shutDown();
  shortcuts_->setWanted(switcher_->isEnabled, ShortcutOwner::windowSwitcher);
}

// Both pointers are captured raw, so this must run after the window manager and the switcher are
// made. They outlive the dispatcher that ends up holding these callbacks.
void AppDelegate::connectWindowParts(BridgeDispatcher::WindowParts& windows) {
  auto* manager = windowManager_.get();
  auto* switcher = switcher_.get();
  windows.setManagerEnabled = [manager](bool on) { (void)manager->setEnabled(on); };
  windows.isManagerRunning = [manager] { return manager->isRunning(); };
  windows.startManager = [manager] { manager->start(); };
  windows.managerFeaturesChanged = [manager] { manager->setFeatures(manager->features()); };
  // The keys are read from the stored settings and all four are set together, so a change to one
  // of them sends the other three again as stored.
  windows.managerKeysChanged = [manager] {
    auto keys = WindowKeys::load(platform::standardDefaults());
    (void)manager->setKeys(keys.move, keys.resize, keys.snap, keys.desktop);
  };
  windows.suspendKeys = [manager] { manager->suspendKeys(); };
  windows.resumeKeys = [manager] { manager->resumeKeys(); };
  windows.requestAccessibility = [manager] { manager->requestAccessibility(); };
  windows.switcherCatchUp = [switcher] {
    // A tap is installed just when the switcher is on, has a chord to hold and has no tap yet, so
    // repeated calls add no second one.
    if (switcher->isEnabled && switcher->held() && !switcher->hasTap()) switcher->installTap();
  };
  windows.isSwitcherShortcutTaken = [switcher] { return switcher->shortcutIsTaken(); };
  std::weak_ptr<AppDelegate*> weak = self_;
  // This one goes through the cell, as it calls a method of the delegate that also touches the
  // shortcut manager.
  windows.applyWindowSwitcherSetting = [weak] {
    if (auto held = weak.lock(); held && *held) (*held)->applySwitcherSettings();
  };
  windows.screenRecordingStep = [switcher] {
    if (WindowSwitcher::screenRecordingStep(platform::standardDefaults()) == WindowSwitcher::ScreenRecordingStep::ask) {
      (void)platform::SystemPlatform::get<platform::Permissions>().requestScreenCaptureAccess();
    } else {
      switcher->openScreenRecordingSettings();
    }
  };
}

// Must run after connectServices, which fills several of these hooks. In the other order the rows
// would be rebuilt from what the services held before the change.
void AppDelegate::connectFeatureRows(BridgeDispatcher::Launcher& launcher) {
  // The rows are rebuilt after the services took the new settings over, since they show what
  // the services now hold.
  auto after = [](std::function<void()>& hook, std::function<void()> more) {
    if (!hook) {
      hook = std::move(more);
      return;
    }
    // The old hook is moved into the new closure before the assignment replaces it. For
    // reloadSnippets the result is two steps: the services reload the snippets, then the
    // controller rebuilds its rows. reloadClipboardDoor is set by neither the bridge setup nor
    // connectServices, so there the controller's call normally stands alone.
    hook = [before = std::move(hook), more = std::move(more)] {
      before();
      more();
    };
  };
  auto* c = controller_.get();
  after(launcher.rebuildCaffeineEntries, [c] { c->rebuildCaffeineEntries(); });
  after(launcher.reloadNightLight, [c] { c->rebuildNightLightEntries(); });
  after(launcher.reloadFocusSettings, [c] { c->focusTimerDidChange(); });
  after(launcher.clearFocusHistory, [c] { c->focusTimerDidChange(); });
  after(launcher.reloadSnippets, [c] { c->rebuildSnippetEntries(); });
  after(launcher.reloadClipboardDoor, [c] { c->reloadClipboardDoor(); });
  after(launcher.reloadClipboardSettings, [c] { c->reloadClipboardDoor(); });
  after(launcher.reloadMenuDoor, [c] { c->reloadMenuDoor(); });
}

// Builds the bridge from the inside out: the parts with their callbacks, the tour, the dispatcher,
// the host, and last the helper that starts the settings program. The tour and the dispatcher both
// need the helper but come before it, so each is given it afterwards.
void AppDelegate::startSettingsBridge() {
  auto& defaults = platform::standardDefaults();
  updater_ = std::make_unique<Updater>(defaults, isRunningTests(),
                                       [] { platform::Application::shared().activate(); });

  BridgeDispatcher::Parts parts;
  parts.defaults = &defaults;
  parts.shortcuts = shortcuts_.get();
  parts.appearance = appearance_.get();
  parts.updater = updater_.get();
  parts.isRunningTests = isRunningTests();
  // This is a reference into parts, which is moved into the dispatcher further down. Hooks have to
  // be set before that move; later ones must go through dispatcher_->parts().
  auto& launcher = parts.launcher;
  auto* c = controller_.get();
  launcher.savedLayout = [c] { return c->savedLayout(); };
  launcher.adoptSavedLayout = [c](const PanelLayout& layout) { c->adoptSavedLayout(layout); };
  launcher.applySavedLayout = [c] { c->applySavedLayout(); };
  launcher.previewLayout = [c](const PanelLayout& layout) { c->previewLayout(layout); };
  launcher.idleOrder = [c] { return c->idleOrder(); };
  launcher.setIdleOrder = [c](IdleListOrder order) { c->setIdleOrder(order); };
  launcher.usageReply = [c] { return c->usageReply(); };
  launcher.rescanCatalog = [c](bool force) { c->rescanCatalog(force); };
  launcher.reloadWebSearchSettings = [c] { c->reloadWebSearchSettings(); };
  launcher.reloadCalculatorSettings = [c] { c->reloadCalculatorSettings(); };
  launcher.reloadEmojiSettings = [c] { c->reloadEmojiSettings(); };
  launcher.showIntroPanel = [c] { c->showIntroPanel(); };
  // The outline is computed from the given layout alone, without the controller, so it also works
  // for a layout the panel does not show.
  launcher.makeIntroOutline = [](const PanelLayout& layout) {
    return IntroOutlines::make(PanelShape{layout, PanelShape::Form::launcher});
  };

  // The tour reaches the panel through these callbacks alone, while the controller gets hooks back
  // into the tour below. Since both sides hold raw pointers, the destructor clears the
  // controller's hooks before it frees the tour.
  LauncherTour::Panel panel;
  panel.isShown = [c] { return c->isPanelShown(); };
  panel.isTourRowSelected = [c] { return c->isTourRowSelected(); };
  panel.savedLayout = [c] { return c->savedLayout(); };
  panel.outlineRects = [c] { return c->outlineRects(); };
  panel.rebuildIdleRows = [c] { c->rebuildIdleRows(); };
  panel.reclaimKeyboard = [c] { c->refocusField(); };
  panel.closeCancel = [c] { c->close(LauncherController::ClosingStyle::cancel); };
  panel.showIdleRows = [c] {
    c->showIdleRows();
    c->fitKeepingTop();
  };
  panel.ringDoorbell = [] {
    (void)platform::Doorbell::post(SettingsBridge::doorbellName(SettingsBridge::bundleIdentifier));
  };
  tour_ = std::make_unique<LauncherTour>(std::move(panel), defaults);
  auto* tour = tour_.get();
  c->invitationStands = [tour] { return tour->invitationStands(); };
  c->withdrawInvitation = [tour] { tour->tourRowLostSelection(); };
  c->introTourIsDue = [tour] { return tour->introTourIsDue(); };
  c->onPanelClosing = [tour] { tour->panelIsClosing(); };
  c->onPresented = [tour] { tour->launcherPresented(); };
  c->onResignKey = [tour] { tour->panelDidResignKey(); };
  launcher.introTourIsDue = [tour] { return tour->introTourIsDue(); };
  launcher.tourProgress = [tour] { return tour->tourProgress(); };
  launcher.outlineRects = [c] { return c->outlineRects(); };
  launcher.invitationReply = [tour](SettingsReply& reply) { tour->invitationReply(reply); };
  launcher.tourDidClose = [tour] { tour->tourDidClose(); };
  launcher.holdPanelWhileIntroQuits = [tour] { tour->holdPanelWhileIntroQuits(); };
  launcher.watchHelperDeactivation = [tour] { tour->watchHelperDeactivation(); };
  auto* files = files_.get();
  setupFolders_ = std::make_unique<SetupFolderProbe>(platform::Folders::home());
  auto* folders = setupFolders_.get();
  // markDone decides whether the index is told, so a setup finished again does not start that work
  // twice. The folder probe is told on every call, in test runs too.
  launcher.setupDidFinish = [&defaults, files, folders] {
    // Setup marks the file index as wanted: it is built the first time only.
    if (Setup::markDone(defaults) && !isRunningTests() && files) files->settingsDidChange();
    folders->setWanted();
  };
  launcher.setupFoldersStatus = [files, folders] { return folders->status(files && files->isBuilding()); };
  if (files_) {
    auto* files = files_.get();
    parts.services.fileIndexSettingsDidChange = [files] { files->settingsDidChange(); };
    parts.services.fileIndexReconsider = [files] { files->reconcile(); };
  }
  parts.system.isTrusted = [] {
    return platform::SystemPlatform::get<platform::AppAccessibility>().isProcessTrusted(false);
  };
  // Linux has neither gate: every file the user can read is readable, and on X11 any client may
  // read the screen (Composite gives the window images). Moving windows and posting keys (XTest)
  // need no permission either; only the accessibility bus does.
  parts.system.fullDiskAccess = [] { return true; };
  parts.system.screenCaptureAccess = [] { return true; };
  parts.system.controlsOtherApps = [] { return true; };
  parts.system.loginItem = &platform::SystemPlatform::get<platform::LoginItemService>();
  parts.system.terminate = [] { platform::mainQueue().stop(); };
  std::weak_ptr<AppDelegate*> weak = self_;
  parts.system.applyMenuBarIcon = [weak] {
    if (auto held = weak.lock(); held && *held) (*held)->applyMenuBarIcon();
  };
  parts.system.activate = [] { platform::Application::shared().activate(); };
  connectWindowParts(parts.windows);
  // The services fill their hooks first, and the feature rows are chained behind them on the next
  // line. Both need parts before it is moved.
  if (services_) connectServices(parts, *services_);
  connectFeatureRows(parts.launcher);
  dispatcher_ = std::make_unique<BridgeDispatcher>(std::move(parts));

  // The host gets a handler that finds the dispatcher through the cell for each message, so it
  // holds no pointer that could dangle.
  host_ = std::make_unique<SettingsHost>(bridgeReply(self_));
  auto bundle = platform::Bundle::main().bundlePath();
  helper_ = std::make_unique<SettingsHelper>(*host_, SettingsHelper::helperExecutable(bundle),
                                             SettingsHelper::systemProcesses());
  dispatcher_->parts().helper = helper_.get();
  tour_->setSettingsHelper(helper_.get(), SettingsHelper::helperURL(bundle));
  helper_->onTourSettingsRequest = [tour] { tour->noteTourSettingsRequest(); };
  // The settings program can end in the middle of a layout preview, so the saved layout is applied
  // again after the tour has been told.
  helper_->onHelperDied = [tour, c, windows = windowManager_.get()] {
    tour->helperGone();
    c->applySavedLayout();
    // Chords suspended while the settings program recorded keys never stay off.
    if (windows) windows->resumeKeys();
  };

  // Waits until the helper's callbacks are set, since this may start the settings program at once.
  openPendingFirstRun();

  indicator_ = std::make_unique<KivoIndicator>();
  indicator_->onOpen = [c] { c->showLauncher(false); };
  indicator_->onSettings = [this] { (void)helper_->open(std::nullopt, false); };
  indicator_->onQuit = [this] {
    // KivoSettings is asked to end first, without waiting for it.
    if (auto pid = helper_->runningHelper()) (void)SettingsHelper::systemProcesses().terminate(*pid);
    platform::mainQueue().stop();
  };
  applyMenuBarIcon();
}

// With setup done and no intro due, nothing opens. With setup done and the intro due, just the
// intro is marked. With setup missing, setup is marked, and the intro too if it is due, so one
// start of the settings program can serve both.
void AppDelegate::openPendingFirstRun() {
  if (isRunningTests() || !helper_) return;
  auto& defaults = platform::standardDefaults();
  bool introDue = Intro::isDue(defaults);
  std::string_view failure;
  if (Setup::isDone(defaults)) {
    if (!introDue) return;
    // The mark is set before open, because the program may ask for it as soon as it runs.
    helper_->word().pendingIntro = true;
    failure = "Introen kunne ikke åbnes, fordi kanalen ikke kom op.";
  } else {
    helper_->word().pendingSetup = true;
    if (introDue) helper_->word().pendingIntro = true;
    failure = "Opsætningsvinduet kunne ikke åbnes, fordi kanalen ikke kom op.";
  }
  // The settings program asks for what is pending once it runs.
  if (!helper_->open(std::nullopt, false)) log_.error(failure);
}

// Does nothing until the indicator exists, so a settings change that arrives early is harmless;
// startSettingsBridge calls this once the indicator is made.
void AppDelegate::applyMenuBarIcon() {
  if (indicator_) indicator_->update(!isRunningTests() && MenuBarIcon::isShown(platform::standardDefaults()));
}

SettingsHost::Handler AppDelegate::bridgeReply(const std::shared_ptr<AppDelegate*>& delegate) {
  std::weak_ptr<AppDelegate*> weak = delegate;
  return [weak](SettingsBridge::Message message, const SettingsRequest& request) {
    auto held = weak.lock();
    // An empty reply also covers a delegate that exists but has no dispatcher yet.
    if (!held || *held == nullptr || !(*held)->dispatcher_) return SettingsReply{};
    return (*held)->dispatcher_->handle(message, request);
  };
}

// Each part is tested first, since the program may end before launching has built it. Nothing is
// freed here; that is left to the destructor.
void AppDelegate::applicationWillTerminate() {
  if (helper_) {
    // KivoSettings does not outlive the program it talks to.
    if (auto pid = helper_->runningHelper()) (void)SettingsHelper::systemProcesses().terminate(*pid);
  }
  // Saves started before the end are finished, so that quitting loses no launch or habit.
  if (controller_) controller_->finishSaves();
  // The chords are released before the window parts and services stop, so that a late press does
  // not call into something already shut down.
  if (shortcuts_) shortcuts_->unregisterAll();
  if (windowManager_) windowManager_->stop();
  if (switcher_) switcher_->shutDown();
  if (services_) services_->stop();
}

// Does nothing when the controller has not been made yet. The indicator's open action makes the
// same call.
bool AppDelegate::applicationShouldHandleReopen() {
  if (controller_) controller_->showLauncher(false);
  return false;
}

}  // namespace kivo
