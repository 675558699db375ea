#pragma once

#include <memory>
#include <optional>

#include "Kivo/app/BridgeDispatcher.h"
#include "Kivo/app/KivoIndicator.h"
#include "Kivo/services/SettingsHelper.h"
#include "Kivo/services/SettingsHost.h"
#include "Kivo/app/ShortcutManager.h"
#include "Kivo/app/Updater.h"
#include "Kivo/launcher/LauncherTour.h"
#include "Kivo/launcher/SetupFolderProbe.h"
#include "platform/foundation/Log.h"

namespace qor {
class QorAppearanceController;
}

namespace kivo {

class LauncherController;
class FileIndexService;
class KivoServices;
class WindowManager;
class WindowSwitcherService;

// Owns what lives for the whole run: the launcher controller, the shortcut manager and the
// appearance controller. The entry makes it before the run loop starts; launching builds the
// rest in a fixed order; termination finishes what must not be lost.
class AppDelegate final {
 public:
  AppDelegate();
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  void applicationDidFinishLaunching();
  void applicationWillTerminate();
  // A second start of the running program: shows the launcher without counting an opening.
  bool applicationShouldHandleReopen();

  LauncherController* controller() const { return controller_.get(); }
  ShortcutManager* shortcuts() const { return shortcuts_.get(); }
  KivoServices* services() const { return services_.get(); }
  SettingsHost* settingsHost() const { return host_.get(); }
  SettingsHelper* settingsHelper() const { return helper_.get(); }
  BridgeDispatcher* dispatcher() const { return dispatcher_.get(); }
  WindowManager* windowManager() const { return windowManager_.get(); }
  WindowSwitcherService* windowSwitcher() const { return switcher_.get(); }

  // The settings host's handler: the dispatcher's answer while the delegate exists, else the
  // empty reply.
  static SettingsHost::Handler bridgeReply(const std::shared_ptr<AppDelegate*>& delegate);

  static constexpr std::string_view chordTakenMessage = "Genvejen er optaget af en anden app. Kivo kan ikke kaldes frem.";

 private:
  void startSettingsBridge();
  // The status item follows the stored switch; it never shows while running under tests.
  void applyMenuBarIcon();
  // A first start shows the setup window and the intro, whichever are still owed.
  void openPendingFirstRun();
  // The switcher follows its stored switch: off drops its taps and panel; either way the shortcut
  // manager learns whether it wants its chord.
  void applySwitcherSettings();
  void connectWindowParts(BridgeDispatcher::WindowParts& windows);
  // The launcher's feature rows follow the bridge's changes to their features.
  void connectFeatureRows(BridgeDispatcher::Launcher& launcher);

  platform::Logger log_;
  std::unique_ptr<qor::QorAppearanceController> appearance_;
  // Before the controller, so that it outlives the controller's searches.
  std::unique_ptr<FileIndexService> files_;
  // The feature services, which the controller's rows and actions use.
  std::unique_ptr<KivoServices> services_;
  std::unique_ptr<LauncherController> controller_;
  std::unique_ptr<ShortcutManager> shortcuts_;
  std::unique_ptr<Updater> updater_;
  std::unique_ptr<BridgeDispatcher> dispatcher_;
  std::unique_ptr<SettingsHost> host_;
  std::unique_ptr<SettingsHelper> helper_;
  std::unique_ptr<KivoIndicator> indicator_;
  std::unique_ptr<LauncherTour> tour_;
  std::unique_ptr<SetupFolderProbe> setupFolders_;
  std::unique_ptr<WindowManager> windowManager_;
  std::unique_ptr<WindowSwitcherService> switcher_;
  // Handed to callbacks that may outlive the delegate: they do nothing once it is gone.
  std::shared_ptr<AppDelegate*> self_;
};

}  // namespace kivo
