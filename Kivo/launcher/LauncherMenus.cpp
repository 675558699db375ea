// The menu palette of the frontmost app and the focus history: two modes whose rows come from
// elsewhere than the launcher's search, shown at once and filtered as the person types.

#include <chrono>

#include "Kivo/launcher/LauncherController.h"
#include "Kivo/services/MenuSearchService.h"
#include "core/models/FocusTimer.h"
#include "core/sources/MenuSearch.h"
#include "platform/foundation/Log.h"
#include "platform/system/AppAccessibility.h"
#include "platform/system/SystemPlatform.h"

namespace kivo {

namespace {

const platform::Logger& launcherLog() {
  static const platform::Logger log("dk.brenvald.kivo", "launcher");
  return log;
}

}  // namespace

void LauncherController::toggleMenus() {
  if (panel_->isVisible() && !isClosing_ && visibleMode() == Mode::menus) {
    close(ClosingStyle::cancel);
    return;
  }
  showMenus();
}

bool LauncherController::isAccessibilityTrusted() const {
  if (env_.isAccessibilityTrusted) return env_.isAccessibilityTrusted();
  return platform::SystemPlatform::get<platform::AppAccessibility>().isProcessTrusted(false);
}

void LauncherController::showMenus() {
  if (!env_.menus || !MenuSearch::isEnabled(defaults())) return;
  auto started = std::chrono::steady_clock::now();
  std::optional<PanelMotion::Pose> start;
  if (isClosing_) {
    start = host_->presentedPose();
    finishClose(false);
  }
  std::optional<platform::Screen> screen = env_.screenWithMouse ? env_.screenWithMouse() : platform::Screen::main();
  // The app to read is taken before the panel comes forward: then it is still in front.
  std::optional<MenuSearch::App> read = loadMenuPalette();
  show(Mode::menus, screen, start);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  launcherLog().info("Panelet fremme med menuerne: " + std::to_string(static_cast<int>(ms)) + " ms");
  content_->caret().restartBlink();
  if (!read) return;
  std::int64_t load = menuLoad_;
  std::weak_ptr<bool> alive = alive_;
  MenuSearch::App app = *read;
  env_.menus->entry(app, [alive, load, app, this](const MenuCache::Entry& entry) {
    if (alive.expired() || load != menuLoad_) return;
    auto [palette, changed] = MenuSearch::updatedPalette(menuPalette_, entry.rows, entry.complete, app);
    menuPalette_ = std::move(palette);
    if (changed && mode_ == Mode::menus) refresh();
  });
}

std::optional<MenuSearch::App> LauncherController::loadMenuPalette() {
  leaveLayers();
  resetClipboardListing();
  historyEntries_.clear();
  bool trusted = isAccessibilityTrusted();
  std::optional<MenuSearch::App> front = env_.menus->frontmostApp();
  std::optional<MenuSearch::Cached> cached;
  if (front) {
    if (auto hit = env_.menus->cache.lookup(front->bundleID, front->pid)) cached = MenuSearch::Cached{hit->rows, hit->complete};
  }
  auto [palette, read] = MenuSearch::palette(trusted, front, cached, ownBundlePath());
  menuPalette_ = std::move(palette);
  emptyField();
  content_->results().setRows(MenuSearch::paletteResults("", *menuPalette_, ownBundlePath()));
  return read;
}

void LauncherController::showFocusHistory() {
  auto started = std::chrono::steady_clock::now();
  std::optional<PanelMotion::Pose> start;
  if (isClosing_) {
    start = host_->presentedPose();
    finishClose(false);
  }
  std::optional<platform::Screen> screen = env_.screenWithMouse ? env_.screenWithMouse() : platform::Screen::main();
  leaveLayers();
  resetClipboardListing();
  // The row builder is given no sessions and no presets, as the launcher keeps none of its own.
  historyEntries_ = FocusTimer::historyRows({}, false, {}, ownBundlePath());
  emptyField();
  content_->results().setRows(PanelResults::rankList("", historyEntries_));
  show(Mode::focusHistory, screen, start);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  launcherLog().info("Panelet fremme med historikken: " + std::to_string(static_cast<int>(ms)) + " ms");
  content_->caret().restartBlink();
}

void LauncherController::refreshMenuRows() {
  const std::string& text = field_->stringValue();
  if (mode_ == Mode::menus) {
    // Without a palette (no app in front, no permission) the list is empty.
    showRows(menuPalette_ ? MenuSearch::paletteResults(text, *menuPalette_, ownBundlePath()) : std::vector<SearchResult>{});
  } else if (mode_ == Mode::focusHistory) {
    showRows(PanelResults::rankList(text, historyEntries_));
  }
}

void LauncherController::endMenuPalette() {
  ++menuLoad_;
  menuPalette_.reset();
}

}  // namespace kivo
