#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/Appearance.h"
#include "platform/ui/Event.h"
#include "platform/ui/Responder.h"

namespace platform {

class DisplayServer;
class Menu;
class TextClipboard;
class TextInputContext;
class Window;

// The one application object of a program: how it presents itself (activation policy), its
// appearance, its windows in front-to-back order, the key and main window, the main menu, and
// the end of every responder chain.
class Application final : public Responder {
 public:
  using ObserverToken = std::uint64_t;
  enum class ActivationPolicy { regular, accessory, prohibited };

  static Application& shared();
  // Forgets windows, menu, appearance and policy and installs a fresh headless display, for
  // tests that start afresh.
  static void resetForTesting();

  ActivationPolicy activationPolicy() const { return policy_; }
  bool setActivationPolicy(ActivationPolicy policy);
  bool isActive() const { return active_; }
  // Makes the program the active one; when it was not, the became-active observers are told.
  void activate();
  void deactivate();
  // The display reports that the keyboard moved into one of the program's windows from another
  // program (true) or out of all of them (false). A headless display has no other programs:
  // tests post these themselves. Becoming active tells the became-active observers; resigning
  // only marks the program inactive (its windows stay where they are).
  void displayDidChangeActivation(bool active);
  // Called each time the program becomes the active one, in order of registration.
  ObserverToken observeDidBecomeActive(std::function<void()> observer);
  void removeDidBecomeActiveObserver(ObserverToken token);

  // The application's own appearance (none: follow the system).
  AppearanceRef appearance() const { return appearance_; }
  void setAppearance(AppearanceRef appearance);
  AppearanceRef effectiveAppearance() const;
  // Tells every window that the system appearance or contrast changed.
  void systemAppearanceDidChange();

  // Windows, front first.
  const std::vector<Window*>& orderedWindows() const { return ordered_; }
  std::vector<Window*> windows() const { return all_; }
  bool hasWindow(const Window* window) const;
  Window* keyWindow() const { return key_; }
  Window* mainWindow() const { return main_; }

  // Where text editing cuts, copies and pastes: in-process until the program connects the
  // system's pasteboard (the two libraries never include each other).
  TextClipboard& textClipboard();
  void setTextClipboard(std::shared_ptr<TextClipboard> clipboard);
  // The display's input method, which text views offer their keys to first; none without one.
  TextInputContext* textInputContext() const { return textInputContext_.get(); }
  void setTextInputContext(std::shared_ptr<TextInputContext> context) { textInputContext_ = std::move(context); }
  // The display the windows appear on: headless unless the program's start or a test installs
  // another. Installing one moves every window over (detached from the old, attached to the
  // new, shown again where it was visible).
  DisplayServer& displayServer();
  void setDisplayServer(std::shared_ptr<DisplayServer> server);
  // The display server tells of screens that came, went or changed; observers run in order of
  // registration.
  void screenParametersDidChange();
  ObserverToken observeScreenParameters(std::function<void()> observer);
  void removeScreenParametersObserver(ObserverToken token);

  Menu* mainMenu() const { return mainMenu_.get(); }
  void setMainMenu(std::shared_ptr<Menu> menu) { mainMenu_ = std::move(menu); }

  // The event being dispatched, if any.
  const Event* currentEvent() const { return currentEvent_; }
  void setCurrentEvent(const Event* event) { currentEvent_ = event; }
  // Hands an event to its window (or the key window).
  void sendEvent(const Event& event);
  // Sends an action to `target`, or without one along the key window's responder chain, then
  // the main window's, then to the application itself. True when someone performed it.
  bool sendAction(std::string_view action, Responder* target, Responder* sender);
  bool performKeyEquivalentInMenu(const Event& event);

  // Used by windows.
  void registerWindow(Window* window);
  void unregisterWindow(Window* window);
  void orderWindowFront(Window* window);
  void windowOrderedOut(Window* window);
  void setKeyWindow(Window* window);

 private:
  ActivationPolicy policy_ = ActivationPolicy::regular;
  bool active_ = false;
  AppearanceRef appearance_;
  std::vector<Window*> all_;
  std::vector<Window*> ordered_;
  Window* key_ = nullptr;
  Window* main_ = nullptr;
  std::shared_ptr<Menu> mainMenu_;
  const Event* currentEvent_ = nullptr;
  std::shared_ptr<TextClipboard> textClipboard_;
  std::shared_ptr<TextInputContext> textInputContext_;
  std::shared_ptr<DisplayServer> displayServer_;
  std::vector<std::pair<ObserverToken, std::function<void()>>> screenObservers_;
  std::vector<std::pair<ObserverToken, std::function<void()>>> activationObservers_;
  void becameActive();
  ObserverToken nextObserverToken_ = 1;
};

}  // namespace platform
