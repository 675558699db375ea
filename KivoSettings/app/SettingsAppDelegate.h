#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/app/SettingsWindow.h"
#include "KivoSettings/client/SettingsChannel.h"
#include "KivoSettings/intro/TourController.h"
#include "core/models/IntroOutline.h"
#include "core/settings/Setup.h"
#include "QorApp/QorAppearanceController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/AccessibilityBus.h"
#include "platform/ipc/Doorbell.h"
#include "platform/system/Workspace.h"

namespace kivo {

class IntroAura;
class IntroController;
class TourController;

// The settings program's application delegate: asks Kivo for its state and ends when Kivo does
// not answer, decides what to show (first-run setup, the intro, the tour or the settings
// window, in that order), owns what it shows, forwards the appearance to Kivo, and ends when
// Kivo stops running or nothing is left on screen. Main thread only.
class SettingsAppDelegate final {
 public:
  static constexpr std::chrono::seconds launcherCheckInterval{2};
  static constexpr const char* tourArgument = "-KivoShowsTour";

  struct Options {
    std::shared_ptr<SettingsChannel> client;
    // The settings program's own defaults (its copy of "appearance").
    platform::UserDefaults* defaults = nullptr;
    std::vector<std::string> arguments;
    // Kivo's bundle: three levels above the settings program's own.
    std::filesystem::path launcherURL;
    // Whether Kivo, installed at that bundle, runs; the default looks at the running processes.
    std::function<bool(const std::filesystem::path&)> isLauncherRunning;
    // Ends the application (the run loop's stop in the program).
    std::function<void()> terminate;
    // The first-run setup, the intro and the tour, handed Kivo's reply; each answers whether it
    // showed something. Without one, the program's own (setup window, intro; no tour yet).
    std::function<bool(const SettingsReply&)> showSetup;
    std::function<bool(const SettingsReply&)> startIntro;
    std::function<bool(const std::optional<SettingsReply>&)> startTour;
    // The background variant of the channel, for the setup window's permission checks.
    std::function<void(SettingsBridge::Message, std::function<void(std::optional<SettingsReply>)>)> probe;
    // Opens Kivo's bundle again (the setup watch's relaunch); false when that failed.
    std::function<bool(const std::filesystem::path&)> openLauncher;
    // Routes even under the test runner (the program's own tests of routing).
    bool routesUnderTests = false;
  };

  explicit SettingsAppDelegate(Options options);
  ~SettingsAppDelegate();

  void applicationWillFinishLaunching();
  void applicationDidFinishLaunching() { routeLaunch(); }
  void applicationWillTerminate();

  void routeLaunch();
  bool showSetupWindow(const SettingsReply& reply);
  bool startIntro(const SettingsReply& reply);
  bool startTour(const std::optional<SettingsReply>& reply);
  void showSettingsForTour();
  void listenForDoorbell();
  void doorbellRang();
  void applyTourInvitation(const std::optional<SettingsReply>& reply);
  void endInvitation();
  void handForegroundBack();
  // The app behind the settings program: the owner of the frontmost ordinary window that is
  // neither ours nor Kivo's, when it is an app a person switches to.
  static platform::RunningApplicationRef foregroundHandoffTarget();
  // The glow around the launcher's tour row, from the intro's drop on.
  void showIntroAura();
  TourController* tour() const { return tour_.get(); }
  IntroController* intro() const { return intro_.get(); }
  IntroAura* aura() const { return aura_.get(); }
  void watchLauncherDuringSetup();
  void showSettingsWindow();
  void quitIfLauncherGone();
  void sendAppearance();

  bool tourLaunchRequested() const { return tourLaunchRequested_; }
  const std::string& shortcutText() const { return shortcutText_; }
  SettingsWindow* window() const { return window_.get(); }
  const std::shared_ptr<qor::QorAppearanceController>& appearance() const { return appearance_; }
  bool hasLauncherTimer() const { return launcherTimer_ != 0; }
  bool terminated() const { return terminated_; }

  // Kivo's bundle for a settings executable at `executable`.
  static std::filesystem::path launcherURLFor(const std::filesystem::path& executable);
  // Whether this program's own Kivo runs the executable of Kivo's bundle at `launcher` (links
  // resolved): this program's parent, or a Kivo of this user started for this session.
  static bool launcherRuns(const std::filesystem::path& launcher);

 private:
  void terminate();
  void windowClosed();
  void setupClosed();
  void introFinished();
  void quitIfIdle();

  Options options_;
  platform::Logger log_;
  bool tourLaunchRequested_ = false;
  std::string shortcutText_ = "your shortcut";
  std::shared_ptr<qor::QorAppearanceController> appearance_;
  std::optional<platform::UserDefaults::ObserverToken> appearanceObserver_;
  std::unique_ptr<SettingsWindow> window_;
  platform::RunLoop::TimerId launcherTimer_ = 0;
  platform::RunLoop::TimerId setupLauncherTimer_ = 0;
  Setup::LauncherWatch setupLauncherWatch_;
  std::shared_ptr<platform::Window> setupWindow_;
  std::shared_ptr<IntroController> intro_;
  std::shared_ptr<TourController> tour_;
  std::shared_ptr<IntroAura> aura_;
  std::optional<IntroOutline> introOutline_;
  bool sendsFinishTour_ = false;
  bool animates_ = true;
  std::unique_ptr<platform::Doorbell> doorbell_;
  void tourFinished();
  void installTourHooks();
  std::shared_ptr<TourController> makeTour(TourController::Mode mode, const TourTargets& targets,
                                           std::optional<TourProgress> progress);
  void fadeOutAura(bool animated, std::function<void()> completion);
  void startLauncherTimer();
  bool terminated_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The session's accessibility bus, watched while the settings window is open so that its
  // Accessibility row follows a change made anywhere (last, so that it stops first).
  std::unique_ptr<platform::AccessibilityBus> accessibilityBus_;
};

}  // namespace kivo
