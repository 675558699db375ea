/*
 * Answers the messages of the settings program: a message reads or changes a setting, tells the
 * running part it concerns and gets a reply read back from where the state is kept. Control enters
 * at handle, which runs dispatch and then, for messages that store something, synchronizes the
 * defaults and withdraws the reply if the change could not be kept. The running parts are reached
 * through optional hooks and pointers, so a dispatcher with few of them still answers. Some
 * replies first run a catch-up, which starts features that were waiting for permission. Deferred
 * and background work checks a shared self pointer before it touches the dispatcher.
 */
#include "Kivo/app/BridgeDispatcher.h"

#include <fmt/format.h>

#include "Kivo/services/SettingsHelper.h"
#include "Kivo/app/ShortcutManager.h"
#include "Kivo/app/Updater.h"
#include "QorApp/QorAppearanceController.h"
#include "core/clipboard/ClipboardHistory.h"
#include "core/clipboard/InstantSend.h"
#include "core/clipboard/Snippets.h"
#include "core/files/FileSearch.h"
#include "core/files/FolderBrowsing.h"
#include "core/models/Caffeine.h"
#include "core/models/FocusTimer.h"
#include "core/models/Intro.h"
#include "core/models/NightLightSettings.h"
#include "core/models/ScreenshotsSettings.h"
#include "core/search/AppPreferences.h"
#include "core/search/MenuBarIcon.h"
#include "core/settings/ControlKeyNavigation.h"
#include "core/settings/FeaturesSegment.h"
#include "core/sources/AppleShortcuts.h"
#include "core/sources/BookmarkCache.h"
#include "core/sources/Bookmarks.h"
#include "core/sources/CalculatorSettings.h"
#include "core/sources/Emoji.h"
#include "core/sources/MenuSearch.h"
#include "core/sources/SystemSettings.h"
#include "core/sources/WebSearch.h"
#include "core/switcher/WindowSwitcher.h"
#include "design/QorAppearancePreference.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/LoginItemService.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {

// The setter in dispatch writes this key and windowManagerEnabled reads it, so both have to go
// through this constant.
constexpr std::string_view windowManagementEnabledKey = "windowManagementEnabled";

}  // namespace

// The hooks are stored by value, but the shortcut manager and the helper are held as plain
// pointers: the dispatcher does not own them, and they must stay alive as long as it answers
// messages.
BridgeDispatcher::BridgeDispatcher(Parts parts) : log_(logSubsystem(), "app"), parts_(std::move(parts)) {}

// Pending work tests the pointer inside the shared block as well as the block itself, so clearing
// it stops work even where something still holds the block. Nothing locks this pointer, so the
// dispatcher should be destroyed on the thread of its loop.
BridgeDispatcher::~BridgeDispatcher() { *self_ = nullptr; }

// A loop given in the parts replaces the main queue, both for deferred work and for bringing the
// result of the background permission read back.
platform::RunLoop& BridgeDispatcher::loop() const { return parts_.loop ? *parts_.loop : platform::mainQueue(); }

// A missing hook counts as no permission.
bool BridgeDispatcher::isTrusted() const { return parts_.system.isTrusted && parts_.system.isTrusted(); }

// The catch-ups ask this question, while the hasAccessibility field of the replies comes from
// isTrusted. The two can differ when the parts supply a controlsOtherApps hook; without one they
// are the same.
bool BridgeDispatcher::controlsOtherApps() const {
  return parts_.system.controlsOtherApps ? parts_.system.controlsOtherApps() : isTrusted();
}

// A value that was never stored counts as off.
bool BridgeDispatcher::windowManagerEnabled() const {
  return defaults().boolean(windowManagementEnabledKey).value_or(false);
}

// Posts work to the loop instead of running it inside the message being answered. If the
// dispatcher is gone when the work's turn comes, the work is dropped; that is why the lambdas
// passed in here may capture this.
void BridgeDispatcher::later(std::function<void()> work) {
  std::weak_ptr<BridgeDispatcher*> weak = self_;
  loop().post([weak, work = std::move(work)] {
    auto held = weak.lock();
    if (held && *held) work();
  });
}

// Callers pass true after they have stored a change that affects the catalog, and false when they
// only want it looked at again, as bookmarksStatus and a new grant of full disk access do.
void BridgeDispatcher::rescan(bool force) {
  if (parts_.launcher.rescanCatalog) parts_.launcher.rescanCatalog(force);
}

// --- Shared reply builders ---------------------------------------------------------------

SettingsReply BridgeDispatcher::stateReply() const {
  SettingsReply reply;
  // Without a shortcut manager or an appearance controller, their fields keep the defaults of a
  // fresh reply. Both the state message and applyShortcut build on this reply, so they describe
  // the launcher's chord in the same way.
  if (parts_.shortcuts) {
    reply.shortcut = parts_.shortcuts->shortcut(ShortcutOwner::launcher);
    reply.isTaken = parts_.shortcuts->isTaken();
  }
  if (parts_.appearance) {
    reply.appearance = std::string(qor::QorAppearancePreferences::rawValue(parts_.appearance->preference()));
  }
  return reply;
}

SettingsReply BridgeDispatcher::loginReply() const {
  SettingsReply reply;
  // With no login item service the status is taken as not registered, which leaves both flags
  // below false.
  auto status = parts_.system.loginItem ? parts_.system.loginItem->status() : platform::LoginItemStatus::notRegistered;
  reply.isEnabled = status == platform::LoginItemStatus::enabled;
  // An item that waits for the user's approval is reported as not enabled but requiring approval,
  // so the two flags are never true together.
  reply.requiresApproval = status == platform::LoginItemStatus::requiresApproval;
  return reply;
}

// --- Permission catch-up -----------------------------------------------------------------

void BridgeDispatcher::windowManagerCatchUp() {
  const auto& w = parts_.windows;
  // The manager is started only if it is switched on, known not to be running and allowed to
  // control other apps. Without an isManagerRunning hook there is no telling whether it runs, so
  // it is not started from here. The permission is asked last, after the cheaper tests.
  if (windowManagerEnabled() && w.isManagerRunning && !w.isManagerRunning() && controlsOtherApps()) call(w.startManager);
}

void BridgeDispatcher::switcherCatchUp() {
  // The switcher itself knows whether its chord holds modifiers and whether it has a tap.
  if (WindowSwitcher::isEnabled(defaults()) && controlsOtherApps()) call(parts_.windows.switcherCatchUp);
}

void BridgeDispatcher::snippetCatchUp() {
  // Unlike the other two catch-ups, this one does not look at the feature's own switch: the hook
  // is called whenever control of other apps is granted, also while snippets are off.
  if (controlsOtherApps()) call(parts_.services.snippetCatchUp);
}

// --- Feature replies -------------------------------------------------------------------

SettingsReply BridgeDispatcher::windowManagementReply() {
  // Asking for this reply has side effects. If window management was switched on before the
  // permission came, the first question after the grant starts the manager, with no further
  // message from the settings program.
  windowManagerCatchUp();
  switcherCatchUp();
  SettingsReply reply;
  reply.isEnabled = windowManagerEnabled();
  reply.hasAccessibility = isTrusted();
  return reply;
}

// Reads only, unlike windowManagementReply: asking for the features or the keys does not start the
// manager.
SettingsReply BridgeDispatcher::windowFeaturesReply() const {
  SettingsReply reply;
  reply.isEnabled = windowManagerEnabled();
  reply.hasAccessibility = isTrusted();
  reply.features = WindowFeatures::load(defaults());
  reply.windowKeys = WindowKeys::load(defaults());
  return reply;
}

SettingsReply BridgeDispatcher::appSearchReply() const {
  SettingsReply reply;
  reply.isEnabled = AppSearch::isEnabled(defaults());
  reply.appPreferences = AppPreferences::load(defaults());
  return reply;
}

SettingsReply BridgeDispatcher::webSearchReply() const {
  SettingsReply reply;
  reply.isEnabled = WebSearch::isEnabled(defaults());
  reply.webSearch = WebSearchSettings::load(defaults());
  return reply;
}

SettingsReply BridgeDispatcher::fileSearchReply() const {
  SettingsReply reply;
  reply.isEnabled = FileSearch::isEnabled(defaults());
  reply.fileSearchRules = FileSearchRules{FileSearch::rules(defaults())};
  reply.fileSearchPrefixEnabled = FileSearch::isPrefixEnabled(defaults());
  reply.fileSearchInList = FileSearch::showsFilesInList(defaults());
  reply.fileSearchPrefix = FileSearch::prefix(defaults());
  // The folder status comes from the launcher and not from the defaults, so without the hook the
  // field is left as it was made.
  if (parts_.launcher.setupFoldersStatus) reply.setupFolders = parts_.launcher.setupFoldersStatus();
  return reply;
}

SettingsReply BridgeDispatcher::caffeineReply() const {
  SettingsReply reply;
  reply.isEnabled = Caffeine::isEnabled(defaults());
  reply.caffeine = CaffeineSettings{Caffeine::presets(defaults())};
  reply.caffeineMenuBar = Caffeine::showsMenuBarItem(defaults());
  return reply;
}

SettingsReply BridgeDispatcher::focusTimerReply() const {
  SettingsReply reply;
  reply.isEnabled = FocusTimer::isEnabled(defaults());
  reply.focusTimer = FocusSettings{FocusTimer::presets(defaults())};
  // Only the number of entries travels here, so a history of 12 sessions gives 12. The entries
  // themselves are sent in answer to focusHistoryList.
  reply.focusHistoryCount = static_cast<std::int64_t>(FocusTimer::history(defaults()).size());
  reply.focusTimerMenuBar = FocusTimer::showsMenuBarItem(defaults());
  reply.focusTimerSound = FocusTimer::playsSound(defaults());
  reply.focusTimerNotification = FocusTimer::postsNotification(defaults());
  if (parts_.launcher.focusNotificationAuthorized) {
    reply.focusNotificationAuthorized = parts_.launcher.focusNotificationAuthorized();
  }
  return reply;
}

SettingsReply BridgeDispatcher::snippetsReply() {
  // The catch-up comes first, so snippet expansion that was held back by a missing permission gets
  // its chance each time the page asks.
  snippetCatchUp();
  SettingsReply reply;
  reply.hasAccessibility = isTrusted();
  reply.snippets = SnippetSettings{Snippets::load(defaults())};
  reply.snippetsEnabled = Snippets::isEnabled(defaults());
  reply.snippetExpansion = Snippets::expansionEnabled(defaults());
  reply.snippetPrefix = Snippets::prefix(defaults());
  return reply;
}

SettingsReply BridgeDispatcher::clipboardHistoryReply() const {
  SettingsReply reply;
  reply.hasAccessibility = isTrusted();
  reply.clipboardHistory = ClipboardHistorySettings::load(defaults());
  reply.clipboardHistoryEnabled = ClipboardHistory::isEnabled(defaults());
  if (auto* manager = parts_.shortcuts) {
    reply.clipboardHistoryShortcut = manager->shortcut(ShortcutOwner::clipboardHistory);
    reply.clipboardHistoryShortcutIsTaken = manager->isSlotTaken(ShortcutOwner::clipboardHistory);
    // This reply tells only whether another owner shadows the chord. The replies for menu search,
    // instant send and the window switcher pass on which owner it is.
    reply.clipboardHistoryShortcutIsShadowed = manager->shadowingOwner(ShortcutOwner::clipboardHistory).has_value();
  }
  return reply;
}

SettingsReply BridgeDispatcher::menuSearchReply() const {
  SettingsReply reply;
  reply.hasAccessibility = isTrusted();
  reply.menuSearchEnabled = MenuSearch::isEnabled(defaults());
  if (auto* manager = parts_.shortcuts) {
    reply.menuSearchShortcut = manager->shortcut(ShortcutOwner::menuSearch);
    reply.menuSearchShortcutIsTaken = manager->isSlotTaken(ShortcutOwner::menuSearch);
    reply.menuSearchShortcutShadowedBy = manager->shadowingOwner(ShortcutOwner::menuSearch);
  }
  return reply;
}

SettingsReply BridgeDispatcher::instantSendReply() const {
  SettingsReply reply;
  reply.hasAccessibility = isTrusted();
  reply.instantSendEnabled = InstantSend::isEnabled(defaults());
  reply.instantSendCopyFallback = InstantSend::copyFallback(defaults());
  if (auto* manager = parts_.shortcuts) {
    reply.instantSendShortcut = manager->shortcut(ShortcutOwner::instantSend);
    reply.instantSendShortcutIsTaken = manager->isSlotTaken(ShortcutOwner::instantSend);
    reply.instantSendShortcutShadowedBy = manager->shadowingOwner(ShortcutOwner::instantSend);
  }
  return reply;
}

SettingsReply BridgeDispatcher::folderBrowsingReply() const {
  SettingsReply reply;
  reply.isEnabled = FolderBrowsing::isEnabled(defaults());
  reply.folderBrowsing = FolderBrowsingSettings::load(defaults());
  return reply;
}

SettingsReply BridgeDispatcher::windowSwitcherReply() {
  // Runs before the fields are read, so that the taken state asked for below reflects a switcher
  // that may just have been set going.
  switcherCatchUp();
  SettingsReply reply;
  reply.hasAccessibility = isTrusted();
  reply.windowSwitcherEnabled = WindowSwitcher::isEnabled(defaults());
  if (auto* manager = parts_.shortcuts) {
    reply.windowSwitcherShortcut = manager->shortcut(ShortcutOwner::windowSwitcher);
    reply.windowSwitcherShortcutShadowedBy = manager->shadowingOwner(ShortcutOwner::windowSwitcher);
  }
  // For the switcher the taken state comes from the window hooks and not from the shortcut
  // manager's slot, as it does for clipboard history, menu search and instant send.
  if (parts_.windows.isSwitcherShortcutTaken) reply.windowSwitcherShortcutIsTaken = parts_.windows.isSwitcherShortcutTaken();
  reply.hasScreenRecording = parts_.system.screenCaptureAccess && parts_.system.screenCaptureAccess();
  return reply;
}

// Serves the features whose reply is nothing but a switch: system settings and Apple shortcuts.
SettingsReply BridgeDispatcher::enabledReply(bool value) const {
  SettingsReply reply;
  reply.isEnabled = value;
  return reply;
}

SettingsReply BridgeDispatcher::calculatorReply() const {
  SettingsReply reply;
  reply.isEnabled = Calculator::isEnabled(defaults());
  reply.calculator = CalculatorSettings::load(defaults());
  return reply;
}

SettingsReply BridgeDispatcher::bookmarksReply() const {
  SettingsReply reply;
  reply.isEnabled = Bookmarks::isEnabled(defaults());
  auto disabled = Bookmarks::disabledBrowsers(defaults());
  // The disabled browsers are read once and given to whichever source answers: the hook where
  // there is one, otherwise the cache shared by the process.
  reply.bookmarks = parts_.services.bookmarkSources ? parts_.services.bookmarkSources(disabled)
                                                    : BookmarkCache::shared().sources(disabled);
  reply.bookmarksInList = Bookmarks::inList(defaults());
  reply.bookmarksKeyword = Bookmarks::keyword(defaults());
  reply.hasFullDiskAccess = parts_.system.fullDiskAccess && parts_.system.fullDiskAccess();
  return reply;
}

SettingsReply BridgeDispatcher::emojiReply() const {
  SettingsReply reply;
  reply.isEnabled = Emoji::isEnabled(defaults());
  reply.emojiPrefix = Emoji::prefix(defaults());
  return reply;
}

SettingsReply BridgeDispatcher::nightLightReply() const {
  SettingsReply reply;
  reply.isEnabled = NightLight::isEnabled(defaults());
  reply.nightLight = NightLightSettings::load(defaults());
  reply.fluxIsRunning = parts_.services.fluxIsRunning && parts_.services.fluxIsRunning();
  return reply;
}

SettingsReply BridgeDispatcher::screenshotsReply() const {
  SettingsReply reply;
  reply.isEnabled = Screenshots::isEnabled(defaults());
  // The hook is tested here, not called. Its presence acts as the sign of a connected launcher, as
  // it does for the clipboard and menu search messages in dispatch; without it the clipboard field
  // is left alone.
  if (parts_.launcher.rescanCatalog) reply.clipboardHistoryEnabled = ClipboardHistory::isEnabled(defaults());
  reply.screenshots = ScreenshotsSettings{Screenshots::destination(defaults())};
  return reply;
}

// --- Helpers of the change messages ----------------------------------------------------------

void BridgeDispatcher::keepAwakeUpdate() {
  // Shared by the three keep-awake setters, each of which stores its value before calling this.
  // The service is told before the launcher's entries and indicator are refreshed.
  call(parts_.services.caffeineSettingsDidChange);
  call(parts_.launcher.rebuildCaffeineEntries);
  call(parts_.launcher.refreshCaffeineIndicator);
}

void BridgeDispatcher::featureShortcut(const SettingsRequest& request, ShortcutOwner owner) {
  // The result is dropped on purpose: callers build their reply afterwards from the manager
  // itself, so a refused chord shows up as the one still kept. A request without a chord changes
  // nothing.
  if (request.shortcut && parts_.shortcuts) (void)parts_.shortcuts->setShortcut(*request.shortcut, owner);
}

void BridgeDispatcher::clearClipboardLater() {
  if (!parts_.services.clearClipboard) return;
  // The hook and the logger are copied into the closure, so the posted work does not have to reach
  // back into the parts.
  auto clear = parts_.services.clearClipboard;
  platform::Logger log(logSubsystem(), "clipboard");
  // The erasing happens after the answer to clearClipboardHistory has been built, so that answer
  // cannot tell whether it succeeded.
  later([clear, log] {
    // The page learns of the result from later answers; a failure to erase is never silent.
    if (auto cleared = clear(); !cleared) log.error("Udklipsholderens historik kunne ikke slettes: " + cleared.error());
  });
}

// --- Intro, tour and setup -------------------------------------------------------------------

SettingsReply BridgeDispatcher::pendingIntro() {
  SettingsReply reply;
  reply.showsIntro = false;
  auto* helper = parts_.helper;
  const auto& launcher = parts_.launcher;
  // Leaves before any flag is touched. An intro or tour that is pending stays pending until a
  // question comes that can be answered with a layout.
  if (!helper || !launcher.savedLayout) return reply;
  auto& word = helper->word();
  // The intro goes before the tour. If both are pending, the first question gets the intro and
  // clears only that flag; the second question then gets the tour.
  if (word.pendingIntro) {
    // Cleared as it is handed out, so asking again does not show the same intro twice.
    word.pendingIntro = false;
    word.isShowingIntro = true;
    // Read once and used for both the outline and the reply, so the two describe the same layout.
    PanelLayout layout = launcher.savedLayout();
    reply.showsIntro = true;
    if (launcher.makeIntroOutline) reply.introOutline = launcher.makeIntroOutline(layout);
    reply.panelLayout = layout;
    if (launcher.introTourIsDue) reply.invitesTour = launcher.introTourIsDue();
  } else if (word.pendingTour) {
    word.pendingTour = false;
    word.isShowingTour = true;
    reply.showsTour = true;
    if (launcher.tourProgress) reply.tourProgress = launcher.tourProgress();
    if (launcher.outlineRects) reply.tourTargets = launcher.outlineRects();
    reply.panelLayout = launcher.savedLayout();
  }
  return reply;
}

SettingsReply BridgeDispatcher::setupAccessStatus() {
  // The setup page's question doubles as the moment to start what was waiting: all three catch-ups
  // run on every call, and each does its own check of the permission.
  windowManagerCatchUp();
  switcherCatchUp();
  snippetCatchUp();

  bool fullDisk = parts_.system.fullDiskAccess && parts_.system.fullDiskAccess();
  // Only the step from refused to granted asks for a rescan. Answers of no, yes, yes give one
  // rescan, at the first yes; were the access withdrawn and granted again, there would be another.
  if (fullDisk && !setupFullDiskAccess_) rescan(false);
  setupFullDiskAccess_ = fullDisk;

  // A copy of the hook, because the background read below may still be using it after this call
  // has returned.
  auto capture = parts_.system.screenCaptureAccess;
  // Read directly so that this reply has an answer before a background read has come back. Without
  // a hook the answer is false.
  if (!setupScreenRecording_) setupScreenRecording_ = capture && capture();
  // One background read at a time: questions that arrive while it is under way are answered from
  // the stored value and start no second one. The flag is lowered on the loop, together with
  // storing the result.
  if (!*isReadingScreenRecording_ && capture) {
    *isReadingScreenRecording_ = true;
    // The permission read may be slow: it runs off the main thread, and the next question sees it.
    std::weak_ptr<BridgeDispatcher*> weak = self_;
    // The address is taken now because the background thread must not go through the dispatcher to
    // find its loop. The loop therefore has to outlive the read.
    platform::RunLoop* target = &loop();
    // The closure carries only the weak pointer, the copied hook and the loop. The result is
    // posted back, so the dispatcher's fields are changed on the loop and not on the background
    // thread; if the dispatcher is gone by then, the result is dropped.
    platform::Dispatch::global([weak, capture, target] {
      bool granted = capture();
      target->post([weak, granted] {
        auto held = weak.lock();
        if (!held || !*held) return;
        (*held)->setupScreenRecording_ = granted;
        *(*held)->isReadingScreenRecording_ = false;
      });
    });
  }

  bool trusted = isTrusted();
  // Logged only when the answer differs from the previous one, so a page that asks repeatedly does
  // not fill the log with the same line.
  if (setupAccessibility_ != trusted) {
    log_.notice(fmt::format("Accessibility i svaret på 108: {}", trusted ? "ja" : "nej"));
  }
  setupAccessibility_ = trusted;

  SettingsReply reply;
  reply.hasAccessibility = trusted;
  reply.hasScreenRecording = setupScreenRecording_;
  reply.hasFullDiskAccess = fullDisk;
  return reply;
}

// --- The dispatch ------------------------------------------------------------------------

bool BridgeDispatcher::storesSettings(SettingsBridge::Message message) {
  using M = SettingsBridge::Message;
  // Lists the messages after which handle must synchronize the defaults. A message that writes a
  // setting but is missing here would be answered as if kept, even when the write failed.
  // setLoginEnabled is not listed because that state belongs to the login item service.
  switch (message) {
    case M::setAppearance:
    case M::setFeaturesSegment:
    case M::setPanelLayout:
    case M::setControlKeyNavigationEnabled:
    case M::setIdleListOrder:
    case M::setAutomaticUpdatesEnabled:
    case M::setMenuBarIcon:
    case M::finishIntro:
    case M::finishTour:
    case M::finishSetup:
    case M::setWindowManagementEnabled:
    case M::setWindowManagementFeatures:
    case M::setWindowKeys:
    case M::setAppSearchEnabled:
    case M::setAppSearchPreferences:
    case M::setWebSearchEnabled:
    case M::setWebSearchSettings:
    case M::setFileSearchEnabled:
    case M::setFileSearchRules:
    case M::setFileSearchPrefixEnabled:
    case M::setFileSearchInList:
    case M::setFileSearchPrefix:
    case M::setFolderBrowsingEnabled:
    case M::setFolderBrowsingSettings:
    case M::setCaffeineEnabled:
    case M::setCaffeineSettings:
    case M::setCaffeineMenuBar:
    case M::setFocusTimerEnabled:
    case M::setFocusTimerPresets:
    case M::setFocusTimerMenuBar:
    case M::setFocusTimerSound:
    case M::setFocusTimerNotification:
    case M::clearFocusHistory:
    case M::setSnippetsEnabled:
    case M::setSnippetExpansion:
    case M::setSnippets:
    case M::setClipboardHistoryEnabled:
    case M::setClipboardHistorySettings:
    case M::setMenuSearchEnabled:
    case M::setInstantSendEnabled:
    case M::setInstantSendCopyFallback:
    case M::setWindowSwitcherEnabled:
    case M::setSystemSettingsEnabled:
    case M::setCalculatorEnabled:
    case M::setCalculatorSettings:
    case M::setBookmarksEnabled:
    case M::setBookmarkBrowserEnabled:
    case M::setBookmarksInList:
    case M::setBookmarksKeyword:
    case M::setEmojiEnabled:
    case M::setEmojiPrefix:
    case M::setNightLightEnabled:
    case M::setNightLight:
    case M::setAppleShortcutsEnabled:
    case M::setScreenshotsEnabled:
    case M::setScreenshotsSettings:
    case M::applyShortcut:
    case M::applyClipboardHistoryShortcut:
    case M::applyMenuSearchShortcut:
    case M::applyInstantSendShortcut:
    case M::applyWindowSwitcherShortcut:
      return true;
    // Because of this default the compiler will not point out a message left off the list; a new
    // setter has to be added above by hand.
    default:
      return false;
  }
}

SettingsReply BridgeDispatcher::handle(SettingsBridge::Message message, const SettingsRequest& request) {
  // The change is made and the hooks are called first; whether it can be kept is only known
  // afterwards.
  SettingsReply reply = dispatch(message, request);
  if (!storesSettings(message)) return reply;
  // Asked after the change, of the whole domain: a domain that keeps off its file this run
  // fails even a change that found the value already in place, since the file may hold another.
  if (auto kept = defaults().synchronize(); !kept) {
    // Logs the first failure of a streak and stays quiet until a change is kept again. Failed,
    // failed, kept, failed gives two log lines, for the first and the fourth.
    if (!reportedUnkeptChange_) {
      log_.error(fmt::format("Ændringen fra indstillingerne gemmes ikke (besked {}): {}", SettingsBridge::rawValue(message),
                             kept.error().message()));
    }
    reportedUnkeptChange_ = true;
    // The reply built above is thrown away because it would present the change as stored. The
    // value set in this process and the effects of the hooks are not rolled back.
    return SettingsReply{};
  }
  reportedUnkeptChange_ = false;
  return reply;
}

SettingsReply BridgeDispatcher::dispatch(SettingsBridge::Message message, const SettingsRequest& request) {
  using M = SettingsBridge::Message;
  auto& d = defaults();
  auto& launcher = parts_.launcher;
  auto& windows = parts_.windows;
  auto& services = parts_.services;
  auto* shortcuts = parts_.shortcuts;
  // The answer for messages that have nothing to report.
  SettingsReply empty;

  // There is no default case, so a compiler that warns about unhandled enum values can name a new
  // message that was forgotten here.
  switch (message) {
    // Shell.
    case M::state: {
      SettingsReply reply = stateReply();
      reply.featuresSegment = FeaturesSegments::load(d);
      if (launcher.savedLayout) reply.panelLayout = launcher.savedLayout();
      reply.controlKeyNavigation = ControlKeyNavigation::isEnabled(d);
      if (parts_.updater) reply.automaticUpdates = parts_.updater->automaticUpdates();
      reply.menuBarIcon = MenuBarIcon::isShown(d);
      if (launcher.idleOrder) reply.idleListOrder = launcher.idleOrder();
      return reply;
    }
    case M::suspendHotKey:
      if (shortcuts) shortcuts->unregisterAll();
      return empty;
    case M::resumeHotKey:
      if (shortcuts) (void)shortcuts->registerMain();
      return empty;
    case M::applyShortcut: {
      // An explicit false, and not the empty reply, tells the settings program that the chord was
      // not registered.
      if (!request.shortcut || !shortcuts) {
        SettingsReply reply;
        reply.registered = false;
        return reply;
      }
      // The chord has to be set before stateReply is called, since that reads back what the
      // manager actually holds.
      bool registered = shortcuts->setMainShortcut(*request.shortcut);
      SettingsReply reply = stateReply();
      reply.registered = registered;
      // The reply's shortcut is the one kept; a chord another program holds was not kept, and
      // the settings program shows that it is taken.
      if (shortcuts->refusedShortcut()) reply.isTaken = true;
      return reply;
    }
    case M::setAppearance:
      // Names are compared exactly: "Dark" is no name of ours and changes nothing.
      if (request.appearance && parts_.appearance) {
        if (auto preference = qor::QorAppearancePreferences::fromRawValue(*request.appearance)) {
          parts_.appearance->setPreference(*preference);
        }
      }
      return empty;
    case M::loginStatus:
      return loginReply();
    case M::setLoginEnabled: {
      // A request without the value counts as switching off.
      bool enabled = request.isEnabled.value_or(false);
      if (parts_.system.loginItem) {
        auto result = enabled ? parts_.system.loginItem->registerItem() : parts_.system.loginItem->unregisterItem();
        if (!result) {
          platform::Logger(logSubsystem(), "loginitem")
              .error(fmt::format("Kunne ikke {}: {}", enabled ? "slå til" : "slå fra", result.error().description));
        }
      }
      // The service is asked again whether or not the change went through, so after a failed
      // registration the reply shows the real status and not the one wished for.
      return loginReply();
    }
    case M::quit:
      call(parts_.system.terminate);
      return empty;
    case M::requestAccessibility:
      call(windows.requestAccessibility);
      return empty;
    case M::requestNotifications:
      return empty;
    case M::requestScreenRecording:
      call(windows.screenRecordingStep);
      return windowSwitcherReply();
    case M::usageStatistics:
      return launcher.usageReply ? launcher.usageReply() : empty;
    case M::setFeaturesSegment:
      if (request.featuresSegment) FeaturesSegments::save(d, *request.featuresSegment);
      return empty;
    case M::previewPanelLayout:
      if (request.panelLayout && launcher.previewLayout) launcher.previewLayout(*request.panelLayout);
      return empty;
    case M::setPanelLayout:
      // Without this hook nothing is saved at all. With it, a given layout is saved first, then
      // adopted by the launcher, then applied. A request without a layout skips the first two
      // steps but still applies the saved one.
      if (launcher.applySavedLayout) {
        if (request.panelLayout) {
          PanelLayout::save(*request.panelLayout, d);
          if (launcher.adoptSavedLayout) launcher.adoptSavedLayout(*request.panelLayout);
        }
        launcher.applySavedLayout();
      }
      return empty;
    case M::setControlKeyNavigationEnabled: {
      // A request without the value leaves the setting as it is; the reply then simply reports it.
      if (request.isEnabled) ControlKeyNavigation::setEnabled(d, *request.isEnabled);
      SettingsReply reply;
      reply.isEnabled = ControlKeyNavigation::isEnabled(d);
      return reply;
    }
    case M::setIdleListOrder: {
      if (request.idleListOrder && launcher.setIdleOrder) launcher.setIdleOrder(*request.idleListOrder);
      SettingsReply reply;
      if (launcher.idleOrder) reply.idleListOrder = launcher.idleOrder();
      return reply;
    }
    case M::setAutomaticUpdatesEnabled: {
      if (request.isEnabled && parts_.updater) parts_.updater->setAutomaticUpdates(*request.isEnabled);
      SettingsReply reply;
      if (parts_.updater) reply.isEnabled = parts_.updater->automaticUpdates();
      return reply;
    }
    case M::checkForUpdates:
      // Deferred, so that the check does not run inside the message being answered. The updater is
      // looked up when the work runs, not now.
      later([this] {
        if (parts_.updater) parts_.updater->checkForUpdates();
      });
      return empty;
    case M::setMenuBarIcon: {
      if (request.isEnabled) {
        MenuBarIcon::setShown(*request.isEnabled, d);
        call(parts_.system.applyMenuBarIcon);
      }
      SettingsReply reply;
      reply.isEnabled = MenuBarIcon::isShown(d);
      return reply;
    }

    // Intro, tour and first-run setup.
    case M::pendingSettingsDestination: {
      SettingsReply reply;
      // Without a helper or a layout hook the destination is not taken and stays pending for a
      // later question.
      if (parts_.helper && launcher.savedLayout) {
        // Copied before it is cleared on the next line. The destination is given out once; a
        // second question finds none.
        reply.destination = parts_.helper->word().pendingDestination;
        parts_.helper->word().pendingDestination.reset();
      }
      return reply;
    }
    case M::pendingIntro:
      return pendingIntro();
    case M::finishIntro:
      Intro::markSeen(d);
      log_.notice("Introen er lukket (besked 97)");
      return empty;
    case M::showIntroPanel:
      later([this] { call(parts_.launcher.showIntroPanel); });
      return empty;
    case M::introHelperQuits:
      call(launcher.holdPanelWhileIntroQuits);
      return empty;
    case M::finishTour:
      Intro::markTourSeen(d);
      call(launcher.tourDidClose);
      log_.notice("Touren er lukket (besked 100)");
      return empty;
    case M::tourInvitation: {
      SettingsReply reply;
      if (launcher.invitationReply) {
        // The launcher fills in the reply itself; with no launcher to ask, the invitation is
        // reported as gone.
        launcher.invitationReply(reply);
      } else {
        reply.tourInvitation = TourInvitation::gone;
      }
      log_.notice(fmt::format("Invitationen: {} (besked 101)",
                              reply.tourInvitation ? std::string(rawValue(*reply.tourInvitation)) : "intet"));
      return reply;
    }
    case M::introHelperStepsBack:
      call(launcher.watchHelperDeactivation);
      return empty;
    case M::pendingSetup: {
      SettingsReply reply;
      bool pending = false;
      if (parts_.helper) {
        // The flag is taken even if there is no layout hook; the reply then asks for the setup
        // without giving a panel layout.
        pending = parts_.helper->word().pendingSetup;
        parts_.helper->word().pendingSetup = false;
      }
      reply.showsSetup = pending;
      if (pending && launcher.savedLayout) reply.panelLayout = launcher.savedLayout();
      return reply;
    }
    case M::finishSetup:
      call(launcher.setupDidFinish);
      // Clears a request for the setup that no one has collected yet, so that finishing it does
      // not bring it up again.
      if (parts_.helper) parts_.helper->word().pendingSetup = false;
      log_.notice("Opsætningen er gjort (besked 107)");
      return empty;
    case M::setupAccessStatus:
      return setupAccessStatus();

    // Window management.
    case M::windowManagementStatus:
      return windowManagementReply();
    case M::setWindowManagementEnabled: {
      bool on = request.isEnabled.value_or(false);
      // Stored before the reply is built, because the catch-up in windowManagementReply reads this
      // value: a manager that is switched on, permitted and not yet running is started there. A
      // request without the value stores off.
      d.set(windowManagementEnabledKey, platform::PlistValue(on));
      if (windows.setManagerEnabled) windows.setManagerEnabled(on);
      return windowManagementReply();
    }
    case M::windowManagementFeatures:
      return windowFeaturesReply();
    case M::setWindowManagementFeatures:
      if (request.features) {
        request.features->save(d);
        // The manager is told only after the new set is stored, and not at all when the request
        // carried none.
        call(windows.managerFeaturesChanged);
      }
      return windowFeaturesReply();
    case M::setWindowKeys:
      // A set the keys refuse is not stored; the reply shows what is.
      if (request.windowKeys && WindowKeys::save(d, *request.windowKeys)) call(windows.managerKeysChanged);
      return windowFeaturesReply();
    case M::suspendWindowKeys:
      call(windows.suspendKeys);
      return empty;
    case M::resumeWindowKeys:
      call(windows.resumeKeys);
      return empty;

    // App, web and file search, folder browsing.
    case M::appSearchStatus:
      return appSearchReply();
    case M::setAppSearchEnabled:
      AppSearch::setEnabled(request.isEnabled.value_or(false), d);
      // Stored first, rescanned second: the catalog is to be collected under the new setting. The
      // same order holds for the other settings that force a rescan.
      rescan(true);
      return appSearchReply();
    case M::setAppSearchPreferences:
      if (request.appPreferences) {
        AppPreferences::save(*request.appPreferences, d);
        rescan(true);
      }
      return appSearchReply();
    case M::webSearchStatus:
      return webSearchReply();
    case M::setWebSearchEnabled:
      WebSearch::setEnabled(d, request.isEnabled.value_or(false));
      call(launcher.reloadWebSearchSettings);
      return webSearchReply();
    case M::setWebSearchSettings:
      if (request.webSearch) {
        request.webSearch->save(d);
        call(launcher.reloadWebSearchSettings);
      }
      return webSearchReply();
    case M::fileSearchStatus:
      return fileSearchReply();
    case M::setFileSearchEnabled:
      FileSearch::setEnabled(request.isEnabled.value_or(false), d);
      // In a test run the setting is stored and reported as usual, but the file index is not told.
      if (!parts_.isRunningTests) call(services.fileIndexSettingsDidChange);
      return fileSearchReply();
    case M::setFileSearchRules:
      if (request.fileSearchRules) {
        FileSearch::setRules(request.fileSearchRules->rules, d);
        if (!parts_.isRunningTests) call(services.fileIndexSettingsDidChange);
      }
      return fileSearchReply();
    case M::setFileSearchPrefixEnabled:
      FileSearch::setPrefixEnabled(request.isEnabled.value_or(false), d);
      // Prefix, list and folder browsing changes ask the index to reconsider, whereas the switch
      // and the rules tell it that its settings have changed.
      if (!parts_.isRunningTests) call(services.fileIndexReconsider);
      return fileSearchReply();
    case M::setFileSearchInList:
      // Here a missing value counts as on, unlike the file search switch and the prefix switch,
      // where it counts as off.
      FileSearch::setShowsFilesInList(request.isEnabled.value_or(true), d);
      if (!parts_.isRunningTests) call(services.fileIndexReconsider);
      return fileSearchReply();
    case M::setFileSearchPrefix:
      // Whether the prefix was accepted is not checked here; the reply reads back the one that
      // stands.
      if (request.fileSearchPrefix) (void)FileSearch::setPrefix(*request.fileSearchPrefix, d);
      return fileSearchReply();
    case M::folderBrowsingStatus:
      return folderBrowsingReply();
    case M::setFolderBrowsingEnabled:
      if (request.isEnabled) FolderBrowsing::setEnabled(*request.isEnabled, d);
      return folderBrowsingReply();
    case M::setFolderBrowsingSettings:
      if (request.folderBrowsing) {
        request.folderBrowsing->save(d);
        if (!parts_.isRunningTests) call(services.fileIndexReconsider);
      }
      return folderBrowsingReply();

    // Keep-awake and focus timer.
    case M::caffeineStatus:
      return caffeineReply();
    case M::setCaffeineEnabled:
      Caffeine::setEnabled(d, request.isEnabled.value_or(false));
      keepAwakeUpdate();
      return caffeineReply();
    case M::setCaffeineSettings:
      if (request.caffeine) {
        Caffeine::setPresets(d, request.caffeine->presets);
        keepAwakeUpdate();
      }
      return caffeineReply();
    case M::setCaffeineMenuBar:
      // A missing value counts as on, while for the keep-awake switch itself it counts as off.
      Caffeine::setShowsMenuBarItem(d, request.isEnabled.value_or(true));
      keepAwakeUpdate();
      return caffeineReply();
    case M::focusTimerStatus:
      return focusTimerReply();
    case M::setFocusTimerEnabled:
      FocusTimer::setEnabled(d, request.isEnabled.value_or(false));
      call(launcher.reloadFocusSettings);
      return focusTimerReply();
    case M::setFocusTimerPresets:
      if (request.focusTimer) {
        FocusTimer::setPresets(d, request.focusTimer->presets);
        call(launcher.reloadFocusSettings);
      }
      return focusTimerReply();
    case M::setFocusTimerMenuBar:
      FocusTimer::setShowsMenuBarItem(d, request.isEnabled.value_or(true));
      call(launcher.reloadFocusSettings);
      return focusTimerReply();
    case M::setFocusTimerSound:
      FocusTimer::setPlaysSound(d, request.isEnabled.value_or(true));
      call(launcher.reloadFocusSettings);
      return focusTimerReply();
    case M::setFocusTimerNotification:
      // The focus timer's setters differ when the value is missing: the menu bar item and the
      // sound are then switched on, the notification and the timer itself off.
      FocusTimer::setPostsNotification(d, request.isEnabled.value_or(false));
      call(launcher.reloadFocusSettings);
      return focusTimerReply();
    case M::clearFocusHistory:
      // The launcher does the clearing, not the defaults directly. The reply counts the history
      // afresh afterwards, so a count of 12 becomes 0 once the hook has emptied it.
      call(launcher.clearFocusHistory);
      return focusTimerReply();
    case M::focusHistoryList: {
      SettingsReply reply;
      reply.focusHistory = FocusHistory{FocusTimer::history(d)};
      return reply;
    }

    // Snippets, clipboard history, menu search, instant send, window switcher.
    case M::snippetsStatus:
      return snippetsReply();
    case M::setSnippetsEnabled:
      Snippets::setEnabled(request.isEnabled.value_or(false), d);
      call(launcher.reloadSnippets);
      return snippetsReply();
    case M::setSnippetExpansion:
      Snippets::setExpansionEnabled(request.isEnabled.value_or(false), d);
      call(launcher.reloadSnippets);
      return snippetsReply();
    case M::setSnippets: {
      std::optional<std::vector<Snippet>> list;
      if (request.snippets) list = request.snippets->snippets;
      // Prefix and list are each optional and are saved together. The launcher reloads its
      // snippets only if something actually changed, so sending the same set twice causes one
      // reload at most.
      if (SnippetSettings::saveIfChanged(request.snippetPrefix, list, d)) call(launcher.reloadSnippets);
      return snippetsReply();
    }
    case M::clipboardHistoryStatus:
      return clipboardHistoryReply();
    case M::setClipboardHistoryEnabled:
      ClipboardHistory::setEnabled(d, request.isEnabled.value_or(false));
      // The switch is stored in any case, but the clipboard service, the launcher and the chord
      // are left alone unless a launcher is connected.
      if (launcher.rescanCatalog) {
        call(services.clipboardApplySettings);
        call(launcher.reloadClipboardDoor);
        // The switch is read back from the defaults, so the chord follows what is stored: wanted
        // while the history is on, given up when it is off.
        if (shortcuts) shortcuts->setWanted(ClipboardHistory::isEnabled(d), ShortcutOwner::clipboardHistory);
      }
      return clipboardHistoryReply();
    case M::setClipboardHistorySettings:
      // A request without settings, or with the ones already stored, causes no reload.
      if (ClipboardHistorySettings::saveIfChanged(request.clipboardHistory, d)) call(launcher.reloadClipboardSettings);
      return clipboardHistoryReply();
    case M::clearClipboardHistory:
      if (launcher.rescanCatalog) clearClipboardLater();
      return clipboardHistoryReply();
    case M::applyClipboardHistoryShortcut:
      featureShortcut(request, ShortcutOwner::clipboardHistory);
      return clipboardHistoryReply();
    case M::menuSearchStatus:
      return menuSearchReply();
    case M::setMenuSearchEnabled:
      MenuSearch::setEnabled(request.isEnabled.value_or(false), d);
      if (launcher.rescanCatalog) {
        call(launcher.reloadMenuDoor);
        // As with the clipboard history, the chord is wanted only while the feature is on, so a
        // switched-off menu search does not hold on to it.
        if (shortcuts) shortcuts->setWanted(MenuSearch::isEnabled(d), ShortcutOwner::menuSearch);
      }
      return menuSearchReply();
    case M::applyMenuSearchShortcut:
      featureShortcut(request, ShortcutOwner::menuSearch);
      return menuSearchReply();
    case M::instantSendStatus:
      return instantSendReply();
    case M::setInstantSendEnabled:
      InstantSend::setEnabled(request.isEnabled.value_or(false), d);
      // Instant send has no trigger in this program: its chord stays unclaimed whatever the switch.
      if (shortcuts) shortcuts->setWanted(false, ShortcutOwner::instantSend);
      return instantSendReply();
    case M::applyInstantSendShortcut:
      featureShortcut(request, ShortcutOwner::instantSend);
      return instantSendReply();
    case M::setInstantSendCopyFallback:
      InstantSend::setCopyFallback(request.isEnabled.value_or(false), d);
      return instantSendReply();
    case M::windowSwitcherStatus:
      return windowSwitcherReply();
    case M::setWindowSwitcherEnabled:
      WindowSwitcher::setEnabled(request.isEnabled.value_or(false), d);
      // Called after the switch is stored, so the hook can read the new value. The reply then runs
      // the switcher's catch-up once more.
      call(windows.applyWindowSwitcherSetting);
      return windowSwitcherReply();
    case M::applyWindowSwitcherShortcut:
      featureShortcut(request, ShortcutOwner::windowSwitcher);
      return windowSwitcherReply();

    // Search sources, night light, screenshots.
    case M::systemSettingsStatus:
      return enabledReply(SystemSettings::isEnabled(d));
    case M::setSystemSettingsEnabled:
      // From here on a missing value leaves the switch untouched, unlike the feature switches
      // further up that take it as off. Without it there is also no rescan or reload.
      if (request.isEnabled) {
        SystemSettings::setEnabled(*request.isEnabled, d);
        rescan(true);
      }
      return enabledReply(SystemSettings::isEnabled(d));
    case M::calculatorStatus:
      return calculatorReply();
    case M::setCalculatorEnabled:
      if (request.isEnabled) {
        Calculator::setEnabled(d, *request.isEnabled);
        call(launcher.reloadCalculatorSettings);
      }
      return calculatorReply();
    case M::setCalculatorSettings:
      if (request.calculator) {
        request.calculator->save(d);
        call(launcher.reloadCalculatorSettings);
      }
      return calculatorReply();
    case M::bookmarksStatus:
      // An unforced rescan, asked for before the reply is built, since opening the page has
      // changed no setting.
      rescan(false);
      return bookmarksReply();
    case M::setBookmarksEnabled:
      if (request.isEnabled) {
        Bookmarks::setEnabled(*request.isEnabled, d);
        rescan(true);
      }
      return bookmarksReply();
    case M::setBookmarkBrowserEnabled:
      // Both the browser and the value are needed; with either missing nothing is stored and the
      // reply shows the browsers as they were.
      if (request.bookmarkBrowser && request.isEnabled) {
        Bookmarks::setBrowserEnabled(*request.bookmarkBrowser, *request.isEnabled, d);
        rescan(true);
      }
      return bookmarksReply();
    case M::setBookmarksInList:
      if (request.isEnabled) {
        Bookmarks::setInList(*request.isEnabled, d);
        rescan(true);
      }
      return bookmarksReply();
    case M::setBookmarksKeyword:
      // Only a keyword that setKeyword accepts leads to a rescan. After a refusal the reply
      // carries the old keyword.
      if (request.bookmarksKeyword && Bookmarks::setKeyword(*request.bookmarksKeyword, d)) rescan(true);
      return bookmarksReply();
    case M::emojiStatus:
      return emojiReply();
    case M::setEmojiEnabled:
      if (request.isEnabled) {
        Emoji::setEnabled(*request.isEnabled, d);
        call(launcher.reloadEmojiSettings);
      }
      return emojiReply();
    case M::setEmojiPrefix:
      if (request.emojiPrefix) {
        (void)Emoji::setPrefix(*request.emojiPrefix, d);
        // Reached for a refused prefix too, since the result of setPrefix is not looked at; the
        // reply shows which prefix is in force.
        call(launcher.reloadEmojiSettings);
      }
      return emojiReply();
    case M::nightLightStatus:
      return nightLightReply();
    case M::setNightLightEnabled:
      if (request.isEnabled) {
        NightLight::setEnabled(*request.isEnabled, d);
        // The launcher reloads after the value is stored, both for the switch and for the settings
        // below.
        call(launcher.reloadNightLight);
      }
      return nightLightReply();
    case M::setNightLight:
      if (request.nightLight) {
        request.nightLight->save(d);
        call(launcher.reloadNightLight);
      }
      return nightLightReply();
    case M::appleShortcutsStatus:
      return enabledReply(AppleShortcuts::isEnabled(d));
    case M::setAppleShortcutsEnabled:
      if (request.isEnabled) {
        AppleShortcuts::setEnabled(*request.isEnabled, d);
        // The user's shortcuts are collected with the catalog, so the switch takes effect through
        // a forced rescan.
        rescan(true);
      }
      return enabledReply(AppleShortcuts::isEnabled(d));
    case M::screenshotsStatus:
      return screenshotsReply();
    case M::setScreenshotsEnabled:
      if (request.isEnabled) {
        Screenshots::setEnabled(*request.isEnabled, d);
        // Skipped in a test run, where only the stored value and the reply change; the destination
        // setter below keeps to the same rule.
        if (!parts_.isRunningTests) call(services.screenshotRefresh);
      }
      return screenshotsReply();
    case M::setScreenshotsSettings:
      if (request.screenshots) {
        Screenshots::setDestination(request.screenshots->destination, d);
        if (!parts_.isRunningTests) call(services.screenshotRefresh);
      }
      return screenshotsReply();
  }
  // Reached only by a message value that none of the cases above names.
  return empty;
}

}  // namespace kivo
