/*
 * Reads another app's menus into rows away from the main thread and presses a chosen command in
 * that app. A call to entry joins a running read or starts one; the read runs on the menu queue
 * and posts its result to the main queue, where it may be cached and the waiting callers are told.
 * A press first makes sure the app is in front, then runs on the press queue. The cache and
 * pending_ are touched on the main thread only, and callbacks that come back there check the
 * shared alive flag before they use the service.
 */
#include "Kivo/services/MenuSearchService.h"

#include <unistd.h>

#include <fmt/format.h>

#include "core/settings/SettingsBridge.h"
#include "core/sources/MenuReader.h"
#include "core/sources/MenuSearch.h"
#include "core/sources/MenuTables.h"

namespace kivo {

namespace {

// The logger is built on first use. Blocks on the menu and press queues call this too, and C++
// guarantees that a local static is initialised once even then.
const platform::Logger& menusLog() {
  static const platform::Logger log(std::string(SettingsBridge::bundleIdentifier), "menus");
  return log;
}

}  // namespace

// The adapter is shared so that queued blocks keep it alive after the service is gone. It holds
// only a reference to the platform's accessibility, which therefore has to outlive those blocks.
MenuSearchService::MenuSearchService(platform::UserDefaults& defaults, platform::Workspace& workspace,
                                     platform::AppAccessibility& accessibility, WaitUntilFrontmost waitUntilFrontmost,
                                     platform::RunLoop& main, pid_t ownProcess, bool barsLackSystemMenu)
    : defaults_(defaults),
      workspace_(workspace),
      accessibility_(std::make_shared<MenuAccessibilityAdapter>(accessibility, barsLackSystemMenu)),
      waitUntilFrontmost_(std::move(waitUntilFrontmost)),
      main_(main),
      ownProcess_(ownProcess) {}

// Clearing the flag makes main-thread blocks still to come return at once, so callers waiting on
// an unfinished read are not called after this.
MenuSearchService::~MenuSearchService() {
  *alive_ = false;
  if (termination_) workspace_.removeObserver(*termination_);
}

void MenuSearchService::settingsDidChange() {
  if (MenuSearch::isEnabled(defaults_)) {
    // Settings may change many times while the feature is on; this keeps it to one observer.
    if (termination_) return;
    termination_ = workspace_.addObserver(platform::WorkspaceNotification::didTerminateApplication,
                                          [this, alive = alive_](const platform::WorkspaceEvent& event) {
                                            if (!*alive || !event.application) return;
                                            if (const auto& bundle = event.application->bundleIdentifier()) {
                                              cache.remove(*bundle);
                                            }
                                          });
    return;
  }
  // Switching off does not stop a read in progress. Its callers still get their rows, but the
  // check in readAndStore keeps them out of the cache.
  cache.removeAll();
  if (termination_) workspace_.removeObserver(*termination_);
  termination_.reset();
}

std::optional<MenuSearch::App> MenuSearchService::frontmostApp() {
  auto app = workspace_.frontmostApplication();
  if (!app || app->processIdentifier() == ownProcess_) return std::nullopt;
  // The bundle identifier is the key of both the cache and pending_, so an app without one cannot
  // be served.
  if (!app->bundleIdentifier() || !app->bundleURL()) return std::nullopt;
  return MenuSearch::App{static_cast<std::int32_t>(app->processIdentifier()), *app->bundleIdentifier(),
                         app->bundleURL()->string()};
}

void MenuSearchService::entry(const MenuSearch::App& app, EntryHandler done) {
  // Joining needs the same process, not just the same app: if a read for pid 500 is pending and
  // the app was relaunched as 612, a call for 612 starts its own read.
  if (auto found = pending_.find(app.bundleID); found != pending_.end() && found->second->pid == app.pid) {
    found->second->waiters.push_back(std::move(done));
    return;
  }
  auto task = std::make_shared<Task>();
  task->pid = app.pid;
  task->waiters.push_back(std::move(done));
  // A record of an older process of the app is replaced; its read still ends for its callers.
  pending_[app.bundleID] = task;
  readAndStore(app, task);
}

void MenuSearchService::readAndStore(const MenuSearch::App& app, std::shared_ptr<Task> task) {
  // The worker only carries the service pointer along; it is first used on the main queue, after
  // the alive check.
  MenuReader::menusQueue().async([this, alive = alive_, accessibility = accessibility_, app, task, &main = main_] {
    MenuReader::Reading reading = MenuReader::read(*accessibility, app.pid, MenuTables::servicesTitles());
    if (!reading.complete) {
      std::string codes;
      for (const auto& [code, count] : reading.errors) codes += (codes.empty() ? "" : ",") + std::to_string(code);
      menusLog().notice("menuerne er læst ufuldstændigt, fejl " + codes);
    }
    MenuCache::Entry entry{app.pid, MenuTables::rows(reading, app), reading.complete};
    main.post([this, alive, app, task, entry = std::move(entry)]() mutable {
      if (!*alive) return;
      // Callers get the rows just read even when the conditions below keep them out of the cache.
      MenuCache::Entry result = entry;
      auto found = pending_.find(app.bundleID);
      bool current = found != pending_.end() && found->second->pid == app.pid;
      auto running = workspace_.runningApplication(app.pid);
      // The app may have quit during the read, after its cache entry was dropped, or the pid may
      // belong to another app by now. Storing then would bring back menus of a dead process.
      bool sameApp = running && !running->isTerminated() && running->bundleIdentifier() == app.bundleID;
      if (MenuSearch::isEnabled(defaults_) && current && sameApp) {
        result = cache.insert(entry.rows, entry.complete, app.bundleID, app.pid);
      }
      // Compared by task, so an older read does not remove the record of a newer one. It goes
      // before the waiters run, because a waiter that calls entry again would otherwise join this
      // task and grow the list being walked.
      if (found != pending_.end() && found->second == task) pending_.erase(found);
      for (auto& waiter : task->waiters) waiter(result);
    });
  });
}

void MenuSearchService::press(const MenuCommand& command) {
  auto app = workspace_.runningApplication(command.pid);
  // The command may be older than the process list; a pid now used by another app must not receive
  // the press.
  if (!app || !app->bundleIdentifier() || *app->bundleIdentifier() != command.bundleID) return;
  main_.post([this, alive = alive_, app, command] {
    if (!*alive) return;
    auto front = workspace_.frontmostApplication();
    if (front && front->processIdentifier() == command.pid) {
      pressNow(command);
      return;
    }
    if (app->isTerminated()) return;
    (void)app->activate();
    // Without a wait function the app is brought forward but nothing is pressed.
    if (!waitUntilFrontmost_) return;
    waitUntilFrontmost_(app, [this, alive, command](bool inFront) {
      // The wait can outlast the service, so the flag is checked again. An app that did not come
      // to the front in time gets no press.
      if (*alive && inFront) pressNow(command);
    });
  });
}

void MenuSearchService::pressNow(const MenuCommand& command) {
  // The block holds copies and no service pointer, so a press already queued runs even if the
  // service goes away. The outcome is only logged; callers hear nothing back.
  MenuReader::pressQueue().async([accessibility = accessibility_, command] {
    auto outcome = MenuReader::press(*accessibility, command);
    switch (outcome.kind) {
      case MenuReader::Press::Kind::pressed: break;
      case MenuReader::Press::Kind::notFound: menusLog().notice("menupunktet fandtes ikke mere"); break;
      case MenuReader::Press::Kind::timedOut: menusLog().notice("trykket nåede fristen"); break;
      case MenuReader::Press::Kind::failed: menusLog().notice(fmt::format("trykket svarede {}", outcome.code)); break;
    }
  });
}

}  // namespace kivo
