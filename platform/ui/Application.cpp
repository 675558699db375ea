/*
 * Keeps the program's windows and routes events, actions and display changes to them. Windows are
 * held by plain pointer: all_ lists those registered, ordered_ the ones on show from front to
 * back, and key_ and main_ point at two of them, so unregisterWindow has to run before a window
 * goes away. Ordering a window out can hand key status to the next one, and setKeyWindow may move
 * main status along with it. Actions without a target follow the same two pointers, key window
 * first. The display server and clipboard are created on first use if none was set.
 */
#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/ui/DisplayServer.h"
#include "platform/ui/FrameScheduler.h"
#include "platform/ui/HeadlessDisplayServer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TextClipboard.h"
#include "platform/ui/TextInputClient.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

Application& Application::shared() {
  static Application application;
  return application;
}

void Application::resetForTesting() {
  auto& app = shared();
  app.policy_ = ActivationPolicy::regular;
  app.active_ = false;
  app.appearance_ = nullptr;
  app.ordered_.clear();
  app.key_ = nullptr;
  app.main_ = nullptr;
  app.mainMenu_ = nullptr;
  app.currentEvent_ = nullptr;
  app.textClipboard_ = nullptr;
  app.textInputContext_ = nullptr;
  app.screenObservers_.clear();
  app.activationObservers_.clear();
  // The display server is replaced last, so windows still attached move to the fresh headless one
  // after the other state has been cleared.
  FrameScheduler::reset();
  StatusBar::resetForTesting();
  app.setDisplayServer(std::make_shared<HeadlessDisplayServer>());
  // Windows still alive stay known, so that their destruction finds them.
}

TextClipboard& Application::textClipboard() {
  if (!textClipboard_) textClipboard_ = std::make_shared<InProcessTextClipboard>();
  return *textClipboard_;
}

void Application::setTextClipboard(std::shared_ptr<TextClipboard> clipboard) { textClipboard_ = std::move(clipboard); }

// Null when there is no key window, or when its first responder is missing or does not take text
// input.
TextInputClient* TextInputContext::currentClient() {
  Window* key = Application::shared().keyWindow();
  return key ? dynamic_cast<TextInputClient*>(key->firstResponder()) : nullptr;
}

DisplayServer& Application::displayServer() {
  if (!displayServer_) displayServer_ = std::make_shared<HeadlessDisplayServer>();
  return *displayServer_;
}

// Null stands for a headless server. The windows attached now are noted first, so only those are
// attached again afterwards. They detach while displayServer_ is still the old server and attach
// once the new one is in place.
void Application::setDisplayServer(std::shared_ptr<DisplayServer> server) {
  if (!server) server = std::make_shared<HeadlessDisplayServer>();
  if (server == displayServer_) return;
  std::vector<Window*> moving;
  for (auto* w : all_) {
    if (w->isAttachedToDisplay()) moving.push_back(w);
  }
  for (auto* w : moving) w->detachFromDisplay();
  // The old server may still be referenced by a call in progress; it goes when that ends.
  auto old = std::move(displayServer_);
  displayServer_ = std::move(server);
  for (auto* w : moving) w->attachToDisplay();
}

void Application::screenParametersDidChange() {
  // Works on a copy, so observers may add or remove entries meanwhile; one removed during the
  // round is still called in it.
  auto observers = screenObservers_;
  for (auto& [token, fn] : observers) fn();
}

Application::ObserverToken Application::observeScreenParameters(std::function<void()> observer) {
  // Both observer lists draw on the same counter, so a token from one never matches an entry in
  // the other.
  ObserverToken token = nextObserverToken_++;
  screenObservers_.emplace_back(token, std::move(observer));
  return token;
}

void Application::removeScreenParametersObserver(ObserverToken token) {
  std::erase_if(screenObservers_, [token](const auto& o) { return o.first == token; });
}

bool Application::setActivationPolicy(ActivationPolicy policy) {
  policy_ = policy;
  return true;
}

void Application::activate() {
  // Observers hear only a change from inactive to active, not repeated calls.
  if (active_) return;
  becameActive();
}

void Application::displayDidChangeActivation(bool active) {
  if (active == active_) return;
  if (active) {
    becameActive();
  } else {
    // Only the flag changes here; ordering windows out is left to deactivate.
    active_ = false;
  }
}

void Application::becameActive() {
  // Set before the observers run, so they see an active application and a nested activate returns
  // at once.
  active_ = true;
  // An observer may register or remove others while it runs: the list is copied first.
  auto observers = activationObservers_;
  for (auto& [token, fn] : observers) fn();
}

Application::ObserverToken Application::observeDidBecomeActive(std::function<void()> observer) {
  ObserverToken token = nextObserverToken_++;
  activationObservers_.emplace_back(token, std::move(observer));
  return token;
}

void Application::removeDidBecomeActiveObserver(ObserverToken token) {
  std::erase_if(activationObservers_, [token](const auto& o) { return o.first == token; });
}

void Application::deactivate() {
  active_ = false;
  // Loops over a copy, because windowOrderedOut erases from ordered_.
  for (auto* w : std::vector<Window*>(ordered_)) {
    if (w->hidesOnDeactivate()) w->orderOut();
  }
}

void Application::setAppearance(AppearanceRef appearance) {
  appearance_ = std::move(appearance);
  systemAppearanceDidChange();
}

AppearanceRef Application::effectiveAppearance() const {
  if (appearance_) return appearance_;
  return Appearance::named(displayOptions().systemIsDark ? Appearance::darkAqua : Appearance::aqua);
}

void Application::systemAppearanceDidChange() {
  for (auto* w : all_) {
    // A window with its own appearance does not follow the application's, so its views have
    // nothing to update.
    if (w->appearance()) continue;
    if (auto* content = w->contentView()) content->propagateAppearanceChange();
  }
  // The tray is the desktop's, drawn in its look whatever the program's own appearance.
  StatusBar::system().desktopAppearanceDidChange();
}

bool Application::hasWindow(const Window* window) const {
  return std::find(all_.begin(), all_.end(), window) != all_.end();
}

void Application::sendEvent(const Event& event) {
  // An event without a window goes to the key window, and is dropped when there is none.
  Window* target = event.window ? event.window : key_;
  if (target) target->sendEvent(event);
}

bool Application::sendAction(std::string_view action, Responder* target, Responder* sender) {
  // An explicit target is the only one asked; if it declines, the action goes no further.
  if (target) return target->tryToPerform(action, sender);
  auto walk = [&](Window* w) {
    if (!w) return false;
    for (Responder* r = w->firstResponder(); r; r = r->nextResponder()) {
      // A responder chain may end at the application. Stopping there lets the main window's chain
      // go first and leaves the application to be asked once, last.
      if (r == this) break;
      if (r->tryToPerform(action, sender)) return true;
    }
    return false;
  };
  if (walk(key_)) return true;
  if (main_ != key_ && walk(main_)) return true;
  return tryToPerform(action, sender);
}

bool Application::performKeyEquivalentInMenu(const Event& event) {
  return mainMenu_ && mainMenu_->performKeyEquivalent(event);
}

void Application::registerWindow(Window* window) {
  if (!hasWindow(window)) all_.push_back(window);
}

// Clears the pointers without calling the window and without choosing a new key window, unlike
// windowOrderedOut.
void Application::unregisterWindow(Window* window) {
  std::erase(all_, window);
  std::erase(ordered_, window);
  if (key_ == window) key_ = nullptr;
  if (main_ == window) main_ = nullptr;
}

void Application::orderWindowFront(Window* window) {
  // Removed first so that a window already on show is moved, not listed twice. With levels 3, 0, 0
  // in the list, a window of level 0 goes in at index 1: behind the 3, in front of its equals.
  std::erase(ordered_, window);
  // Higher levels stay in front of lower ones.
  auto at = std::find_if(ordered_.begin(), ordered_.end(), [&](Window* w) { return w->level() <= window->level(); });
  ordered_.insert(at, window);
}

void Application::windowOrderedOut(Window* window) {
  // Erased before the search below, so the window cannot be picked as its own successor.
  std::erase(ordered_, window);
  if (key_ == window) {
    key_->resignKeyWindow();
    // Cleared before setKeyWindow runs, which would otherwise make the same window resign a second
    // time.
    key_ = nullptr;
    for (auto* w : ordered_) {
      if (w->canBecomeKeyWindow()) {
        setKeyWindow(w);
        // The loop must end here: becoming key may reorder windows and invalidate the iteration.
        break;
      }
    }
  }
  // setKeyWindow may have moved main_ to the successor already, so it is cleared only if it still
  // points at this window.
  if (main_ == window) main_ = nullptr;
}

void Application::setKeyWindow(Window* window) {
  if (key_ == window) return;
  if (Window* previous = key_) {
    previous->resignKeyWindow();
    // Title-bar buttons and the focus ring look different in the key window. A window that
    // orders itself out as it resigns (a panel) has ended its key status there already.
    if (key_ == previous) previous->setViewsNeedDisplay(true);
  }
  // The pointer changes before becomeKeyWindow is called, so code run from there already finds the
  // new key window.
  key_ = window;
  if (window) window->setViewsNeedDisplay(true);
  // A window that cannot become main, or null, leaves main_ alone, so sendAction can still reach
  // the main window behind a key panel.
  if (window && window->canBecomeMainWindow()) main_ = window;
  if (window) window->becomeKeyWindow();
}

}  // namespace platform
