#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace platform {
class AppAccessibility;
class Displays;
class EventTapCenter;
class Pasteboard;
class Permissions;
class PowerAssertions;
class StatusBar;
class SyntheticInput;
class SystemSounds;
class Workspace;
}  // namespace platform

namespace kivo {

class CaffeineIndicator;
class ClipboardArchive;
class CaffeineService;
class ClipboardHistoryService;
class ClipboardLoan;
class FluxWatch;
class FocusIndicator;
class FocusNotifier;
class FocusSound;
class FocusTimerService;
class MenuSearchService;
class NightLightService;
class ScreenshotService;
class SnippetService;
class SystemClockWatch;
class TerminalLauncher;
class TextInsertion;

// Every feature service that acts on the system, built once at start-up in a fixed order over
// the system platform's areas, each started as the stored settings ask: keep-awake checks its
// hold, night light and screenshots start (not in a test run), the snippet watch and the
// clipboard watcher start when their features are on, menu search follows its switch. The
// status items follow their services. stop() ends what is running before the areas go.
// Main thread only.
class KivoServices final {
 public:
  // The system areas the services act through; none of them is owned here.
  struct Areas {
    platform::UserDefaults* defaults = nullptr;
    platform::Workspace* workspace = nullptr;
    platform::Pasteboard* pasteboard = nullptr;
    platform::SyntheticInput* input = nullptr;
    platform::Permissions* permissions = nullptr;
    platform::AppAccessibility* accessibility = nullptr;
    platform::EventTapCenter* taps = nullptr;
    platform::Displays* displays = nullptr;
    platform::PowerAssertions* assertions = nullptr;
    platform::SystemSounds* sounds = nullptr;
    platform::StatusBar* statusBar = nullptr;
    platform::RunLoop* mainQueue = nullptr;
    platform::Clock* clock = nullptr;
    // Makes the clipboard history's store; none: the usual one under Application Support, with
    // its key in the Keychain.
    std::function<std::unique_ptr<ClipboardArchive>()> makeArchive;
    std::optional<std::string> ownBundlePath;
    std::optional<std::string> notificationBus;  // the session bus for focus notices
    std::string home;
    bool isTestRun = false;
    pid_t ownProcess = 0;
    // Other apps' menu bars come without the platform's system menu first (a desktop's apps).
    bool barsLackSystemMenu = false;

    // The system platform's areas of this process.
    static Areas system(bool isTestRun);
  };

  explicit KivoServices(Areas areas);
  ~KivoServices();
  KivoServices(const KivoServices&) = delete;
  KivoServices& operator=(const KivoServices&) = delete;

  // Starts what the settings switch on. Called once, after construction.
  void start();
  // Ends what runs (keep-awake's hold, a focus run, the keyboard watch, the clipboard watcher)
  // and waits for the clipboard history's last writes. Called once, at termination.
  void stop();
  // The stored settings changed: every service looks again.
  void settingsDidChange();
  // One feature's settings changed.
  void reloadSnippets();
  void reloadFocusSettings();
  void reloadNightLight();
  void reloadScreenshots();
  void refreshCaffeineIndicator();
  void refreshFocusIndicator();

  // Told after a service changed what the launcher's rows show (the status items have followed
  // already), and of a click on the focus status item. The launcher sets them and clears them
  // before it goes.
  struct Listeners {
    std::function<void()> caffeineChanged;
    std::function<void()> nightLightChanged;
    std::function<void()> focusChanged;
    std::function<void()> focusIndicatorClicked;
  };
  Listeners listeners;

  platform::UserDefaults& defaults() { return *areas_.defaults; }
  CaffeineService& caffeine() { return *caffeine_; }
  NightLightService& nightLight() { return *nightLight_; }
  FocusTimerService& focusTimer() { return *focusTimer_; }
  FocusNotifier& focusNotifier() { return *focusNotifier_; }
  SnippetService& snippets() { return *snippets_; }
  ClipboardHistoryService& clipboard() { return *clipboard_; }
  TextInsertion& textInsertion() { return *insertion_; }
  ScreenshotService& screenshots() { return *screenshots_; }
  MenuSearchService& menus() { return *menus_; }
  TerminalLauncher& terminals() { return *terminals_; }

 private:
  Areas areas_;
  bool started_ = false;
  bool stopped_ = false;
  std::unique_ptr<CaffeineService> caffeine_;
  std::unique_ptr<CaffeineIndicator> caffeineIndicator_;
  std::unique_ptr<NightLightService> nightLight_;
  std::unique_ptr<SystemClockWatch> clockWatch_;  // a set clock or a new zone moves the schedule
  std::unique_ptr<FocusIndicator> focusIndicator_;
  std::unique_ptr<FocusSound> focusSound_;
  std::unique_ptr<FocusNotifier> focusNotifier_;
  std::unique_ptr<FocusTimerService> focusTimer_;
  std::unique_ptr<ClipboardLoan> loan_;
  std::unique_ptr<TextInsertion> insertion_;
  std::unique_ptr<SnippetService> snippets_;
  std::unique_ptr<ClipboardHistoryService> clipboard_;
  std::unique_ptr<ScreenshotService> screenshots_;
  std::unique_ptr<MenuSearchService> menus_;
  std::unique_ptr<TerminalLauncher> terminals_;
};

}  // namespace kivo
