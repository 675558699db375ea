/*
 * Drives the settings bridge's dispatcher with messages and checks three things: the reply, the
 * stored settings and the calls made to the running parts. The fixture builds the dispatcher
 * either with every part, most of them lambdas that record their name, or with little more than
 * stored settings and system answers, as before launch has finished. Sending a message clears the
 * record first, so the calls seen belong to that message; work put off to the main queue shows up
 * only after the loop is drained. Some tests replace the in-memory defaults with a real file whose
 * reads or writes fail on demand.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kivo/app/BridgeDispatcher.h"
#include "Kivo/app/HotKey.h"
#include "Kivo/services/SettingsHelper.h"
#include "Kivo/services/SettingsHost.h"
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
#include "core/sources/AppleShortcuts.h"
#include "core/sources/Bookmarks.h"
#include "core/sources/CalculatorSettings.h"
#include "core/sources/Emoji.h"
#include "core/sources/MenuSearch.h"
#include "core/sources/SystemSettings.h"
#include "core/sources/WebSearch.h"
#include "core/switcher/WindowSwitcher.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/LoginItemService.h"
#include "platform/system/SimulatedHotKeyCenter.h"
#include "platform/system/SystemPlatform.h"

namespace kivo {
namespace {

using M = SettingsBridge::Message;
using Reader = std::function<bool(const platform::UserDefaults&)>;

constexpr Shortcut controlSpace{49, Shortcut::control};

// Every part the dispatcher reaches, with each launcher, window and service operation writing
// its name to `calls`, on in-memory defaults, a manual main queue and a simulated hot-key centre.
class BridgeDispatcherTest : public ::testing::Test {
 protected:
  // The main queue and the simulated platform come first, since the parts built later use them.
  // The hot-key centre is put into the platform before HotKey's shared state is reset, so each
  // test begins with no chord claimed by an earlier one.
  void SetUp() override {
    platform::setMainQueue(&loop);
    platform::SystemPlatform::startSimulated();
    platform::SystemPlatform::install<platform::HotKeyCenter>(std::make_unique<platform::SimulatedHotKeyCenter>());
    HotKey::resetForTesting();
    platform::setLogSink(log);
  }
  void TearDown() override {
    // A read still running in the background would use the dispatcher and the fixture's fields, so
    // it has to land before anything is destroyed.
    settleScreenRecordingRead();
    // The dispatcher holds plain pointers to the helper and the shortcut manager, and the helper
    // was built on the host, so they are taken down users first.
    dispatcher.reset();
    helper.reset();
    host.reset();
    shortcuts.reset();
    platform::setLogSink(nullptr);
    HotKey::resetForTesting();
    platform::SystemPlatform::stop();
    platform::setMainQueue(nullptr);
  }

  // The name is captured by copy, because the callback lives on in the dispatcher after this
  // returns.
  std::function<void()> recorder(std::string name) {
    return [this, name] { calls.push_back(name); };
  }

  // The dispatcher with every part present (the program after launching).
  BridgeDispatcher& full() {
    // Two features get modules with empty triggers, enough for their chords to be stored, compared
    // and claimed without anything happening when one is pressed.
    shortcuts = std::make_unique<ShortcutManager>(ShortcutStore::launcher(*defaults), [] {},
                                                  std::map<ShortcutOwner, ShortcutManager::Module>{
                                                      {ShortcutOwner::menuSearch,
                                                       {ShortcutManager::featureStore(ShortcutOwner::menuSearch, *defaults),
                                                        ShortcutManager::Module::HotKeyTrigger{[] {}}}},
                                                      {ShortcutOwner::instantSend,
                                                       {ShortcutManager::featureStore(ShortcutOwner::instantSend, *defaults),
                                                        ShortcutManager::Module::HotKeyTrigger{[] {}}}}});
    (void)shortcuts->registerMain();
    // The host answers every message with an empty reply. The helper is given a path that does not
    // exist and an empty set of process functions, so no settings program takes part in these
    // tests.
    host = std::make_unique<SettingsHost>([](SettingsBridge::Message, const SettingsRequest&) { return SettingsReply{}; });
    helper = std::make_unique<SettingsHelper>(*host, "/nonexistent", SettingsHelper::Processes{}, &loop);

    // Builds on the early set of parts, so both kinds of dispatcher share the same defaults, loop
    // and system answers. What is added are borrowed pointers; the fixture stays the owner.
    BridgeDispatcher::Parts parts = bare();
    parts.shortcuts = shortcuts.get();
    parts.appearance = &appearance;
    parts.updater = &updater;
    parts.helper = helper.get();
    auto& l = parts.launcher;
    // Callbacks that only answer a question give back a fixture field or a fixed value and leave
    // no name in `calls`.
    l.savedLayout = [this] { return layout; };
    // Stores the layout as well as recording the call, so a later read through savedLayout sees
    // the adopted one.
    l.adoptSavedLayout = [this](const PanelLayout& adopted) {
      calls.push_back("adoptSavedLayout");
      layout = adopted;
    };
    l.applySavedLayout = recorder("applySavedLayout");
    l.previewLayout = [this](const PanelLayout&) { calls.push_back("previewLayout"); };
    l.idleOrder = [this] { return idleOrder; };
    // Changes the order without recording it, so a test sees the effect through idleOrder and not
    // in `calls`.
    l.setIdleOrder = [this](IdleListOrder order) { idleOrder = order; };
    l.usageReply = [] { return SettingsReply{}; };
    // The two names let a test tell a forced rescan from an ordinary one.
    l.rescanCatalog = [this](bool force) { calls.push_back(force ? "rescan(force)" : "rescan"); };
    l.reloadWebSearchSettings = recorder("reloadWebSearchSettings");
    l.reloadCalculatorSettings = recorder("reloadCalculatorSettings");
    l.reloadEmojiSettings = recorder("reloadEmojiSettings");
    l.reloadFocusSettings = recorder("reloadFocusSettings");
    l.reloadSnippets = recorder("reloadSnippets");
    l.reloadMenuDoor = recorder("reloadMenuDoor");
    l.reloadClipboardSettings = recorder("reloadClipboardSettings");
    l.reloadNightLight = recorder("reloadNightLight");
    l.clearFocusHistory = recorder("clearFocusHistory");
    l.reloadClipboardDoor = recorder("reloadClipboardDoor");
    l.rebuildCaffeineEntries = recorder("rebuildCaffeineEntries");
    l.refreshCaffeineIndicator = recorder("refreshCaffeineIndicator");
    l.setupFoldersStatus = [] { return std::optional<Setup::Folders>(); };
    l.makeIntroOutline = [](const PanelLayout&) { return IntroOutline{}; };
    l.introTourIsDue = [] { return true; };
    l.tourProgress = [] { return TourProgress{2, 1, true}; };
    l.outlineRects = [] { return TourTargets{}; };
    // Writes straight into the reply. "stands" differs from the "gone" that is answered when the
    // launcher's parts are missing.
    l.invitationReply = [](SettingsReply& reply) { reply.tourInvitation = TourInvitation::stands; };
    l.tourDidClose = recorder("tourDidClose");
    l.watchHelperDeactivation = recorder("watchHelperDeactivation");
    l.holdPanelWhileIntroQuits = recorder("holdPanelWhileIntroQuits");
    l.setupDidFinish = recorder("setupDidFinish");
    l.showIntroPanel = recorder("showIntroPanel");
    auto& w = parts.windows;
    // Switching the manager on is recorded under the same name as the separate startManager
    // callback, so "startManager" in `calls` does not tell which of the two ran.
    w.setManagerEnabled = [this](bool on) { calls.push_back(on ? "startManager" : "stopManager"); };
    w.isManagerRunning = [this] { return managerRunning; };
    w.startManager = recorder("startManager");
    w.managerFeaturesChanged = recorder("managerFeaturesChanged");
    w.managerKeysChanged = recorder("managerKeysChanged");
    w.suspendKeys = recorder("suspendKeys");
    w.resumeKeys = recorder("resumeKeys");
    w.requestAccessibility = recorder("requestAccessibility");
    w.switcherCatchUp = recorder("switcherCatchUp");
    w.applyWindowSwitcherSetting = recorder("applyWindowSwitcherSetting");
    w.screenRecordingStep = recorder("screenRecordingStep");
    auto& s = parts.services;
    s.fileIndexSettingsDidChange = recorder("fileIndexSettingsDidChange");
    s.fileIndexReconsider = recorder("fileIndexReconsider");
    s.caffeineSettingsDidChange = recorder("caffeineSettingsDidChange");
    s.clipboardApplySettings = recorder("clipboardApplySettings");
    // Fails with a fixed text when clearFails is set; the name is recorded either way, so a test
    // can see that the attempt was made.
    s.clearClipboard = [this]() -> std::expected<void, std::string> {
      calls.push_back("clearClipboard");
      if (clearFails) return std::unexpected("disk I/O error");
      return {};
    };
    s.snippetCatchUp = recorder("snippetCatchUp");
    s.screenshotRefresh = recorder("screenshotRefresh");
    s.fluxIsRunning = [] { return false; };
    s.bookmarkSources = [](const std::set<std::string>&) { return std::vector<BookmarkSource>{}; };
    parts.system.applyMenuBarIcon = recorder("applyMenuBarIcon");
    parts.system.terminate = recorder("terminate");
    // The callbacks capture this fixture, so the dispatcher must not outlive it.
    dispatcher = std::make_unique<BridgeDispatcher>(std::move(parts));
    return *dispatcher;
  }

  // The dispatcher before launching has finished: only the stored settings and the system.
  BridgeDispatcher::Parts bare() {
    BridgeDispatcher::Parts parts;
    parts.defaults = defaults.get();
    parts.loop = &loop;
    // Tells the dispatcher that it runs under tests; the cases further down rely on this to see
    // the file index left alone.
    parts.isRunningTests = true;
    // The three permission callbacks read their field when asked, so a test can change an answer
    // after the dispatcher has been built.
    parts.system.isTrusted = [this] { return trusted; };
    parts.system.fullDiskAccess = [this] { return fullDisk; };
    parts.system.screenCaptureAccess = [this] { return screenCapture.load(); };
    parts.system.loginItem = &login;
    return parts;
  }

  // Waits (in real time: the loop's clock is a manual one) until the background read of the
  // Screen Recording permission has landed, so that nothing of it outlives the test.
  void settleScreenRecordingRead() {
    // The time limit uses the steady clock, because the manual clock does not move by itself and
    // would never reach it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dispatcher && dispatcher->isReadingScreenRecording() && std::chrono::steady_clock::now() < deadline) {
      // Runs the loop in slices of at most a second, so the landing posted by the background read
      // can be handled and the limit above is looked at in between.
      loop.runUntil([&] { return !dispatcher->isReadingScreenRecording(); }, std::chrono::seconds(1));
    }
    ASSERT_FALSE(dispatcher && dispatcher->isReadingScreenRecording());
  }

  // Clears the record before the message, not after, so a test can look at `calls` both right
  // after the reply and again once the loop has been drained.
  SettingsReply send(M message, SettingsRequest request = {}) {
    calls.clear();
    return dispatcher->handle(message, request);
  }

  platform::ManualClock clock;
  // Built from the clock above it, so the order of these two members matters.
  platform::RunLoop loop{clock};
  std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
  // The appearance controller and the updater below are built from these defaults, which must stay
  // declared before them.
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  qor::QorAppearanceController appearance{qor::QorAppearanceStore(*defaults)};
  Updater updater{*defaults, false};
  platform::SimulatedLoginItemService login;
  std::unique_ptr<ShortcutManager> shortcuts;
  std::unique_ptr<SettingsHost> host;
  std::unique_ptr<SettingsHelper> helper;
  std::unique_ptr<BridgeDispatcher> dispatcher;
  std::vector<std::string> calls;
  PanelLayout layout;
  IdleListOrder idleOrder = IdleListOrder::mostUsed;
  bool managerRunning = false;
  bool trusted = false;
  bool fullDisk = false;
  // Atomic because the Screen Recording answer is also read away from the main thread.
  std::atomic<bool> screenCapture = false;
  bool clearFails = false;
};

// Each switch message with the stored switch it writes.
const std::map<M, Reader>& switchReaders() {
  // Most readers use the feature's own function, so the default for a missing value is the real
  // one. Window management and automatic updates are read by their raw key, where missing counts
  // as off.
  static const std::map<M, Reader> readers{
      {M::setWindowManagementEnabled, [](auto& d) { return d.boolean("windowManagementEnabled").value_or(false); }},
      {M::setAppSearchEnabled, [](auto& d) { return AppSearch::isEnabled(d); }},
      {M::setWebSearchEnabled, [](auto& d) { return WebSearch::isEnabled(d); }},
      {M::setFileSearchEnabled, [](auto& d) { return FileSearch::isEnabled(d); }},
      {M::setCaffeineEnabled, [](auto& d) { return Caffeine::isEnabled(d); }},
      {M::setFocusTimerEnabled, [](auto& d) { return FocusTimer::isEnabled(d); }},
      {M::setFocusTimerNotification, [](auto& d) { return FocusTimer::postsNotification(d); }},
      {M::setSnippetsEnabled, [](auto& d) { return Snippets::isEnabled(d); }},
      {M::setSnippetExpansion, [](auto& d) { return Snippets::expansionEnabled(d); }},
      {M::setFileSearchPrefixEnabled, [](auto& d) { return FileSearch::isPrefixEnabled(d); }},
      {M::setClipboardHistoryEnabled, [](auto& d) { return ClipboardHistory::isEnabled(d); }},
      {M::setMenuSearchEnabled, [](auto& d) { return MenuSearch::isEnabled(d); }},
      {M::setInstantSendEnabled, [](auto& d) { return InstantSend::isEnabled(d); }},
      {M::setInstantSendCopyFallback, [](auto& d) { return InstantSend::copyFallback(d); }},
      {M::setWindowSwitcherEnabled, [](auto& d) { return WindowSwitcher::isEnabled(d); }},
      {M::setCaffeineMenuBar, [](auto& d) { return Caffeine::showsMenuBarItem(d); }},
      {M::setFocusTimerMenuBar, [](auto& d) { return FocusTimer::showsMenuBarItem(d); }},
      {M::setFocusTimerSound, [](auto& d) { return FocusTimer::playsSound(d); }},
      {M::setFileSearchInList, [](auto& d) { return FileSearch::showsFilesInList(d); }},
      {M::setFolderBrowsingEnabled, [](auto& d) { return FolderBrowsing::isEnabled(d); }},
      {M::setSystemSettingsEnabled, [](auto& d) { return SystemSettings::isEnabled(d); }},
      {M::setCalculatorEnabled, [](auto& d) { return Calculator::isEnabled(d); }},
      {M::setBookmarksEnabled, [](auto& d) { return Bookmarks::isEnabled(d); }},
      {M::setEmojiEnabled, [](auto& d) { return Emoji::isEnabled(d); }},
      {M::setNightLightEnabled, [](auto& d) { return NightLight::isEnabled(d); }},
      {M::setAppleShortcutsEnabled, [](auto& d) { return AppleShortcuts::isEnabled(d); }},
      {M::setScreenshotsEnabled, [](auto& d) { return Screenshots::isEnabled(d); }},
      {M::setBookmarksInList, [](auto& d) { return Bookmarks::inList(d); }},
      {M::setControlKeyNavigationEnabled, [](auto& d) { return ControlKeyNavigation::isEnabled(d); }},
      {M::setMenuBarIcon, [](auto& d) { return MenuBarIcon::isShown(d); }},
      {M::setAutomaticUpdatesEnabled, [](auto& d) { return d.boolean(Updater::automaticUpdatesKey).value_or(false); }},
  };
  return readers;
}

// Goes through every message the bridge knows instead of a fixed list, so a new switch is covered
// as soon as it has a rule for absent values.
TEST_F(BridgeDispatcherTest, SwitchMessagesStoreTheValueAndReadAnAbsentOneByTheirRule) {
  full();
  for (auto message : SettingsBridge::allMessages()) {
    auto rule = SettingsBridge::absentSwitch(message);
    // Messages without such a rule are not plain switches. The two named here are left out because
    // the table has no reader for them; the login switch, for one, lives in the login item
    // service.
    if (!rule || message == M::setLoginEnabled || message == M::setBookmarkBrowserEnabled) continue;
    auto reader = switchReaders().find(message);
    // A switch message missing from the table stops the test here and is named, so the table
    // cannot silently fall behind.
    ASSERT_NE(reader, switchReaders().end()) << SettingsBridge::name(message);
    auto stored = [&] { return reader->second(*defaults); };
    // Writes on, off and on again, so each value is also reached from its opposite. Ending on is
    // needed for the next step, which starts from a stored true.
    for (bool value : {true, false, true}) {
      SettingsRequest request;
      request.isEnabled = value;
      send(message, request);
      EXPECT_EQ(stored(), value) << SettingsBridge::name(message);
    }
    // Now on; an absent value turns it off, keeps it on, or changes nothing.
    send(message);
    // Starting from on, a missing value gives false under the "off" rule and true under both
    // others. This alone cannot tell "on" from "no change".
    bool expected = *rule == SettingsBridge::AbsentSwitch::off ? false : true;
    EXPECT_EQ(stored(), expected) << SettingsBridge::name(message);
    SettingsRequest off;
    off.isEnabled = false;
    send(message, off);
    send(message);
    // Starting from off separates the two: only the "on" rule gives true now. Taken together,
    // "off" reads false then false, "on" true then true, and "no change" true then false.
    expected = *rule == SettingsBridge::AbsentSwitch::on;
    EXPECT_EQ(stored(), expected) << SettingsBridge::name(message);
  }
}

// Checks which running parts each message reaches, and in what order, since whole vectors are
// compared.
TEST_F(BridgeDispatcherTest, ChangesReachTheRunningPartsInOrder) {
  full();
  auto enabled = [](bool on) {
    SettingsRequest r;
    r.isEnabled = on;
    return r;
  };
  // A keyword with a space in it is refused, so the case using it expects no rescan.
  SettingsRequest spaced;
  spaced.bookmarksKeyword = "b m";
  SettingsRequest keyword;
  keyword.bookmarksKeyword = "bk";
  SettingsRequest sameAsFiles;
  // Emoji and file search may not share a prefix; taking the one file search has now makes a
  // request that is sure to be refused.
  sameAsFiles.emojiPrefix = FileSearch::prefix(*defaults);
  SettingsRequest layoutRequest;
  layoutRequest.panelLayout = PanelLayout{};
  struct Case {
    M message;
    SettingsRequest request;
    std::vector<std::string> calls;
  };
  // The cases run one after another on the same dispatcher and defaults, so a setting changed by
  // one is still in place for the next. An empty list means that the message must reach no part
  // that records its calls.
  const std::vector<Case> cases{
      {M::setCaffeineEnabled, enabled(true),
       {"caffeineSettingsDidChange", "rebuildCaffeineEntries", "refreshCaffeineIndicator"}},
      // No presets: the keep-awake service is not touched.
      {M::setCaffeineSettings, {}, {}},
      {M::setAppSearchEnabled, enabled(true), {"rescan(force)"}},
      {M::setAppSearchPreferences, {}, {}},
      {M::bookmarksStatus, {}, {"rescan"}},
      {M::setBookmarksKeyword, spaced, {}},
      {M::setBookmarksKeyword, keyword, {"rescan(force)"}},
      // A refused prefix still reloads the emoji settings.
      {M::setEmojiPrefix, sameAsFiles, {"reloadEmojiSettings"}},
      {M::setEmojiEnabled, {}, {}},
      // Under tests the file index is left alone.
      {M::setFileSearchEnabled, enabled(true), {}},
      {M::setClipboardHistoryEnabled, enabled(true), {"clipboardApplySettings", "reloadClipboardDoor"}},
      {M::setMenuSearchEnabled, enabled(true), {"reloadMenuDoor"}},
      {M::setFocusTimerSound, {}, {"reloadFocusSettings"}},
      {M::clearFocusHistory, {}, {"clearFocusHistory"}},
      {M::setWindowManagementEnabled, enabled(true), {"startManager"}},
      {M::setWindowSwitcherEnabled, enabled(false), {"applyWindowSwitcherSetting"}},
      {M::suspendWindowKeys, {}, {"suspendKeys"}},
      {M::setMenuBarIcon, enabled(true), {"applyMenuBarIcon"}},
      {M::setMenuBarIcon, {}, {}},
      {M::previewPanelLayout, {}, {}},
      {M::previewPanelLayout, layoutRequest, {"previewLayout"}},
      // Without a layout the preview still ends.
      {M::setPanelLayout, {}, {"applySavedLayout"}},
      {M::setPanelLayout, layoutRequest, {"adoptSavedLayout", "applySavedLayout"}},
      {M::finishTour, {}, {"tourDidClose"}},
      {M::introHelperQuits, {}, {"holdPanelWhileIntroQuits"}},
      {M::introHelperStepsBack, {}, {"watchHelperDeactivation"}},
      {M::finishSetup, {}, {"setupDidFinish"}},
      {M::quit, {}, {"terminate"}},
      {M::setScreenshotsEnabled, enabled(true), {}},
  };
  for (const auto& c : cases) {
    send(c.message, c.request);
    // Compares calls made before the reply came back; the loop is not drained between the cases.
    EXPECT_EQ(calls, c.calls) << SettingsBridge::name(c.message);
  }
  // The valid keyword was stored and the one with a space left no trace.
  EXPECT_EQ(Bookmarks::keyword(*defaults), "bk");
  // The refused prefix was not stored, though its message did reload the emoji settings.
  EXPECT_NE(Emoji::prefix(*defaults), FileSearch::prefix(*defaults));

  // Later work runs on the main queue, after the reply.
  send(M::showIntroPanel);
  EXPECT_TRUE(calls.empty());
  // The call waited in the main queue until now, which is why the list was still empty just after
  // the reply.
  loop.drain();
  EXPECT_EQ(calls, std::vector<std::string>{"showIntroPanel"});
}

// Each reply must carry the fields its own page reads and leave the others absent, as an absent
// field and a false one mean different things.
TEST_F(BridgeDispatcherTest, StatusRepliesCarryTheirPagesFields) {
  full();
  SettingsRequest refused;
  refused.bookmarksKeyword = "has space";
  auto bookmarks = send(M::setBookmarksKeyword, refused);
  // The reply shows what is stored, here still the default keyword, and not the refused one that
  // was sent.
  EXPECT_EQ(bookmarks.bookmarksKeyword, std::string(Bookmarks::defaultKeyword));
  EXPECT_EQ(bookmarks.isEnabled, Bookmarks::isEnabled(*defaults));
  EXPECT_EQ(bookmarks.hasFullDiskAccess, false);

  auto files = send(M::fileSearchStatus);
  // The reply's fields are optionals, so this asks whether they are present, not whether a switch
  // is on.
  EXPECT_TRUE(files.isEnabled && files.fileSearchRules && files.fileSearchPrefixEnabled && files.fileSearchInList &&
              files.fileSearchPrefix);
  // The launcher's chord belongs to the general state and has no place in the file search reply.
  EXPECT_EQ(files.shortcut, std::nullopt);

  auto launcherChord = shortcuts->shortcut(ShortcutOwner::launcher);
  ASSERT_TRUE(launcherChord);
  auto state = send(M::state);
  EXPECT_EQ(state.shortcut, launcherChord);
  // The simulated hot-key centre let the launcher claim its chord, so it is not reported as taken
  // by another program.
  EXPECT_EQ(state.isTaken, false);
  EXPECT_EQ(state.appearance, "system");
  EXPECT_EQ(state.panelLayout, PanelLayout{});
  EXPECT_EQ(state.idleListOrder, IdleListOrder::mostUsed);
  EXPECT_EQ(state.menuBarIcon, MenuBarIcon::isShown(*defaults));
  // Nothing has been stored for automatic updates in the fresh defaults, and the reply must then
  // say off.
  EXPECT_EQ(state.automaticUpdates, false);

  // A chord the shortcut rules refuse (the launcher's own) changes nothing: the page reads what
  // is stored from the status reply.
  auto before = send(M::menuSearchStatus).menuSearchShortcut;
  SettingsRequest chord;
  chord.shortcut = launcherChord;
  auto menus = send(M::applyMenuSearchShortcut, chord);
  EXPECT_EQ(menus.menuSearchShortcut, before);
  // A chord that no other feature here uses, so the same message that was refused above is now
  // accepted and read back.
  Shortcut other{40, Shortcut::control | Shortcut::option};
  chord.shortcut = other;
  EXPECT_EQ(send(M::applyMenuSearchShortcut, chord).menuSearchShortcut, other);

  // Instant send's switch is stored, its chord stays unclaimed.
  SettingsRequest on;
  on.isEnabled = true;
  auto instant = send(M::setInstantSendEnabled, on);
  EXPECT_EQ(instant.instantSendEnabled, true);
  // Only the stored switch has changed; the chord is held by nobody, so the key is left to other
  // programs.
  EXPECT_EQ(shortcuts->heldChord(ShortcutOwner::instantSend), std::nullopt);

  // Appearance names are taken exactly as they are written.
  SettingsRequest capital;
  capital.appearance = "Dark";
  // An unknown name gives the empty reply and leaves the preference at its start value.
  EXPECT_EQ(send(M::setAppearance, capital), SettingsReply{});
  EXPECT_EQ(appearance.preference(), qor::QorAppearancePreference::system);
  SettingsRequest dark;
  dark.appearance = "dark";
  send(M::setAppearance, dark);
  EXPECT_EQ(appearance.preference(), qor::QorAppearancePreference::dark);

  // An item waiting for the user's approval does not count as on; the reply carries the waiting in
  // a field of its own.
  login.setStatus(platform::LoginItemStatus::requiresApproval);
  auto loginReply = send(M::loginStatus);
  EXPECT_EQ(loginReply.isEnabled, false);
  EXPECT_EQ(loginReply.requiresApproval, true);
  // From here on the service refuses changes. The reason does not need to be in the reply but must
  // end up in the log.
  login.setFailure("no autostart folder");
  SettingsRequest off;
  off.isEnabled = false;
  send(M::setLoginEnabled, off);
  EXPECT_EQ(log->messages("loginitem"), std::vector<std::string>{"Kunne ikke slå fra: no autostart folder"});
}

// Before launch has finished there is no launcher, shortcut manager or updater. Messages must get
// by without them: fields that depend on them stay absent, and changes to stored settings still
// work.
TEST_F(BridgeDispatcherTest, WithoutTheLaunchersPartsOnlyTheStoredSettingsChange) {
  dispatcher = std::make_unique<BridgeDispatcher>(bare());
  auto state = send(M::state);
  EXPECT_EQ(state.shortcut, std::nullopt);
  EXPECT_EQ(state.appearance, std::nullopt);
  EXPECT_EQ(state.panelLayout, std::nullopt);
  EXPECT_EQ(state.idleListOrder, std::nullopt);
  EXPECT_EQ(state.automaticUpdates, std::nullopt);
  // The icon setting is read from the defaults, which are there from the start, so it is present
  // where the fields above are not.
  EXPECT_TRUE(state.menuBarIcon.has_value());

  SettingsRequest chord;
  chord.shortcut = controlSpace;
  // A reply with one field set. Comparing whole replies shows that nothing beyond the refusal was
  // sent back, for a chord as well as for no chord at all.
  SettingsReply onlyRefusal;
  onlyRefusal.registered = false;
  EXPECT_EQ(send(M::applyShortcut, chord), onlyRefusal);
  EXPECT_EQ(send(M::applyShortcut), onlyRefusal);

  auto invitation = send(M::tourInvitation);
  // With nobody to ask, the invitation is answered as gone, not left absent, and the log line
  // names the answer and the message number.
  EXPECT_EQ(invitation.tourInvitation, TourInvitation::gone);
  EXPECT_EQ(invitation.panelLayout, std::nullopt);
  EXPECT_EQ(log->messages("app").back(), "Invitationen: gone (besked 101)");
  // This question gets a definite "no", while the two after it get the empty reply.
  EXPECT_EQ(send(M::pendingIntro).showsIntro, false);
  EXPECT_EQ(send(M::pendingSettingsDestination), SettingsReply{});
  EXPECT_EQ(send(M::usageStatistics), SettingsReply{});

  SettingsRequest off;
  off.isEnabled = false;
  // The order belongs to the launcher, so without one there is nothing to change and nothing to
  // report.
  auto idle = send(M::setIdleListOrder);
  EXPECT_EQ(idle, SettingsReply{});
  // The switch is written even though no launcher is there to rescan; the missing callback must
  // not stop the change.
  send(M::setAppSearchEnabled, off);
  EXPECT_FALSE(AppSearch::isEnabled(*defaults));
}

// The defaults file as the system would fail it: unopenable (no read permission) or, while
// `full`, taking no bytes. Everything else is the real system on a temporary folder.
class FailingDefaultsFiles final : public platform::SystemFileManager {
 public:
  // An exact path, so other files in the same folder, and the folder itself, still open.
  std::filesystem::path unopenable;
  // Can be turned on and off while the defaults are in use, which lets one test see a write fail
  // and the next one succeed.
  bool full = false;
  // Fails in the form the system would use, with EACCES and the path, because the dispatcher's log
  // line is expected to carry the readable text of that error.
  platform::FileResult<int> open(const std::filesystem::path& path, int flags, unsigned mode) override {
    if (path == unopenable) return std::unexpected(platform::FileFailure{EACCES, "open", path});
    return SystemFileManager::open(path, flags, mode);
  }
  // Fails every write while `full` is set, whichever file the descriptor belongs to.
  platform::FileResult<std::size_t> write(int descriptor, std::span<const std::uint8_t> bytes) override {
    if (full) return std::unexpected(platform::FileFailure{ENOSPC, "write", {}});
    return SystemFileManager::write(descriptor, bytes);
  }
};

// With the defaults file unreadable, 114 snippet saves were answered as done and none of them
// was ever written.
TEST_F(BridgeDispatcherTest, SettingsChangesThatWillNotBeKeptAreAnsweredAsFailed) {
  // The tests elsewhere in this class use in-memory defaults; this one needs a real file, since it
  // is about what reaches the disk.
  const auto folder = std::filesystem::temp_directory_path() / ("kivo-bridge-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto file = folder / "dk.brenvald.kivo.plist";
  SettingsRequest save;
  save.snippets = SnippetSettings{{Snippet{"Hilsen", "hh", "precious text"}}};
  save.snippetPrefix = ";";
  // Puts a known set of snippets on disk through defaults that live for this statement only, so
  // the objects made later have to read them from the file.
  ASSERT_TRUE(SnippetSettings::saveIfChanged(save.snippetPrefix, save.snippets->snippets,
                                             *platform::makeFileDefaults("dk.brenvald.kivo", folder)));
  // The file's whole contents before the refused changes, to be compared once they have been
  // tried.
  const auto before = platform::makeFileDefaults("dk.brenvald.kivo", folder)->dictionaryRepresentation();
  SettingsRequest on;
  on.isEnabled = true;

  {
    FailingDefaultsFiles files;
    files.unopenable = file;
    // The failing file manager is handed in by reference and must live at least as long as the
    // defaults that use it.
    auto unread = platform::makeFileDefaults("dk.brenvald.kivo", folder, files);
    auto parts = bare();
    // The early set of parts is enough here, with its in-memory defaults swapped for the ones on
    // the failing file.
    parts.defaults = unread.get();
    dispatcher = std::make_unique<BridgeDispatcher>(std::move(parts));
    SettingsRequest other = save;
    // The text must differ from what is on disk, or the change could pass as one that needs no
    // saving.
    other.snippets->snippets[0].text = "typed while the file could not be read";
    // The reply form of a message that could not be done: no data, every field absent.
    EXPECT_EQ(send(M::setSnippets, other), SettingsReply{});
    // A repeated save could find the value already in memory and answer "unchanged" as if it were
    // done; it must still be refused, because the file does not hold it.
    EXPECT_EQ(send(M::setSnippets, other), SettingsReply{}) << "also when the value is in memory already";
    EXPECT_EQ(send(M::setSnippetsEnabled, on), SettingsReply{});
    EXPECT_EQ(send(M::setWebSearchEnabled, on), SettingsReply{});
    SettingsRequest chord;
    chord.shortcut = Shortcut{9, Shortcut::command | Shortcut::option};
    EXPECT_EQ(send(M::applyClipboardHistoryShortcut, chord), SettingsReply{}) << "a shortcut is a setting too";
    // Questions are answered as ever.
    EXPECT_TRUE(send(M::snippetsStatus).snippets.has_value());
    // Picks out the lines about changes that are not kept, as the same log category also holds
    // other messages.
    std::vector<std::string> lines;
    for (const auto& line : log->messages("app")) {
      if (line.starts_with("Ændringen fra indstillingerne gemmes ikke")) lines.push_back(line);
    }
    // Five changes were refused above, yet one line is expected: the log tells when the trouble
    // begins and does not repeat itself for each change.
    ASSERT_EQ(lines.size(), 1u) << "logged once while it lasts";
    EXPECT_NE(lines[0].find("(besked 41)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Permission denied"), std::string::npos) << lines[0];
  }
  // Read again from disk by new defaults, so nothing held in memory can hide a change to the file.
  EXPECT_EQ(platform::makeFileDefaults("dk.brenvald.kivo", folder)->dictionaryRepresentation(), before);

  // A full disk: refused while it lasts, answered as ever once a write succeeds again.
  FailingDefaultsFiles files;
  auto readable = platform::makeFileDefaults("dk.brenvald.kivo", folder, files);
  auto parts = bare();
  parts.defaults = readable.get();
  dispatcher = std::make_unique<BridgeDispatcher>(std::move(parts));
  // The file was read without trouble this time; only writing fails, which has to be found out
  // when the change is saved.
  files.full = true;
  EXPECT_EQ(send(M::setSnippetsEnabled, on), SettingsReply{});
  // Once there is room again the same request must succeed on the same dispatcher, so a failure
  // may not be remembered for good.
  files.full = false;
  auto answered = send(M::setSnippetsEnabled, on);
  EXPECT_EQ(answered.snippetsEnabled, true);
  // The snippets in the reply are those saved at the start, which shows that the refused changes
  // of the first part did not get through.
  EXPECT_EQ(answered.snippets, save.snippets);
  // Asks a new set of defaults, so the switch is known to be in the file and not merely in memory.
  EXPECT_EQ(platform::makeFileDefaults("dk.brenvald.kivo", folder)->boolean("snippetsEnabled"), true);
  // The dispatcher points to these defaults, and they in turn use the local file manager, so they
  // go in this order before the test returns and before the folder is removed.
  dispatcher.reset();
  readable.reset();
  std::filesystem::remove_all(folder);
}

// Messages left for the settings program are handed out once each. A question takes the answer
// with it, so asking again finds nothing.
TEST_F(BridgeDispatcherTest, TheWordLeftForKivoSettingsIsTakenOnce) {
  full();
  auto& word = helper->word();
  // Intro and tour are both waiting, which sets up the case where one question has two possible
  // answers.
  word.pendingIntro = true;
  word.pendingTour = true;
  word.pendingSetup = true;
  word.pendingDestination = SettingsDestination::emoji;

  // The intro goes first and the tour is only announced, along with the layout and outline the
  // intro needs to draw itself.
  auto intro = send(M::pendingIntro);
  EXPECT_EQ(intro.showsIntro, true);
  EXPECT_EQ(intro.invitesTour, true);
  EXPECT_EQ(intro.panelLayout, layout);
  EXPECT_TRUE(intro.introOutline.has_value());
  EXPECT_TRUE(word.isShowingIntro);
  EXPECT_TRUE(word.pendingTour);  // left for the next question
  // The second question gets the tour and its progress, and the third finds neither.
  auto tour = send(M::pendingIntro);
  EXPECT_EQ(tour.showsIntro, false);
  EXPECT_EQ(tour.showsTour, true);
  EXPECT_EQ(tour.tourProgress, (TourProgress{2, 1, true}));
  EXPECT_EQ(send(M::pendingIntro).showsTour, std::nullopt);

  // A question about setup always gets a yes or a no, while a destination already taken is simply
  // absent.
  EXPECT_EQ(send(M::pendingSetup).showsSetup, true);
  EXPECT_EQ(send(M::pendingSetup).showsSetup, false);
  EXPECT_EQ(send(M::pendingSettingsDestination).destination, SettingsDestination::emoji);
  EXPECT_EQ(send(M::pendingSettingsDestination).destination, std::nullopt);

  send(M::finishIntro);
  // Closing the intro is stored, so that it counts as seen from now on.
  EXPECT_EQ(defaults->boolean(Intro::seenKey), true);
  EXPECT_EQ(log->messages("app").back(), "Introen er lukket (besked 97)");
}

// Covers the order of the permission reads: the first report waits for its own answer, and later
// reports use what a background read has brought in.
TEST_F(BridgeDispatcherTest, TheSetupAccessReportReadsScreenRecordingOnceAndThenInTheBackground) {
  full();
  screenCapture = false;
  // There is no earlier value to show yet, so this one is read on the spot.
  auto first = send(M::setupAccessStatus);
  EXPECT_EQ(first.hasScreenRecording, false);
  EXPECT_EQ(first.hasAccessibility, false);
  EXPECT_EQ(first.hasFullDiskAccess, false);

  screenCapture = true;
  // The background read started by the first answer may have seen either value; the next
  // read after it lands sees the grant.
  settleScreenRecordingRead();
  // Starts another read, this time surely after the grant. Its result can be seen in the next
  // report, which is why the wait comes between the two.
  send(M::setupAccessStatus);
  settleScreenRecordingRead();
  EXPECT_EQ(send(M::setupAccessStatus).hasScreenRecording, true);

  // Full Disk Access granted rescans once; Accessibility is logged when it changes.
  trusted = true;
  // Both grants come at the same time, but only the one for the disk calls for a rescan, as it
  // opens files that could not be read before.
  fullDisk = true;
  send(M::setupAccessStatus);
  // The record holds this message alone, so one rescan here and none after the next report shows
  // that the change sets it off and not the state.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "rescan"), 1);
  send(M::setupAccessStatus);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "rescan"), 0);
  auto lines = log->messages("app");
  // Five reports were sent, three before the grant and two after it. One "nej" and one "ja" show
  // that a line is written when the answer changes and not for each report.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Accessibility i svaret på 108: nej"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Accessibility i svaret på 108: ja"), 1);
}

// The reply must not wait for the erasing, so the work is put off to the main queue, and an error
// can then only be told in the log.
TEST_F(BridgeDispatcherTest, ClearingTheClipboardAnswersAtOnceAndLogsAFailureToErase) {
  full();
  clearFails = true;
  auto reply = send(M::clearClipboardHistory);
  EXPECT_TRUE(reply.clipboardHistory.has_value());
  // Nothing has been erased when the reply comes back; the drain below runs the work.
  EXPECT_TRUE(calls.empty());
  loop.drain();
  EXPECT_EQ(calls, std::vector<std::string>{"clearClipboard"});
  // The reason given by the failing callback must be in the line unchanged.
  EXPECT_EQ(log->messages("clipboard"),
            std::vector<std::string>{"Udklipsholderens historik kunne ikke slettes: disk I/O error"});
}

}  // namespace
}  // namespace kivo
