/*
 * Simulates installed and running applications, the frontmost one, and the opening, revealing and
 * recycling of files. The public methods record requests and work on a shared State, which also
 * serves as the control object of the running applications it creates. Changes are made under the
 * state's mutex, and the notifications about them are posted to the main queue, so observers hear
 * of them later. A linked desktop and the state keep each other's front application in step.
 */
#include "platform/system/SimulatedWorkspace.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

namespace {

// Only ASCII letters change; other bytes, such as those of UTF-8 characters, stay as they are.
std::string lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The key a URL's applications are found under: a file's extension, else the scheme.
std::string openingKey(const URL& url) {
  // /docs/Report.PDF gives "pdf" and an https URL gives "https". A file without an extension gives
  // an empty key and does not fall back to its scheme.
  if (auto path = url.filePath()) {
    std::string extension = path->extension().string();
    return lowercase(extension.empty() ? std::string() : extension.substr(1));
  }
  return lowercase(url.scheme().value_or(""));
}

}  // namespace

// Held by a shared pointer so that queued notifications, running applications and the desktop's
// listener can refer to it weakly and find out when the workspace is gone. The mutex is recursive
// because locked methods call one another, as terminate calls end and start calls launch.
struct SimulatedWorkspace::State final : RunningApplicationControl, std::enable_shared_from_this<State> {
  mutable std::recursive_mutex mutex;
  std::vector<DesktopApplication> applications;
  std::map<std::filesystem::path, Image> icons;
  std::map<std::string, Image> typeIcons;
  std::map<std::string, std::vector<std::filesystem::path>> openers;  // default first
  std::vector<RunningApplicationRef> running;
  // Zero means that no application is in front.
  pid_t front = 0;
  pid_t nextPid = 20000;
  std::set<pid_t> refusesTermination, refusesActivation;
  std::vector<pid_t> terminationRequests;
  std::optional<WorkspaceError> openFailure, recycleFailure;
  bool revealFails = false;
  std::vector<OpenRequest> opens;
  std::vector<std::vector<std::filesystem::path>> reveals, recycles;
  // One counter serves both observer tables, so a token is unique across them and removeObserver
  // can erase it from both.
  WorkspaceObserver nextObserver = 1;
  std::map<WorkspaceObserver, std::pair<WorkspaceNotification, std::function<void(const WorkspaceEvent&)>>> observers;
  std::map<WorkspaceObserver, std::function<void(const RunningApplicationsChange&)>> listObservers;
  SimulatedDesktop* desktop = nullptr;
  std::uint64_t desktopListener = 0;

  // Reads running without locking, so the caller must hold the mutex.
  RunningApplicationRef find(pid_t pid) const {
    for (auto& app : running) {
      if (app->processIdentifier() == pid) return app;
    }
    return nullptr;
  }

  // Handlers are looked up when the notification is delivered, so one removed in between is
  // not called.
  void notify(WorkspaceNotification name, RunningApplicationRef app) {
    // A strong pointer here would keep the state alive for as long as the notification is queued.
    std::weak_ptr<State> weak = weak_from_this();
    mainQueue().post([weak, name, app] {
      auto self = weak.lock();
      if (!self) return;
      std::vector<std::pair<WorkspaceObserver, std::function<void(const WorkspaceEvent&)>>> handlers;
      {
        // The handlers are copied so that they run without the lock and may add or remove
        // observers themselves.
        std::lock_guard lock(self->mutex);
        for (auto& [token, entry] : self->observers) {
          if (entry.first == name) handlers.emplace_back(token, entry.second);
        }
      }
      for (auto& [token, handler] : handlers) {
        bool stillThere;
        {
          std::lock_guard lock(self->mutex);
          // Checked again before each call, because an earlier handler in this round may have
          // removed this one.
          stillThere = self->observers.contains(token);
        }
        if (stillThere) handler(WorkspaceEvent{name, app});
      }
    });
  }

  void notifyList(RunningApplicationsChange change) {
    std::weak_ptr<State> weak = weak_from_this();
    mainQueue().post([weak, change = std::move(change)] {
      auto self = weak.lock();
      if (!self) return;
      // Only tokens are collected here and each handler is fetched just before its call. One
      // removed during the round is skipped, and one added during it does not hear of this change.
      std::vector<WorkspaceObserver> tokens;
      {
        std::lock_guard lock(self->mutex);
        for (auto& entry : self->listObservers) tokens.push_back(entry.first);
      }
      for (WorkspaceObserver token : tokens) {
        std::function<void(const RunningApplicationsChange&)> handler;
        {
          std::lock_guard lock(self->mutex);
          auto found = self->listObservers.find(token);
          if (found == self->listObservers.end()) continue;
          handler = found->second;
        }
        handler(change);
      }
    });
  }

  // Adds the application to the running list without bringing it to the front. Facts with process
  // id 0 get the next free number, 20000 first and then 20001; other ids are kept as given.
  RunningApplicationRef launch(RunningApplicationFacts facts) {
    std::lock_guard lock(mutex);
    if (facts.processIdentifier == 0) facts.processIdentifier = nextPid++;
    auto app = std::make_shared<RunningApplication>(std::move(facts), weak_from_this());
    running.push_back(app);
    // Both notifications are posted while the lock is held, so they are queued in the same order
    // as the launches.
    notify(WorkspaceNotification::didLaunchApplication, app);
    notifyList({RunningApplicationsChange::Kind::insertion, {app}, {}});
    return app;
  }

  void end(pid_t pid) {
    std::lock_guard lock(mutex);
    auto app = find(pid);
    // An unknown or already ended process is ignored, so its end is announced once.
    if (!app) return;
    app->markTerminated();
    std::erase(running, app);
    // The front place is left empty with no deactivation notice; observers get the termination
    // instead.
    if (front == pid) front = 0;
    notify(WorkspaceNotification::didTerminateApplication, app);
    notifyList({RunningApplicationsChange::Kind::removal, {}, {app}});
  }

  // toDesktop is false when the change came from the desktop, which must not be told of it again.
  void makeFront(pid_t pid, bool toDesktop = true) {
    std::lock_guard lock(mutex);
    // This comes before the check for an unchanged front, so the desktop is asked even when the
    // application is already in front. If the desktop calls the listener back on this thread, that
    // inner call sets the front and the check below ends this one, so nothing is announced twice.
    if (toDesktop && desktop != nullptr && pid != 0) desktop->bringForward(pid);
    if (front == pid) return;
    // Going from 100 to 200 posts the deactivation of 100 first, then the activation of 200. A
    // process that is not running gets no notice, though its id is still stored as the front.
    if (auto old = find(front)) notify(WorkspaceNotification::didDeactivateApplication, old);
    front = pid;
    if (auto app = find(pid)) notify(WorkspaceNotification::didActivateApplication, app);
  }

  bool activate(pid_t pid) override {
    std::lock_guard lock(mutex);
    // A refusal is answered before the desktop is asked, so neither side changes.
    if (!find(pid) || refusesActivation.contains(pid)) return false;
    makeFront(pid);
    return true;
  }

  // True means that the process was there to be asked, not that it ended. Each such request is
  // recorded, and force overrides a refusal.
  bool terminate(pid_t pid, bool force) override {
    std::lock_guard lock(mutex);
    if (!find(pid)) return false;
    terminationRequests.push_back(pid);
    if (!force && refusesTermination.contains(pid)) return true;  // asked, and it stays
    end(pid);
    return true;
  }

  bool hide(pid_t pid) override {
    std::lock_guard lock(mutex);
    if (!find(pid)) return false;
    // Hiding the front application leaves no application in front; only its deactivation is
    // announced, and it stays in the running list.
    if (front == pid) makeFront(0);
    return true;
  }

  bool isActive(pid_t pid) override {
    std::lock_guard lock(mutex);
    // The front id alone is not enough, as it can name a process that is not in the running list.
    return front == pid && find(pid) != nullptr;
  }

  // The pointer leads into the applications list, so it may be used only while the caller holds
  // the mutex and the list is unchanged.
  const DesktopApplication* application(const std::filesystem::path& path) const {
    for (auto& app : applications) {
      if (app.path == path) return &app;
    }
    return nullptr;
  }

  void start(const std::filesystem::path& path, const OpenConfiguration& configuration, OpenCompletion completion) {
    // Only a starting value: each branch below replaces it with an error or the application.
    std::expected<RunningApplicationRef, WorkspaceError> result = std::unexpected(WorkspaceError{});
    {
      std::lock_guard lock(mutex);
      const DesktopApplication* app = application(path);
      // A set failure comes first, so it is reported even for an application that is not
      // installed.
      if (openFailure) {
        result = std::unexpected(*openFailure);
      } else if (app == nullptr) {
        result = std::unexpected(WorkspaceError{WorkspaceError::Code::notFound,
                                                "The application \u201c" + path.filename().string() + "\u201d could not be found."});
      } else {
        RunningApplicationRef running;
        // An application already running from this path is reused unless a new instance is asked
        // for, so opening it twice gives the same process and one launch notice.
        if (!configuration.createsNewApplicationInstance) {
          for (auto& candidate : this->running) {
            if (candidate->bundleURL() == path) {
              running = candidate;
              break;
            }
          }
        }
        if (!running) {
          RunningApplicationFacts facts;
          facts.bundleIdentifier = app->identifier;
          facts.bundleURL = app->path;
          facts.localizedName = app->name;
          running = launch(std::move(facts));
        }
        if (configuration.activates) makeFront(running->processIdentifier());
        result = running;
      }
    }
    if (completion) {
      // The completion is posted for failures as well as successes, so it runs from the main queue
      // and not inside this call.
      mainQueue().post([completion = std::move(completion), result = std::move(result)] { completion(result); });
    }
  }
};

SimulatedWorkspace::SimulatedWorkspace() : state_(std::make_shared<State>()) {}

SimulatedWorkspace::~SimulatedWorkspace() {
  // The desktop is not owned, so it must still exist when the workspace is destroyed.
  if (state_->desktop != nullptr) state_->desktop->removeActivationListener(state_->desktopListener);
}

void SimulatedWorkspace::linkDesktop(SimulatedDesktop& desktop) {
  std::lock_guard lock(state_->mutex);
  // The old listener is removed first; otherwise the earlier desktop would go on changing the
  // front application.
  if (state_->desktop != nullptr) state_->desktop->removeActivationListener(state_->desktopListener);
  state_->desktop = &desktop;
  std::weak_ptr<State> weak = state_;
  state_->desktopListener = desktop.addActivationListener([weak](pid_t pid) {
    // False keeps the change from going back to the desktop it came from.
    if (auto self = weak.lock()) self->makeFront(pid, false);
  });
}

void SimulatedWorkspace::addApplication(DesktopApplication application, std::optional<Image> icon) {
  std::lock_guard lock(state_->mutex);
  // The icon is stored before the application is moved into the list below, while its path can
  // still be read.
  if (icon) state_->icons.insert_or_assign(application.path, *icon);
  // An application with the same identifier is replaced, and the new entry goes to the end of the
  // list.
  std::erase_if(state_->applications, [&](const DesktopApplication& a) { return a.identifier == application.identifier; });
  state_->applications.push_back(std::move(application));
}

void SimulatedWorkspace::removeApplication(const std::string& identifier) {
  std::lock_guard lock(state_->mutex);
  // Only the installed list changes: running processes, icons and the entries for opening files
  // stay.
  std::erase_if(state_->applications, [&](const DesktopApplication& a) { return a.identifier == identifier; });
}

void SimulatedWorkspace::setDefaultApplication(const std::string& key, const std::filesystem::path& application) {
  std::lock_guard lock(state_->mutex);
  auto& list = state_->openers[lowercase(key)];
  // Erasing first moves an application already listed instead of repeating it: with A, B listed,
  // making B the default gives B, A.
  std::erase(list, application);
  list.insert(list.begin(), application);
}

void SimulatedWorkspace::addApplicationToOpen(const std::string& key, const std::filesystem::path& application) {
  std::lock_guard lock(state_->mutex);
  auto& list = state_->openers[lowercase(key)];
  // The first application added for a key becomes its default, since the front of the list is what
  // open uses.
  if (std::ranges::find(list, application) == list.end()) list.push_back(application);
}

void SimulatedWorkspace::setIcon(const std::filesystem::path& path, Image icon) {
  std::lock_guard lock(state_->mutex);
  state_->icons.insert_or_assign(path, std::move(icon));
}

void SimulatedWorkspace::setContentTypeIcon(const std::string& type, Image icon) {
  std::lock_guard lock(state_->mutex);
  // iconForFile looks up file extensions in this same table, so a type named "txt" also gives the
  // icon for .txt files.
  state_->typeIcons.insert_or_assign(lowercase(type), std::move(icon));
}

RunningApplicationRef SimulatedWorkspace::launch(RunningApplicationFacts facts) { return state_->launch(std::move(facts)); }
void SimulatedWorkspace::endProcess(pid_t pid) { state_->end(pid); }
// Unlike activate, this ignores refusals and does not need a running process; 0 leaves no
// application in front.
void SimulatedWorkspace::setFrontmost(pid_t pid) { state_->makeFront(pid); }

void SimulatedWorkspace::refuseTermination(pid_t pid, bool refuses) {
  std::lock_guard lock(state_->mutex);
  // A refusal concerns requests without force only; endProcess ends the process regardless.
  if (refuses) state_->refusesTermination.insert(pid);
  else state_->refusesTermination.erase(pid);
}

void SimulatedWorkspace::refuseActivation(pid_t pid, bool refuses) {
  std::lock_guard lock(state_->mutex);
  if (refuses) state_->refusesActivation.insert(pid);
  else state_->refusesActivation.erase(pid);
}

std::vector<pid_t> SimulatedWorkspace::terminationRequests() const {
  std::lock_guard lock(state_->mutex);
  return state_->terminationRequests;
}

void SimulatedWorkspace::failOpens(std::optional<WorkspaceError> error) {
  std::lock_guard lock(state_->mutex);
  // The failure stays in force for all opens until it is set to nothing.
  state_->openFailure = std::move(error);
}

void SimulatedWorkspace::failRecycle(std::optional<WorkspaceError> error) {
  std::lock_guard lock(state_->mutex);
  state_->recycleFailure = std::move(error);
}

void SimulatedWorkspace::failReveal(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->revealFails = fails;
}

std::vector<SimulatedWorkspace::OpenRequest> SimulatedWorkspace::openRequests() const {
  std::lock_guard lock(state_->mutex);
  return state_->opens;
}

std::vector<std::vector<std::filesystem::path>> SimulatedWorkspace::revealRequests() const {
  std::lock_guard lock(state_->mutex);
  return state_->reveals;
}

std::vector<std::vector<std::filesystem::path>> SimulatedWorkspace::recycleRequests() const {
  std::lock_guard lock(state_->mutex);
  return state_->recycles;
}

// The event carries no application, so handlers for such notifications must accept a null one.
void SimulatedWorkspace::post(WorkspaceNotification name) { state_->notify(name, nullptr); }

std::vector<DesktopApplication> SimulatedWorkspace::applications() {
  std::lock_guard lock(state_->mutex);
  std::vector<DesktopApplication> shown;
  for (const auto& app : state_->applications) {
    // Hidden applications are left out of this list only; urlForApplication and settingsPanels
    // still find them.
    if (!app.isHidden) shown.push_back(app);
  }
  return shown;
}

std::vector<DesktopApplication> SimulatedWorkspace::settingsPanels() {
  std::lock_guard lock(state_->mutex);
  std::vector<DesktopApplication> panels;
  for (const auto& app : state_->applications) {
    if (std::ranges::find(app.categories, "Settings") != app.categories.end()) panels.push_back(app);
  }
  return panels;
}

std::optional<std::filesystem::path> SimulatedWorkspace::urlForApplication(const std::string& bundleIdentifier) {
  std::lock_guard lock(state_->mutex);
  for (auto& app : state_->applications) {
    if (app.identifier == bundleIdentifier) return app.path;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> SimulatedWorkspace::urlForApplicationToOpen(const URL& url) {
  auto all = urlsForApplicationsToOpen(url);
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::vector<std::filesystem::path> SimulatedWorkspace::urlsForApplicationsToOpen(const URL& url) {
  std::lock_guard lock(state_->mutex);
  auto found = state_->openers.find(openingKey(url));
  return found == state_->openers.end() ? std::vector<std::filesystem::path>{} : found->second;
}

bool SimulatedWorkspace::open(const URL& url) {
  std::lock_guard lock(state_->mutex);
  // The request is recorded before any check, so a failed open shows up in openRequests too.
  state_->opens.push_back({{url}, std::nullopt, {}});
  auto found = state_->openers.find(openingKey(url));
  if (found == state_->openers.end() || found->second.empty() || state_->openFailure) return false;
  // The lock is still held, which the recursive mutex allows. No completion is given, so true
  // tells that an opener was found and not how its start went.
  state_->start(found->second.front(), {}, nullptr);
  return true;
}

void SimulatedWorkspace::open(const std::vector<URL>& urls, const std::filesystem::path& application,
                              const OpenConfiguration& configuration, OpenCompletion completion) {
  {
    std::lock_guard lock(state_->mutex);
    // Recorded in its own locked block, ahead of the start, so the request is kept whatever the
    // outcome.
    state_->opens.push_back({urls, application, configuration});
  }
  state_->start(application, configuration, std::move(completion));
}

void SimulatedWorkspace::openApplication(const std::filesystem::path& application, const OpenConfiguration& configuration,
                                         OpenCompletion completion) {
  {
    std::lock_guard lock(state_->mutex);
    state_->opens.push_back({{}, application, configuration});
  }
  state_->start(application, configuration, std::move(completion));
}

std::vector<RunningApplicationRef> SimulatedWorkspace::runningApplications() {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

RunningApplicationRef SimulatedWorkspace::frontmostApplication() {
  std::lock_guard lock(state_->mutex);
  // Null when nothing is in front or the front id has no running application.
  return state_->find(state_->front);
}

std::optional<Image> SimulatedWorkspace::iconForFile(const std::filesystem::path& path) {
  std::lock_guard lock(state_->mutex);
  // An icon set for the exact path wins over one for its type. For notes.TXT without its own icon,
  // the type "txt" is tried, and then there is none.
  auto found = state_->icons.find(path);
  if (found != state_->icons.end()) return found->second;
  std::string extension = path.extension().string();
  if (!extension.empty()) {
    auto type = state_->typeIcons.find(lowercase(extension.substr(1)));
    if (type != state_->typeIcons.end()) return type->second;
  }
  return std::nullopt;
}

std::optional<Image> SimulatedWorkspace::iconForContentType(const std::string& type) {
  std::lock_guard lock(state_->mutex);
  auto found = state_->typeIcons.find(lowercase(type));
  if (found == state_->typeIcons.end()) return std::nullopt;
  return found->second;
}

bool SimulatedWorkspace::activateFileViewerSelecting(const std::vector<std::filesystem::path>& paths) {
  std::lock_guard lock(state_->mutex);
  // The request is recorded even when the answer will be a failure.
  state_->reveals.push_back(paths);
  return !state_->revealFails;
}

void SimulatedWorkspace::recycle(const std::vector<std::filesystem::path>& paths, RecycleCompletion completion) {
  std::map<std::filesystem::path, std::filesystem::path> trashed;
  std::optional<WorkspaceError> error;
  {
    std::lock_guard lock(state_->mutex);
    state_->recycles.push_back(paths);
    error = state_->recycleFailure;
    if (!error) {
      for (auto& path : paths) trashed.emplace(path, std::filesystem::path("/Trash") / path.filename());
    }
  }
  if (completion) {
    mainQueue().post([completion = std::move(completion), trashed = std::move(trashed), error = std::move(error)] {
      completion(trashed, error);
    });
  }
}

WorkspaceObserver SimulatedWorkspace::addObserver(WorkspaceNotification name,
                                                  std::function<void(const WorkspaceEvent&)> handler) {
  std::lock_guard lock(state_->mutex);
  WorkspaceObserver token = state_->nextObserver++;
  state_->observers.emplace(token, std::make_pair(name, std::move(handler)));
  return token;
}

WorkspaceObserver SimulatedWorkspace::observeRunningApplications(
    std::function<void(const RunningApplicationsChange&)> handler) {
  RunningApplicationsChange initial;
  WorkspaceObserver token;
  {
    std::lock_guard lock(state_->mutex);
    token = state_->nextObserver++;
    // The list is copied under the same lock that registers the handler, so no launch can fall
    // between the two.
    initial.newApplications = state_->running;
    state_->listObservers.emplace(token, handler);
  }
  // The first call is made directly on the caller's thread, before the token is returned and
  // without the lock. Later changes arrive on the main queue.
  handler(initial);
  return token;
}

void SimulatedWorkspace::removeObserver(WorkspaceObserver observer) {
  std::lock_guard lock(state_->mutex);
  // A token is in one of the two tables at most, and an unknown one is ignored. A handler already
  // running is not waited for.
  state_->observers.erase(observer);
  state_->listObservers.erase(observer);
}

std::unique_ptr<Workspace> Workspace::makeSimulated() {
  auto workspace = std::make_unique<SimulatedWorkspace>();
  // Linked to the platform's shared desktop, so activating an application here and bringing its
  // windows forward there go together.
  workspace->linkDesktop(SystemPlatform::get<SimulatedDesktop>());
  return workspace;
}

}  // namespace platform
