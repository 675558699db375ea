#pragma once

#include <memory>
#include <optional>

#include "Kivo/app/ShortcutManager.h"
#include "platform/foundation/Log.h"

namespace qor {
class QorAppearanceController;
}

namespace kivo {

class LauncherController;
class FileIndexService;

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

  static constexpr std::string_view chordTakenMessage = "Genvejen er optaget af en anden app. Kivo kan ikke kaldes frem.";

 private:
  platform::Logger log_;
  std::unique_ptr<qor::QorAppearanceController> appearance_;
  // Before the controller, so that it outlives the controller's searches.
  std::unique_ptr<FileIndexService> files_;
  std::unique_ptr<LauncherController> controller_;
  std::unique_ptr<ShortcutManager> shortcuts_;
  // Handed to callbacks that may outlive the delegate: they do nothing once it is gone.
  std::shared_ptr<AppDelegate*> self_;
};

}  // namespace kivo
