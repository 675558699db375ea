/*
 * Holds a whole desktop in memory for tests: windows, displays with their spaces, the cursor,
 * trust, and the accessible elements of apps. The state lives in Internals behind one mutex, and
 * getters return copies, so callers work on snapshots. The window list runs front to back, which
 * ordering, hit testing and the choice of a focused window depend on. Change handlers and
 * activation callbacks are copied under the lock and called after it is released, while the
 * callbacks of updateWindow() and updateDisplay() run with it held.
 */
#include "platform/system/SimulatedDesktop.h"

#include <algorithm>

#include "platform/system/SimulatedDesktopInternals.h"

namespace platform {

SimulatedDesktop::SimulatedDesktop() : internals_(std::make_unique<Internals>()) {
  // One display of 1280 × 800 with one desktop, as a fresh session has.
  SimulatedDisplay display;
  display.description = {1, "37D8832A-2D66-02CA-B9F7-8F30A301B230", Rect{0, 0, 1280, 800}, Rect{0, 0, 1280, 800}, true, 60};
  display.spaces = {ManagedSpace{1, 0}};
  // Space 1 is current from the start, so a window listed on it is ordered in unless its own flags
  // say otherwise.
  display.currentSpace = 1;
  internals_->displays.push_back(display);
}

// Defined here because unique_ptr needs the complete Internals type to delete it.
SimulatedDesktop::~SimulatedDesktop() = default;

std::unique_ptr<SimulatedDesktop> SimulatedDesktop::makeSimulated() { return std::make_unique<SimulatedDesktop>(); }
// The real platform gets a simulated desktop too; the connection is not used.
std::unique_ptr<SimulatedDesktop> SimulatedDesktop::makeReal(X11Connection&) { return std::make_unique<SimulatedDesktop>(); }

// Puts the window in front and returns its id. Id 0 asks for a fresh one; a given id replaces any
// window that already has it.
WindowID SimulatedDesktop::addWindow(SimulatedWindow window) {
  std::lock_guard lock(internals_->mutex);
  if (window.id == 0) window.id = internals_->nextWindow++;
  // Keeps fresh ids clear of given ones: with nextWindow at 3, adding id 7 moves it to 8, and the
  // next window without an id becomes 8.
  internals_->nextWindow = std::max(internals_->nextWindow, window.id + 1);
  std::erase_if(internals_->windows, [&](const SimulatedWindow& w) { return w.id == window.id; });
  internals_->windows.insert(internals_->windows.begin(), window);
  return window.id;
}

void SimulatedDesktop::removeWindow(WindowID id) {
  std::lock_guard lock(internals_->mutex);
  std::erase_if(internals_->windows, [&](const SimulatedWindow& w) { return w.id == id; });
}

std::optional<SimulatedWindow> SimulatedDesktop::window(WindowID id) const {
  std::lock_guard lock(internals_->mutex);
  for (auto& w : internals_->windows) {
    if (w.id == id) return w;
  }
  return std::nullopt;
}

std::vector<SimulatedWindow> SimulatedDesktop::windows() const {
  std::lock_guard lock(internals_->mutex);
  return internals_->windows;
}

// Edits the window in place and tells whether it exists. `change` runs under the lock, so it must
// not call back into the desktop, whose methods take the same lock.
bool SimulatedDesktop::updateWindow(WindowID id, const std::function<void(SimulatedWindow&)>& change) {
  std::lock_guard lock(internals_->mutex);
  for (auto& w : internals_->windows) {
    if (w.id == id) {
      change(w);
      // Restores the id in case the callback assigned a whole new window; handles and lookups go
      // by it.
      w.id = id;
      return true;
    }
  }
  return false;
}

// Moves one window to the front and leaves the rest in order: [A, B, C] with C raised becomes [C,
// A, B]. The frontmost process stays as it was.
void SimulatedDesktop::orderFront(WindowID id) {
  std::lock_guard lock(internals_->mutex);
  auto found = std::ranges::find(internals_->windows, id, &SimulatedWindow::id);
  if (found == internals_->windows.end()) return;
  // Copied first, since erasing invalidates the iterator.
  SimulatedWindow moved = *found;
  internals_->windows.erase(found);
  internals_->windows.insert(internals_->windows.begin(), moved);
}

// An explicit orderedIn overrides all else, even minimized. A window without spaces counts as
// being on all of them; otherwise one shared space is enough, so {2, 3} is in when the displays
// show {1, 3}. currentSpaces() takes the lock, so callers must not hold it.
bool SimulatedDesktop::isOrderedIn(const SimulatedWindow& window) const {
  if (window.orderedIn) return *window.orderedIn;
  if (window.minimized) return false;
  if (window.spaces.empty()) return true;
  auto current = currentSpaces();
  return std::ranges::any_of(window.spaces, [&](SpaceID s) { return current.contains(s); });
}

void SimulatedDesktop::addDisplay(SimulatedDisplay display) {
  {
    std::lock_guard lock(internals_->mutex);
    internals_->displays.push_back(std::move(display));
  }
  // Posted after the block has released the lock, because postChange() takes it again and handlers
  // are likely to ask for the displays.
  postChange(SpaceNotification::displayConfigurationChanged);
}

void SimulatedDesktop::removeDisplays() {
  {
    std::lock_guard lock(internals_->mutex);
    internals_->displays.clear();
  }
  postChange(SpaceNotification::displayConfigurationChanged);
}

std::vector<SimulatedDisplay> SimulatedDesktop::displays() const {
  std::lock_guard lock(internals_->mutex);
  return internals_->displays;
}

// Runs `change` under the lock, as updateWindow() does, and posts no notification; a test that
// wants one calls postChange() afterwards.
bool SimulatedDesktop::updateDisplay(DisplayID id, const std::function<void(SimulatedDisplay&)>& change) {
  std::lock_guard lock(internals_->mutex);
  for (auto& d : internals_->displays) {
    if (d.description.id == id) {
      change(d);
      return true;
    }
  }
  return false;
}

// Switches the display that owns the space and leaves the others alone. False means either that no
// display has the space or that it was already showing, and then nothing is posted.
bool SimulatedDesktop::showSpace(SpaceID space) {
  bool changed = false;
  {
    std::lock_guard lock(internals_->mutex);
    for (auto& d : internals_->displays) {
      if (std::ranges::find(d.spaces, space, &ManagedSpace::id) == d.spaces.end()) continue;
      changed = d.currentSpace != space;
      d.currentSpace = space;
      break;
    }
  }
  if (changed) {
    // Both are posted once the switch is done, so a handler of either one already finds the new
    // space in currentSpaces().
    postChange(SpaceNotification::spaceWillChange);
    postChange(SpaceNotification::spaceDidChange);
  }
  return changed;
}

// One space at most for each display; a display without a current space adds none.
std::set<SpaceID> SimulatedDesktop::currentSpaces() const {
  std::lock_guard lock(internals_->mutex);
  std::set<SpaceID> result;
  for (auto& d : internals_->displays) {
    if (d.currentSpace) result.insert(*d.currentSpace);
  }
  return result;
}

std::uint64_t SimulatedDesktop::addChangeHandler(ChangeHandler handler) {
  std::lock_guard lock(internals_->mutex);
  // The counter is shared with the activation listeners, so a token is never given out for both
  // kinds.
  std::uint64_t token = internals_->nextToken++;
  internals_->changeHandlers.emplace(token, std::move(handler));
  return token;
}

void SimulatedDesktop::removeChangeHandler(std::uint64_t token) {
  std::lock_guard lock(internals_->mutex);
  internals_->changeHandlers.erase(token);
}

void SimulatedDesktop::postChange(std::uint32_t type) {
  // Working on copies lets a handler add or remove handlers, or query the desktop, while the round
  // goes on. A handler removed during the round is still called in it.
  std::vector<ChangeHandler> handlers;
  {
    std::lock_guard lock(internals_->mutex);
    for (auto& [token, handler] : internals_->changeHandlers) handlers.push_back(handler);
  }
  for (auto& handler : handlers) handler(type);
}

void SimulatedDesktop::setCursorLocation(Point location) {
  std::lock_guard lock(internals_->mutex);
  internals_->cursor = location;
}

Point SimulatedDesktop::cursorLocation() const {
  std::lock_guard lock(internals_->mutex);
  return internals_->cursor;
}

int SimulatedDesktop::cursorHideCount() const {
  std::lock_guard lock(internals_->mutex);
  return internals_->hideCount;
}

void SimulatedDesktop::hideCursor() {
  std::lock_guard lock(internals_->mutex);
  ++internals_->hideCount;
}

void SimulatedDesktop::showCursor() {
  std::lock_guard lock(internals_->mutex);
  // Never drops below zero, so a surplus show does not cancel a later hide: show, hide gives 1,
  // and hide, hide, show gives 1 as well.
  if (internals_->hideCount > 0) --internals_->hideCount;
}

void SimulatedDesktop::refuseBackgroundCursorHiding(bool refused) {
  std::lock_guard lock(internals_->mutex);
  // Just a stored flag for others to ask about; hideCursor() counts without looking at it.
  internals_->refusesBackgroundHiding = refused;
}

bool SimulatedDesktop::refusesBackgroundCursorHiding() const {
  std::lock_guard lock(internals_->mutex);
  return internals_->refusesBackgroundHiding;
}

void SimulatedDesktop::setDisplayImage(DisplayID display, Image image) {
  std::lock_guard lock(internals_->mutex);
  // The display need not exist: images are kept by id, apart from the display list, and
  // removeDisplays() leaves them.
  internals_->displayImages.insert_or_assign(display, std::move(image));
}

std::optional<Image> SimulatedDesktop::displayImage(DisplayID display) const {
  std::lock_guard lock(internals_->mutex);
  auto found = internals_->displayImages.find(display);
  if (found == internals_->displayImages.end()) return std::nullopt;
  return found->second;
}

void SimulatedDesktop::setTrusted(bool trusted) {
  std::lock_guard lock(internals_->mutex);
  internals_->trusted = trusted;
}

bool SimulatedDesktop::isTrusted() const {
  std::lock_guard lock(internals_->mutex);
  return internals_->trusted;
}

int SimulatedDesktop::trustPrompts() const {
  std::lock_guard lock(internals_->mutex);
  return internals_->prompts;
}

void SimulatedDesktop::notePrompt() {
  std::lock_guard lock(internals_->mutex);
  ++internals_->prompts;
}

// Membership in a set, so repeating a call changes nothing, and one call with false undoes any
// number with true.
void SimulatedDesktop::setUnresponsive(pid_t pid, bool unresponsive) {
  std::lock_guard lock(internals_->mutex);
  if (unresponsive) internals_->unresponsive.insert(pid);
  else internals_->unresponsive.erase(pid);
}

bool SimulatedDesktop::isUnresponsive(pid_t pid) const {
  std::lock_guard lock(internals_->mutex);
  return internals_->unresponsive.contains(pid);
}

void SimulatedDesktop::setApplicationTitle(pid_t pid, std::string title) {
  std::lock_guard lock(internals_->mutex);
  internals_->appTitles.insert_or_assign(pid, std::move(title));
}

std::string SimulatedDesktop::applicationTitle(pid_t pid) const {
  std::lock_guard lock(internals_->mutex);
  auto found = internals_->appTitles.find(pid);
  // No title and an empty title look the same here, whereas the accessibility side reports noValue
  // for an app without one.
  return found == internals_->appTitles.end() ? std::string() : found->second;
}

// Changes the process alone: windows keep their order and no listener is told. activate() and
// bringForward() do more.
void SimulatedDesktop::setFrontmostProcess(pid_t pid) {
  std::lock_guard lock(internals_->mutex);
  internals_->front = pid;
}

pid_t SimulatedDesktop::frontmostProcess() const {
  std::lock_guard lock(internals_->mutex);
  return internals_->front;
}

void SimulatedDesktop::setActivationHandler(std::function<void(pid_t)> handler) {
  std::lock_guard lock(internals_->mutex);
  internals_->activationHandler = std::move(handler);
}

// A handler, when set, replaces the default entirely: no window moves and no listener hears of it
// unless the handler sees to that, for example through bringForward(). Setting an empty handler
// brings the default back.
void SimulatedDesktop::activate(pid_t pid) {
  std::function<void(pid_t)> handler;
  std::vector<std::function<void(pid_t)>> listeners;
  {
    std::lock_guard lock(internals_->mutex);
    handler = internals_->activationHandler;
    for (auto& [token, listener] : internals_->activationListeners) listeners.push_back(listener);
  }
  // Runs on the copies with the lock released, since bringForward() takes it and the callbacks may
  // use the desktop.
  if (handler) {
    handler(pid);
    return;
  }
  bringForward(pid);
  for (auto& listener : listeners) listener(pid);
}

// Makes the process frontmost even if it has no windows, without telling the listeners. Windows
// [A1, B1, A2, B2] become [B1, B2, A1, A2] when B comes forward.
void SimulatedDesktop::bringForward(pid_t pid) {
  std::lock_guard lock(internals_->mutex);
  internals_->front = pid;
  // The app's windows come forward together, keeping their order among themselves.
  std::stable_partition(internals_->windows.begin(), internals_->windows.end(),
                        [&](const SimulatedWindow& w) { return w.pid == pid; });
}

std::uint64_t SimulatedDesktop::addActivationListener(std::function<void(pid_t)> listener) {
  std::lock_guard lock(internals_->mutex);
  std::uint64_t token = internals_->nextToken++;
  internals_->activationListeners.emplace(token, std::move(listener));
  return token;
}

void SimulatedDesktop::removeActivationListener(std::uint64_t token) {
  std::lock_guard lock(internals_->mutex);
  internals_->activationListeners.erase(token);
}

// Stores the element and appends its handle to its owner's children. The owner is the parent, or
// the application when the parent is missing or an empty handle. Children keep the order of
// adding, which also decides between overlapping ones in a hit test.
AppElement SimulatedDesktop::addElement(pid_t pid, std::optional<AppElement> parent, SimulatedElementContent content) {
  std::lock_guard lock(internals_->mutex);
  std::uint64_t id = internals_->nextElement++;
  Internals::Element element;
  element.pid = pid;
  element.content = std::move(content);
  if (parent && *parent) element.parent = *parent;
  // Worked out before `element` is moved into the map, after which its parent can no longer be
  // read.
  AppElement owner = element.parent ? *element.parent
                                    : internals_->handle(SimulatedNode{SimulatedNode::Kind::application, pid, 0, 0});
  internals_->elements.emplace(id, std::move(element));
  AppElement handle = internals_->handle(SimulatedNode{SimulatedNode::Kind::element, pid, 0, id});
  internals_->childrenOf(owner).push_back(handle);
  return handle;
}

void SimulatedDesktop::setMenuBar(pid_t pid, AppElement menuBar) {
  std::lock_guard lock(internals_->mutex);
  // Reached through the app's menu bar attribute; setting it does not add the handle to the app's
  // children.
  internals_->menuBars.insert_or_assign(pid, std::move(menuBar));
}

void SimulatedDesktop::setFocusedElement(pid_t pid, std::optional<AppElement> element) {
  std::lock_guard lock(internals_->mutex);
  // No element, or an empty handle, clears the focus, and reading it then gives noValue.
  if (element && *element) internals_->focused.insert_or_assign(pid, *element);
  else internals_->focused.erase(pid);
}

int SimulatedDesktop::actionCount(const AppElement& element, std::string_view action) const {
  std::lock_guard lock(internals_->mutex);
  // The key must be put together just as performAction() does it, identity, slash, action, or
  // counts are not found.
  auto found = internals_->actionCounts.find(element.node() ? element.node()->identity() + "/" + std::string(action) : "");
  return found == internals_->actionCounts.end() ? 0 : found->second;
}

// Includes requests to an unresponsive app, but not those refused for missing trust, which are
// turned away before counting.
int SimulatedDesktop::requestCount(pid_t pid) const {
  std::lock_guard lock(internals_->mutex);
  auto found = internals_->requests.find(pid);
  return found == internals_->requests.end() ? 0 : found->second;
}

void SimulatedDesktop::countRequest(pid_t pid) {
  std::lock_guard lock(internals_->mutex);
  ++internals_->requests[pid];
}

// Zero stands for an empty handle, for an element without a set timeout, and for one set to zero.
float SimulatedDesktop::messagingTimeout(const AppElement& element) const {
  std::lock_guard lock(internals_->mutex);
  if (!element) return 0;
  auto found = internals_->timeouts.find(element.node()->identity());
  return found == internals_->timeouts.end() ? 0 : found->second;
}

}  // namespace platform
