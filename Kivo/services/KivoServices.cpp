/*
 * Builds the app's services from a set of borrowed system parts and wires them together. The
 * constructor makes each service after those it depends on and connects callbacks; start() then
 * puts settings into effect and begins the watching, and stop() winds things down before the
 * destructor releases the services. Callbacks from the timers refresh the matching status bar item
 * first and then tell the outside through listeners, each of which may be unset. Settings changes
 * come in through settingsDidChange() or the narrower reload methods.
 */
#include "Kivo/services/KivoServices.h"

#include <unistd.h>

#include "Kivo/services/CaffeineIndicator.h"
#include "Kivo/services/CaffeineService.h"
#include "Kivo/services/ClipboardArchive.h"
#include "Kivo/services/ClipboardHistoryService.h"
#include "Kivo/services/ClipboardLoan.h"
#include "Kivo/services/FluxWatch.h"
#include "Kivo/services/FocusIndicator.h"
#include "Kivo/services/FocusNotifier.h"
#include "Kivo/services/FocusSound.h"
#include "Kivo/services/FocusTimerService.h"
#include "Kivo/services/MenuSearchService.h"
#include "Kivo/services/NightLightService.h"
#include "Kivo/services/ScreenshotService.h"
#include "Kivo/services/SnippetService.h"
#include "Kivo/services/SystemClockWatch.h"
#include "Kivo/services/TerminalLauncher.h"
#include "Kivo/services/TextInsertion.h"
#include "core/clipboard/Snippets.h"
#include "core/models/Caffeine.h"
#include "core/models/FocusTimer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/system/AppAccessibility.h"
#include "platform/system/Displays.h"
#include "platform/system/EventTapCenter.h"
#include "platform/system/MessageBuses.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/Permissions.h"
#include "platform/system/PowerAssertions.h"
#include "platform/system/SyntheticInput.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/SystemSounds.h"
#include "platform/system/Workspace.h"
#include "platform/ui/StatusBar.h"

namespace kivo {

// Fills the areas with the process-wide objects. The pointers are borrowed, so what they point to
// must outlive the KivoServices built from them.
KivoServices::Areas KivoServices::Areas::system(bool isTestRun) {
  using platform::SystemPlatform;
  Areas areas;
  areas.defaults = &platform::standardDefaults();
  areas.workspace = &SystemPlatform::get<platform::Workspace>();
  areas.pasteboard = &platform::Pasteboard::general();
  areas.input = &SystemPlatform::get<platform::SyntheticInput>();
  areas.permissions = &SystemPlatform::get<platform::Permissions>();
  areas.accessibility = &SystemPlatform::get<platform::AppAccessibility>();
  areas.taps = &SystemPlatform::get<platform::EventTapCenter>();
  areas.displays = &SystemPlatform::get<platform::Displays>();
  areas.assertions = &SystemPlatform::get<platform::PowerAssertions>();
  areas.sounds = &platform::SystemSounds::shared();
  areas.statusBar = &platform::StatusBar::system();
  areas.mainQueue = &platform::mainQueue();
  areas.clock = &platform::systemClock();
  areas.ownBundlePath = platform::Bundle::main().bundlePath().string();
  areas.notificationBus = platform::MessageBuses::sessionAddress();
  areas.home = platform::Folders::home().string();
  areas.isTestRun = isTestRun;
  areas.ownProcess = ::getpid();
  // True only on the real platform kind; the constructor hands it on to the menu search.
  areas.barsLackSystemMenu = SystemPlatform::kind() == SystemPlatform::Kind::real;
  return areas;
}

// The pointers in areas are dereferenced without a check, so those used here must be set. Many
// callbacks capture this or a raw service pointer, which ties the order of construction to the
// order of release in the destructor.
KivoServices::KivoServices(Areas areas) : areas_(std::move(areas)) {
  auto& defaults = *areas_.defaults;
  auto& loop = *areas_.mainQueue;
  auto& clock = *areas_.clock;

  caffeine_ = std::make_unique<CaffeineService>(defaults, *areas_.assertions, loop);
  caffeineIndicator_ = std::make_unique<CaffeineIndicator>(*areas_.statusBar);
  caffeine_->onChange = [this] {
    refreshCaffeineIndicator();
    if (listeners.caffeineChanged) listeners.caffeineChanged();
  };
  // Goes straight to the service, while a click on the focus item is passed to a listener.
  caffeineIndicator_->onClick = [this] { caffeine_->stop(true); };

  nightLight_ = std::make_unique<NightLightService>(
      defaults, NightLightService::World::system(*areas_.displays, FluxWatch::shared(), clock), loop);
  nightLight_->onChange = [this] {
    if (listeners.nightLightChanged) listeners.nightLightChanged();
  };

  focusIndicator_ = std::make_unique<FocusIndicator>(*areas_.statusBar);
  focusIndicator_->onClick = [this] {
    if (listeners.focusIndicatorClicked) listeners.focusIndicatorClicked();
  };
  focusSound_ = std::make_unique<FocusSound>(*areas_.sounds, areas_.home);
  focusNotifier_ = std::make_unique<FocusNotifier>(areas_.notificationBus, loop);
  focusTimer_ = std::make_unique<FocusTimerService>(defaults, *areas_.assertions, loop);
  focusTimer_->onChange = [this] {
    refreshFocusIndicator();
    if (listeners.focusChanged) listeners.focusChanged();
  };
  // A tick only redraws the countdown; focusChanged is kept for onChange, so listeners are not
  // called every second.
  focusTimer_->onTick = [this] { refreshFocusIndicator(); };
  // Both settings are read at the moment a phase ends. endSound() turns the sound setting into a
  // name, and without one nothing is played. The notice setting goes along as a flag, and the
  // notifier decides whether a notice results.
  focusTimer_->onExpire = [this](const FocusRun& ended, std::optional<FocusPhase> next) {
    auto& stored = *areas_.defaults;
    if (auto sound = FocusTimer::endSound(FocusTimer::playsSound(stored))) focusSound_->play(*sound);
    focusNotifier_->phaseEnded(ended, next, FocusTimer::postsNotification(stored));
  };

  // Made before the text insertion, which is given a reference to it, just as the snippets and the
  // clipboard history are given the insertion.
  loan_ = std::make_unique<ClipboardLoan>(*areas_.pasteboard, loop);
  insertion_ = std::make_unique<TextInsertion>(*areas_.workspace, *areas_.input, *areas_.permissions, *loan_, loop,
                                               areas_.ownProcess);

  snippets_ = std::make_unique<SnippetService>(defaults, *areas_.taps, *areas_.pasteboard, loop, clock,
                                               SnippetService::inserting(*insertion_));

  // A caller can supply its own archive through makeArchive; otherwise the default one is made.
  // Either way the clipboard service takes ownership.
  auto archive = areas_.makeArchive ? areas_.makeArchive() : std::make_unique<ClipboardArchive>();
  clipboard_ = std::make_unique<ClipboardHistoryService>(defaults, *areas_.pasteboard, *areas_.workspace,
                                                         std::move(archive), *insertion_, loop, areas_.ownBundlePath,
                                                         ClipboardWatcher::Timing::timer, clock);

  // Lets the screenshot service ask whether a shot may enter the clipboard history and hand it
  // over. Both functions hold a raw pointer to the clipboard service, so screenshots_ has to be
  // released before clipboard_.
  ScreenshotHistory history;
  history.thumbnailPixels = ClipboardHistoryService::thumbnailPixels;
  history.accepts = [service = clipboard_.get()] { return service->readScreenshotGate(); };
  history.record = [service = clipboard_.get()](const NewClip& clip) { service->recordScreenshot(clip); };
  screenshots_ = std::make_unique<ScreenshotService>(defaults, *areas_.pasteboard, *areas_.workspace, history,
                                                     ScreenshotService::programLocation(), std::nullopt, loop, clock);

  // The function for waiting on an app borrows the text insertion, which is why menus_ is released
  // before insertion_.
  menus_ = std::make_unique<MenuSearchService>(
      defaults, *areas_.workspace, *areas_.accessibility,
      [insertion = insertion_.get()](platform::RunningApplicationRef app, std::function<void(bool)> done) {
        insertion->waitUntilFrontmost(std::move(app), std::move(done));
      },
      loop, areas_.ownProcess, areas_.barsLackSystemMenu);

  TerminalLauncher::Options terminalOptions;
  terminalOptions.commandFolder = TerminalLauncher::defaultCommandFolder();
  terminals_ = std::make_unique<TerminalLauncher>(*areas_.workspace, std::move(terminalOptions));
}

KivoServices::~KivoServices() {
  // Runs while all the services still exist. After an earlier explicit stop() it returns at once.
  stop();
  // The services go in the reverse order of their making; the clipboard history before the
  // text insertion and the loan it types through.
  terminals_.reset();
  menus_.reset();
  screenshots_.reset();
  clipboard_.reset();
  snippets_.reset();
  insertion_.reset();
  loan_.reset();
  // Goes before the notifier, the sound and the indicator, because its callbacks use all three.
  focusTimer_.reset();
  focusNotifier_.reset();
  focusSound_.reset();
  focusIndicator_.reset();
  // Made in start(), not in the constructor, and absent in test runs. Its callback refreshes the
  // night light, so it must go first.
  clockWatch_.reset();
  nightLight_.reset();
  caffeineIndicator_.reset();
  caffeine_.reset();
}

// Works once per object: started_ is never cleared, so a call after start() and stop() does
// nothing.
void KivoServices::start() {
  if (started_) return;
  started_ = true;
  caffeine_->settingsDidChange();
  refreshCaffeineIndicator();
  // Test runs leave the night light, the clock watch and the screenshots alone; the reload methods
  // for them keep to the same rule.
  if (!areas_.isTestRun) {
    nightLight_->start(*areas_.workspace, *areas_.displays, FluxWatch::shared());
    clockWatch_ = std::make_unique<SystemClockWatch>([this] { nightLight_->refresh(); }, *areas_.mainQueue);
    screenshots_->refresh();
  }
  // The answer arrives later on the main queue, so the notifier still reports notices as not
  // allowed when start() returns.
  focusNotifier_->refreshAuthorization();
  refreshFocusIndicator();
  snippets_->snippets = Snippets::usable(Snippets::load(*areas_.defaults));
  snippets_->refresh();
  menus_->settingsDidChange();
}

// Applies every group of settings without asking which one changed. Since reloadFocusSettings() is
// among them, a focus run in progress ends here whatever the change was.
void KivoServices::settingsDidChange() {
  caffeine_->settingsDidChange();
  refreshCaffeineIndicator();
  reloadNightLight();
  reloadScreenshots();
  reloadFocusSettings();
  reloadSnippets();
  clipboard_->applySettings();
  menus_->settingsDidChange();
}

void KivoServices::reloadSnippets() {
  snippets_->snippets = Snippets::usable(Snippets::load(*areas_.defaults));
  snippets_->refresh();
}

void KivoServices::reloadFocusSettings() {
  // A run in progress ends when the focus settings change.
  focusTimer_->finish(true);
  // finish() reports through onChange only when there was a run; without one, this call is what
  // brings the item into line with the settings.
  refreshFocusIndicator();
  focusNotifier_->refreshAuthorization();
}

void KivoServices::reloadNightLight() {
  if (!areas_.isTestRun) nightLight_->refresh();
}

void KivoServices::reloadScreenshots() {
  if (!areas_.isTestRun) screenshots_->refresh();
}

// Runs once, and checks each service for null before using it. The focus run is finished first, so
// its work reaches the history while the defaults and the timer are at hand.
void KivoServices::stop() {
  if (stopped_) return;
  stopped_ = true;
  // A focus run that ends with the program keeps the work done in the history.
  if (focusTimer_) focusTimer_->finish(false);
  if (caffeine_) caffeine_->stop(false);
  if (caffeineIndicator_) caffeineIndicator_->update(std::nullopt);
  // finish(false) does not call onChange, so the item would stay in the bar if it were not removed
  // here.
  if (focusIndicator_) focusIndicator_->update(std::nullopt, std::nullopt);
  if (snippets_) {
    // The service takes up its list on refresh(), so it is emptied first and then refreshed.
    snippets_->snippets.clear();
    snippets_->refresh();
  }
  // Last, so that the clipboard service can complete its pending work before stop() returns.
  if (clipboard_) clipboard_->waitUntilIdle();
}

// The item needs both a held preset and the setting to show it; if either is missing, nullopt
// takes it down.
void KivoServices::refreshCaffeineIndicator() {
  auto held = caffeine_->heldPreset();
  if (held && Caffeine::showsMenuBarItem(*areas_.defaults)) {
    caffeineIndicator_->update(held->name);
  } else {
    caffeineIndicator_->update(std::nullopt);
  }
}

// currentRun() works out the remaining time at the moment of the call, so each refresh gives the
// title the current countdown. The title and the tool tip get the same run and setting, which
// keeps them in step, and a nullopt title removes the item.
void KivoServices::refreshFocusIndicator() {
  auto run = focusTimer_->currentRun();
  bool shows = FocusTimer::showsMenuBarItem(*areas_.defaults);
  focusIndicator_->update(FocusTimer::menuBarTitle(run, shows), FocusTimer::menuBarToolTip(run, shows));
}

}  // namespace kivo
