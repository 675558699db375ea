#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"
#include "core/settings/SettingsRequest.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace platform {
class UserDefaults;
class LoginItemService;
}  // namespace platform

namespace qor {
class QorAppearanceController;
}

namespace kivo {

class ShortcutManager;
class SettingsHelper;
class Updater;

// Applies every message of the settings bridge to Kivo's stored settings and running parts and
// builds the reply KivoSettings shows. A change writes the setting first, then lets the running
// part take it over, then answers the page's status as it reads after the change. Every part
// may be absent (before launching has finished, or in a test): what depends on it is skipped and
// the reply fields it would give stay absent, while the stored setting still changes.
// Main thread only, synchronous inside the port's callback.
class BridgeDispatcher final {
 public:
  // What the launcher controller offers the bridge; an empty function is a part the controller
  // does not have (or no controller at all).
  struct Launcher {
    std::function<PanelLayout()> savedLayout;
    // The controller's saved layout becomes `layout` (the dispatcher has stored it).
    std::function<void(const PanelLayout&)> adoptSavedLayout;
    std::function<void()> applySavedLayout;
    std::function<void(const PanelLayout&)> previewLayout;
    std::function<IdleListOrder()> idleOrder;
    std::function<void(IdleListOrder)> setIdleOrder;
    std::function<SettingsReply()> usageReply;
    std::function<void(bool force)> rescanCatalog;
    std::function<void()> reloadWebSearchSettings;
    std::function<void()> reloadCalculatorSettings;
    std::function<void()> reloadEmojiSettings;
    std::function<void()> reloadFocusSettings;
    std::function<void()> reloadSnippets;
    std::function<void()> reloadMenuDoor;
    std::function<void()> reloadClipboardSettings;
    std::function<void()> reloadNightLight;
    std::function<void()> clearFocusHistory;
    // The clipboard-history row follows the stored switch.
    std::function<void()> reloadClipboardDoor;
    std::function<void()> rebuildCaffeineEntries;
    std::function<void()> refreshCaffeineIndicator;
    std::function<std::optional<Setup::Folders>()> setupFoldersStatus;
    std::function<std::optional<bool>()> focusNotificationAuthorized;
    // Intro and tour.
    std::function<IntroOutline(const PanelLayout&)> makeIntroOutline;
    std::function<bool()> introTourIsDue;
    std::function<TourProgress()> tourProgress;
    std::function<TourTargets()> outlineRects;
    std::function<void(SettingsReply&)> invitationReply;
    std::function<void()> tourDidClose;
    std::function<void()> watchHelperDeactivation;
    std::function<void()> holdPanelWhileIntroQuits;
    std::function<void()> setupDidFinish;
    // Shows the panel without counting an opening and plays the card's pop.
    std::function<void()> showIntroPanel;
  };

  // The window manager and the window switcher, while they run in this program.
  struct WindowParts {
    std::function<void(bool)> setManagerEnabled;  // writes the switch and starts or stops the engine
    std::function<bool()> isManagerRunning;
    std::function<void()> startManager;
    std::function<void()> managerFeaturesChanged;
    std::function<void()> managerKeysChanged;
    std::function<void()> suspendKeys;
    std::function<void()> resumeKeys;
    std::function<void()> requestAccessibility;
    // The switcher's tap, when its chord holds modifiers and it has none yet.
    std::function<void()> switcherCatchUp;
    // Whether another program holds the switcher's chord.
    std::function<bool()> isSwitcherShortcutTaken;
    std::function<void()> applyWindowSwitcherSetting;
    // The first time the system is asked, later its settings are opened.
    std::function<void()> screenRecordingStep;
  };

  // The feature services.
  struct Services {
    std::function<void()> fileIndexSettingsDidChange;
    std::function<void()> fileIndexReconsider;
    std::function<void()> caffeineSettingsDidChange;
    std::function<void()> clipboardApplySettings;
    // Removes every clip from the archive's store, opening it when needed.
    std::function<std::expected<void, std::string>()> clearClipboard;
    std::function<void()> snippetCatchUp;
    std::function<void()> screenshotRefresh;
    std::function<bool()> fluxIsRunning;
    std::function<std::vector<BookmarkSource>(const std::set<std::string>& disabled)> bookmarkSources;
  };

  // The system's answers about permissions.
  struct System {
    std::function<bool()> isTrusted;           // Accessibility
    // Whether Kivo may move other apps' windows and type into them; none: as isTrusted says.
    std::function<bool()> controlsOtherApps;
    std::function<bool()> fullDiskAccess;
    std::function<bool()> screenCaptureAccess;  // may take a while: read off the main thread after the first time
    platform::LoginItemService* loginItem = nullptr;
    std::function<void()> terminate;
    std::function<void()> applyMenuBarIcon;
    std::function<void()> activate;
  };

  struct Parts {
    platform::UserDefaults* defaults = nullptr;  // the standard defaults; required
    ShortcutManager* shortcuts = nullptr;
    qor::QorAppearanceController* appearance = nullptr;
    Updater* updater = nullptr;
    SettingsHelper* helper = nullptr;
    Launcher launcher;
    WindowParts windows;
    Services services;
    System system;
    bool isRunningTests = false;
    platform::RunLoop* loop = nullptr;  // later work goes here; the main queue when absent
  };

  explicit BridgeDispatcher(Parts parts);
  BridgeDispatcher(const BridgeDispatcher&) = delete;
  BridgeDispatcher& operator=(const BridgeDispatcher&) = delete;
  ~BridgeDispatcher();

  Parts& parts() { return parts_; }
  // A message that changes settings whose change will not reach the defaults file (the domain
  // could not be read this run, the disk is full) is logged and answered with no data, which
  // the settings program reads as a reply with every field absent: what it asked is not kept.
  SettingsReply handle(SettingsBridge::Message message, const SettingsRequest& request);
  // The messages whose handling writes Kivo's settings.
  static bool storesSettings(SettingsBridge::Message message);

  // The state the setup window's access report keeps between questions.
  const std::optional<bool>& setupAccessibility() const { return setupAccessibility_; }
  const std::optional<bool>& setupScreenRecording() const { return setupScreenRecording_; }
  bool setupFullDiskAccess() const { return setupFullDiskAccess_; }
  bool isReadingScreenRecording() const { return *isReadingScreenRecording_; }

  // Shared reply builders.
  SettingsReply stateReply() const;
  SettingsReply loginReply() const;

 private:
  SettingsReply dispatch(SettingsBridge::Message message, const SettingsRequest& request);
  platform::UserDefaults& defaults() const { return *parts_.defaults; }
  platform::RunLoop& loop() const;
  bool isTrusted() const;
  bool controlsOtherApps() const;
  bool windowManagerEnabled() const;
  void later(std::function<void()> work);

  SettingsReply windowManagementReply();
  SettingsReply windowFeaturesReply() const;
  SettingsReply appSearchReply() const;
  SettingsReply webSearchReply() const;
  SettingsReply fileSearchReply() const;
  SettingsReply caffeineReply() const;
  SettingsReply focusTimerReply() const;
  SettingsReply snippetsReply();
  SettingsReply clipboardHistoryReply() const;
  SettingsReply menuSearchReply() const;
  SettingsReply instantSendReply() const;
  SettingsReply folderBrowsingReply() const;
  SettingsReply windowSwitcherReply();
  SettingsReply enabledReply(bool value) const;
  SettingsReply calculatorReply() const;
  SettingsReply bookmarksReply() const;
  SettingsReply emojiReply() const;
  SettingsReply nightLightReply() const;
  SettingsReply screenshotsReply() const;
  SettingsReply pendingIntro();
  SettingsReply setupAccessStatus();

  void windowManagerCatchUp();
  void switcherCatchUp();
  void snippetCatchUp();
  void keepAwakeUpdate();
  void rescan(bool force);
  void call(const std::function<void()>& f) const {
    if (f) f();
  }
  void featureShortcut(const SettingsRequest& request, ShortcutOwner owner);
  void clearClipboardLater();

  platform::Logger log_;
  Parts parts_;
  std::optional<bool> setupAccessibility_;
  std::optional<bool> setupScreenRecording_;
  bool setupFullDiskAccess_ = false;
  // While settings changes fail to be kept, logged once.
  bool reportedUnkeptChange_ = false;
  // Later work holds these weakly: it does nothing once the dispatcher is gone.
  std::shared_ptr<bool> isReadingScreenRecording_ = std::make_shared<bool>(false);
  std::shared_ptr<BridgeDispatcher*> self_ = std::make_shared<BridgeDispatcher*>(this);
};

}  // namespace kivo
