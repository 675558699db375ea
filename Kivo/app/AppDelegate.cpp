#include "Kivo/app/AppDelegate.h"

#include "Kivo/app/AppEnvironment.h"
#include "Kivo/services/FileIndexService.h"
#include "QorApp/QorAppearanceController.h"
#include "core/settings/Setup.h"
#include "platform/foundation/UserDefaults.h"
#include "shared/LogSubsystem.h"

#include "Kivo/launcher/LauncherController.h"

namespace kivo {

namespace {

// Calls into the controller only while the delegate and its controller still exist.
template <typename Call>
std::function<void()> onController(const std::shared_ptr<AppDelegate*>& self, Call call) {
  std::weak_ptr<AppDelegate*> weak = self;
  return [weak, call] {
    auto held = weak.lock();
    if (!held || *held == nullptr) return;
    if (auto* controller = (*held)->controller()) call(*controller);
  };
}

}  // namespace

AppDelegate::AppDelegate() : log_(logSubsystem(), "app"), self_(std::make_shared<AppDelegate*>(this)) {}

AppDelegate::~AppDelegate() {
  *self_ = nullptr;
  shortcuts_.reset();
  controller_.reset();
  files_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
  auto& defaults = platform::standardDefaults();
  appearance_ = std::make_unique<qor::QorAppearanceController>(qor::QorAppearanceStore(defaults));
  appearance_->applyStored();

  if (!isRunningTests()) (void)Setup::adoptExistingUser(defaults);

  files_ = std::make_unique<FileIndexService>(defaults, FileIndexService::indexFileURL(logSubsystem()));
  files_->loadOrBuild("start");
  controller_ = std::make_unique<LauncherController>(makeLauncherEnvironment(files_.get()));
  controller_->start();

  std::map<ShortcutOwner, ShortcutManager::Module> modules;
  modules.emplace(ShortcutOwner::clipboardHistory,
                  ShortcutManager::Module{ShortcutManager::featureStore(ShortcutOwner::clipboardHistory, defaults),
                                          ShortcutManager::Module::HotKeyTrigger{onController(
                                              self_, [](auto& c) {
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
  // The window switcher catches its chord itself; until it runs here, it is told and ignores it.
  modules.emplace(ShortcutOwner::windowSwitcher,
                  ShortcutManager::Module{ShortcutManager::featureStore(ShortcutOwner::windowSwitcher, defaults),
                                          ShortcutManager::Module::CaptureTrigger{[](std::optional<Shortcut>) {}}});
  shortcuts_ = std::make_unique<ShortcutManager>(
      ShortcutStore::launcher(defaults), onController(self_, [](LauncherController& c) { c.toggleLauncher(); }),
      std::move(modules));

  shortcuts_->setWanted(defaults.boolean("clipboardHistoryEnabled").value_or(false),
                        ShortcutOwner::clipboardHistory);
  shortcuts_->setWanted(defaults.boolean("menuSearchEnabled").value_or(false), ShortcutOwner::menuSearch);
  shortcuts_->setWanted(false, ShortcutOwner::instantSend);

  if (!shortcuts_->registerMain()) log_.error(chordTakenMessage);
}

void AppDelegate::applicationWillTerminate() {
  // Saves started before the end are finished, so that quitting loses no launch or habit.
  if (controller_) controller_->finishSaves();
  if (shortcuts_) shortcuts_->unregisterAll();
}

bool AppDelegate::applicationShouldHandleReopen() {
  if (controller_) controller_->showLauncher(false);
  return false;
}

}  // namespace kivo
