#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/EventMonitor.h"
#include "platform/ui/Menu.h"

namespace platform {

class MenuWindow;
class Window;

// The one open menu of the program and the submenus opened from it. While a menu is open the
// tracker watches every window's events: the pointer highlights items and opens submenus as it
// rests on them, a release on an item chooses it, a press outside the menus closes them; the
// arrow keys move through the items and into and out of submenus, Return, Enter and Space
// choose, Escape closes, and typed letters find an item by its title. The chosen item is
// performed once every menu window has gone.
class MenuTracker final {
 public:
  // How a chosen item of the first menu is performed: a pop-up button selects it. Items of
  // submenus, and menus opened without one, perform the item itself.
  using Chooser = std::function<void(MenuItem& item, int index)>;

  static MenuTracker& shared();

  // Opens `menu` with the top-left corner of `positioningItem`'s row (or of the menu) at
  // `topLeft` on the screen, kept on the screen. Closes any menu open before. False when the
  // menu has no item to show.
  bool open(std::shared_ptr<Menu> menu, MenuItem* positioningItem, Point topLeft, Chooser chooser = {});
  // Closes everything, choosing nothing.
  void cancel();

  bool isTracking() const { return !windows_.empty(); }
  bool isOpen(const Menu& menu) const;
  // The open menu windows, the first menu first.
  std::vector<MenuWindow*> windows() const;
  // Chooses the item of one of the open windows (as a release over it does).
  bool chooseItem(MenuWindow& window, int index);
  // Forgets everything, for tests that start afresh.
  void reset();

 private:
  MenuTracker() = default;
  bool handle(Window& window, const Event& event);
  void handlePointer(Window& window, const Event& event);
  void handleKey(const Event& event);
  // Opens the submenu of the item at `index` of window `level`, closing deeper windows.
  void openSubmenu(std::size_t level, int index);
  void closeDeeperThan(std::size_t level);
  void moveHighlight(MenuWindow& window, int direction);
  void typeSelect(const std::string& characters);
  void closeAll();
  std::size_t levelOf(const MenuWindow& window) const;

  std::vector<std::unique_ptr<MenuWindow>> windows_;
  Chooser chooser_;
  EventMonitor::Token monitor_ = 0;
  bool awaitingOpeningRelease_ = false;
  bool pointerVisitedMenu_ = false;
  std::string typed_;
  double typedAt_ = -10;
};

}  // namespace platform
