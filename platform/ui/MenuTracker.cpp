/*
 * Runs the open menus as a chain of windows, with the root menu at level 0 of windows_ and each
 * submenu one level deeper. open shows the root and installs an event monitor, which passes events
 * to handle and on to the key or pointer code. Those move the highlight, open and close submenus,
 * or end in chooseItem, which closes the whole chain before the item acts. Closing removes the
 * monitor first and then takes the windows down from the deepest, so the handlers can count on
 * windows_ having a last element.
 */
#include "platform/ui/MenuTracker.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/Application.h"
#include "platform/ui/ControlKeys.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/MenuWindow.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
// Letters typed within this long of each other find an item together.
constexpr double typeSelectPause = 1.0;

// Keeps a frame on the screen that holds most of it.
Rect keptOnScreen(Rect frame) {
  // With a visible range of 0 to 1000, a frame 200 wide at x 900 moves to 800. For a frame 1200
  // wide the upper limit would be -200, so max raises it to 0: std::clamp needs limits in order,
  // and the frame then starts at the near edge.
  auto screen = Screen::containing(frame);
  if (!screen) return frame;
  Rect v = screen->visibleFrame;
  frame.origin.x = std::clamp(frame.minX(), v.minX(), std::max(v.minX(), v.maxX() - frame.width()));
  frame.origin.y = std::clamp(frame.minY(), v.minY(), std::max(v.minY(), v.maxY() - frame.height()));
  return frame;
}

// The cast matters because tolower is undefined for negative char values, which bytes outside
// ASCII can be.
std::string lowered(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

MenuTracker& MenuTracker::shared() {
  static MenuTracker tracker;
  return tracker;
}

// Any menu already open is closed first, even if this one turns out to have nothing to show.
// Visible items are counted after onNeedsUpdate, since that callback may be what fills the menu.
bool MenuTracker::open(std::shared_ptr<Menu> menu, MenuItem* positioningItem, Point topLeft, Chooser chooser) {
  if (!menu) return false;
  cancel();
  if (menu->onNeedsUpdate) menu->onNeedsUpdate(*menu);
  bool any = std::any_of(menu->items().begin(), menu->items().end(), [](const MenuItemRef& i) { return !i->isHidden(); });
  if (!any) return false;
  auto window = std::make_unique<MenuWindow>(menu);
  int positioning = -1;
  if (positioningItem) {
    if (auto index = menu->indexOf(positioningItem)) positioning = static_cast<int>(*index);
  }
  double offset = positioning >= 0 ? MenuWindow::offsetOfItem(*menu, positioning) : 0;
  Size size = window->frame().size;
  // The y axis points up, so the height is subtracted to get the bottom edge. With topLeft.y 500,
  // offset 40 and height 200, the frame runs from 340 to 540, and the positioning item, 40 below
  // the top, lands on the given point.
  window->setFrame(keptOnScreen({topLeft.x, topLeft.y + offset - size.height, size.width, size.height}));
  window->setHighlightedIndex(window->isSelectable(positioning) ? positioning : -1);
  window->orderFront();
  windows_.push_back(std::move(window));
  chooser_ = std::move(chooser);
  const Event* current = Application::shared().currentEvent();
  // Remembers that a mouse press opened the menu, so that handlePointer can tell the release of
  // that press from a choice.
  awaitingOpeningRelease_ = current && current->isMouseDown();
  pointerVisitedMenu_ = false;
  typed_.clear();
  monitor_ = EventMonitor::addLocalMonitor([this](Window& w, const Event& e) { return handle(w, e); });
  return true;
}

void MenuTracker::cancel() { closeAll(); }

void MenuTracker::closeAll() {
  if (monitor_) EventMonitor::removeMonitor(monitor_);
  monitor_ = 0;
  chooser_ = nullptr;
  // Deepest first; each menu hears that it closed once its window has gone.
  while (!windows_.empty()) {
    auto window = std::move(windows_.back());
    windows_.pop_back();
    // This reference keeps the menu alive for the callback after its window is destroyed. The
    // window has already left windows_, so isOpen answers false for this menu by then.
    auto menu = window->menuRef();
    window->orderOut();
    window.reset();
    if (menu->onDidClose) menu->onDidClose(*menu);
  }
}

void MenuTracker::reset() {
  closeAll();
  awaitingOpeningRelease_ = false;
  pointerVisitedMenu_ = false;
}

bool MenuTracker::isOpen(const Menu& menu) const {
  return std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) { return &w->menu() == &menu; });
}

std::vector<MenuWindow*> MenuTracker::windows() const {
  std::vector<MenuWindow*> out;
  for (const auto& w : windows_) out.push_back(w.get());
  return out;
}

// A window that is not in the chain gives windows_.size(), which callers must treat as not found.
std::size_t MenuTracker::levelOf(const MenuWindow& window) const {
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    if (windows_[i].get() == &window) return i;
  }
  return windows_.size();
}

bool MenuTracker::chooseItem(MenuWindow& window, int index) {
  std::size_t level = levelOf(window);
  if (level >= windows_.size() || !window.isSelectable(index)) return false;
  auto menu = window.menuRef();
  MenuItemRef item;
  // itemAt gives a raw pointer, so the loop finds the shared reference to the same item, which
  // keeps it alive while everything closes.
  for (const auto& i : menu->items()) {
    if (i.get() == menu->itemAt(static_cast<std::size_t>(index))) item = i;
  }
  if (!item) return false;
  if (item->submenu()) {
    openSubmenu(level, index);
    return true;
  }
  // Everything closes before the item acts, as the item may open another menu or a sheet.
  Chooser chooser = level == 0 ? chooser_ : Chooser{};
  // This clears chooser_ and destroys the window passed in, so the chooser is copied beforehand
  // and the window must not be touched afterwards. The chooser is used for root items alone; an
  // item in a submenu performs itself.
  closeAll();
  if (chooser) {
    chooser(*item, index);
  } else {
    item->perform();
  }
  return true;
}

// Keeps levels 0 to level and closes the rest, deepest first: with three windows open, level 0
// closes two. The monitor and chooser stay, as the chain is still in use.
void MenuTracker::closeDeeperThan(std::size_t level) {
  while (windows_.size() > level + 1) {
    auto window = std::move(windows_.back());
    windows_.pop_back();
    auto menu = window->menuRef();
    window->orderOut();
    window.reset();
    if (menu->onDidClose) menu->onDidClose(*menu);
  }
}

void MenuTracker::openSubmenu(std::size_t level, int index) {
  if (level >= windows_.size()) return;
  MenuWindow& parent = *windows_[level];
  auto* item = parent.menu().itemAt(static_cast<std::size_t>(index));
  if (!item || !item->submenu() || !parent.isSelectable(index)) return;
  // Already open for this item.
  if (windows_.size() > level + 1 && windows_[level + 1]->menuRef() == item->submenu()) return;
  closeDeeperThan(level);
  auto submenu = item->submenu();
  if (submenu->onNeedsUpdate) submenu->onNeedsUpdate(*submenu);
  auto window = std::make_unique<MenuWindow>(submenu);
  Size size = window->frame().size;
  Rect row = parent.itemRect(index);
  double top = parent.frame().minY() + row.maxY() + MenuWindow::verticalPadding;
  // The submenu overlaps its parent by 3: a parent ending at x 300 puts it at 297. On the left, a
  // parent starting at 800 and a width of 200 give 603, so it ends at 803.
  Rect frame{parent.frame().maxX() - 3, top - size.height, size.width, size.height};
  // No room on the right: it opens to the left of its parent instead.
  if (auto screen = Screen::containing(parent.frame()); screen && frame.maxX() > screen->visibleFrame.maxX()) {
    frame.origin.x = parent.frame().minX() - size.width + 3;
  }
  window->setFrame(keptOnScreen(frame));
  window->orderFront();
  windows_.push_back(std::move(window));
}

void MenuTracker::moveHighlight(MenuWindow& window, int direction) {
  int count = static_cast<int>(window.menu().numberOfItems());
  if (count == 0) return;
  int at = window.highlightedIndex();
  // With nothing highlighted, the start lies just outside the list, so the first step lands on
  // item 0 going down or on the last item going up. Items that cannot be selected are stepped
  // over, and if none remains the highlight stays where it was.
  int i = at < 0 ? (direction > 0 ? -1 : count) : at;
  for (int step = 0; step < count; ++step) {
    i += direction;
    if (i < 0 || i >= count) return;  // the ends stop the highlight
    if (window.isSelectable(i)) {
      window.setHighlightedIndex(i);
      return;
    }
  }
}

void MenuTracker::typeSelect(const std::string& characters) {
  double now = mediaTime();
  // An "s" followed within the pause by "a" searches for titles starting with "sa"; after a longer
  // gap the search is for "a" alone. When nothing matches, the highlight stays and the typed
  // letters are kept.
  if (now - typedAt_ > typeSelectPause) typed_.clear();
  typedAt_ = now;
  typed_ += lowered(characters);
  MenuWindow& window = *windows_.back();
  for (std::size_t i = 0; i < window.menu().numberOfItems(); ++i) {
    int index = static_cast<int>(i);
    if (!window.isSelectable(index)) continue;
    if (lowered(window.menu().itemAt(i)->title()).starts_with(typed_)) {
      window.setHighlightedIndex(index);
      return;
    }
  }
}

bool MenuTracker::handle(Window& window, const Event& event) {
  // The handlers below use windows_.back(), which needs at least one open window.
  if (windows_.empty()) return false;
  switch (event.type) {
    case Event::Type::keyDown: handleKey(event); return true;
    case Event::Type::keyUp:
    case Event::Type::flagsChanged:
    case Event::Type::scrollWheel:
    case Event::Type::mouseEntered:
    case Event::Type::mouseExited: return true;
    default: handlePointer(window, event); return true;
  }
}

void MenuTracker::handlePointer(Window& window, const Event& event) {
  // The event may belong to any window, so its point is turned into screen coordinates to compare
  // it with every menu: (20, 30) in a window at (100, 50) becomes (120, 80).
  Point screen{window.frame().minX() + event.locationInWindow.x, window.frame().minY() + event.locationInWindow.y};
  // The deepest open menu under the pointer, and its item there.
  MenuWindow* over = nullptr;
  // Submenus overlap their parents, so the search starts at the deepest window.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if ((*it)->frame().contains(screen)) {
      over = it->get();
      break;
    }
  }
  int index = -1;
  if (over) {
    index = over->itemIndexAt({screen.x - over->frame().minX(), screen.y - over->frame().minY()});
  }
  switch (event.type) {
    case Event::Type::mouseMoved:
    case Event::Type::leftMouseDragged: {
      if (!over) {
        // Off every menu: only the deepest one lets its highlight go, unless a submenu is open.
        MenuWindow& deepest = *windows_.back();
        if (windows_.size() == 1 || deepest.highlightedIndex() >= 0) deepest.setHighlightedIndex(-1);
        return;
      }
      std::size_t level = levelOf(*over);
      pointerVisitedMenu_ = pointerVisitedMenu_ || over->isSelectable(index);
      over->setHighlightedIndex(over->isSelectable(index) ? index : -1);
      auto* item = over->isSelectable(index) ? over->menu().itemAt(static_cast<std::size_t>(index)) : nullptr;
      if (item && item->submenu()) {
        openSubmenu(level, index);
      } else if (index >= 0) {
        // Moving onto an item without a submenu closes deeper menus, while an index of -1, where
        // no item lies, leaves them open.
        closeDeeperThan(level);
      }
      return;
    }
    case Event::Type::leftMouseDown:
    case Event::Type::rightMouseDown:
    case Event::Type::otherMouseDown:
      // A new press ends the wait for the opening release, so letting go of this one can choose an
      // item.
      awaitingOpeningRelease_ = false;
      if (!over) closeAll();  // a press outside every menu closes them and goes no further
      return;
    case Event::Type::leftMouseUp:
    case Event::Type::rightMouseUp: {
      bool opening = awaitingOpeningRelease_;
      awaitingOpeningRelease_ = false;
      // The release of the press that opened the menu, before the pointer went to any item,
      // leaves it open: a click opens a menu, even where the menu now covers the button.
      if (opening && !pointerVisitedMenu_) return;
      if (over && over->isSelectable(index)) {
        chooseItem(*over, index);
        return;
      }
      // Over the menu's padding or a separator it stays; elsewhere a drag that ends off the
      // items closes it.
      if (!over) closeAll();
      return;
    }
    default: return;
  }
}

void MenuTracker::handleKey(const Event& event) {
  // This refers to the window object and not to its slot in windows_, so it stays valid when
  // openSubmenu grows the vector.
  MenuWindow& deepest = *windows_.back();
  std::size_t level = windows_.size() - 1;
  switch (ControlKeys::of(event)) {
    case ControlKeys::Key::down: moveHighlight(deepest, 1); return;
    case ControlKeys::Key::up: moveHighlight(deepest, -1); return;
    case ControlKeys::Key::right: {
      int at = deepest.highlightedIndex();
      auto* item = deepest.isSelectable(at) ? deepest.menu().itemAt(static_cast<std::size_t>(at)) : nullptr;
      if (item && item->submenu()) {
        openSubmenu(level, at);
        // The size check confirms that a submenu is open. A new one has no highlight yet, so this
        // picks its first selectable item.
        if (windows_.size() > level + 1) moveHighlight(*windows_.back(), 1);
      }
      return;
    }
    case ControlKeys::Key::left:
      // Closes just the deepest menu: from level 2, levels 0 and 1 remain. In the root menu the
      // key does nothing.
      if (level > 0) closeDeeperThan(level - 1);
      return;
    case ControlKeys::Key::returnKey:
    case ControlKeys::Key::enter:
    case ControlKeys::Key::space: {
      int at = deepest.highlightedIndex();
      if (!deepest.isSelectable(at)) {
        closeAll();
        return;
      }
      auto* item = deepest.menu().itemAt(static_cast<std::size_t>(at));
      if (item->submenu()) {
        openSubmenu(level, at);
        if (windows_.size() > level + 1) moveHighlight(*windows_.back(), 1);
        return;
      }
      chooseItem(deepest, at);
      return;
    }
    case ControlKeys::Key::escape: closeAll(); return;
    case ControlKeys::Key::tab: return;
    default: break;
  }
  if (event.characters == "." && (event.modifierFlags & ModifierFlag::command)) {
    closeAll();
    return;
  }
  // Lets printable text through to type selection. The unsigned cast keeps bytes of 0x80 and
  // above, as in UTF-8 letters, from comparing as negative and being dropped.
  if (!event.characters.empty() && !ControlKeys::hasChordModifier(event) &&
      static_cast<unsigned char>(event.characters[0]) >= 0x20 && event.characters[0] != 0x7f) {
    typeSelect(event.characters);
  }
}

// The menu's own entry points.

bool Menu::popUp(MenuItem* positioningItem, Point location, View* view) {
  // The tracker shares ownership of the menu while it is open, so a menu not held by a shared_ptr
  // cannot be shown.
  auto self = weak_from_this().lock();
  if (!self) return false;
  Point screen = location;
  if (view) {
    Window* window = view->window();
    if (!window) return false;
    Point inWindow = view->convertPointToView(location, nullptr);
    screen = {window->frame().minX() + inWindow.x, window->frame().minY() + inWindow.y};
  }
  return MenuTracker::shared().open(self, positioningItem, screen);
}

void Menu::cancelTracking() {
  // An open submenu counts as open too, and cancelling it closes the whole chain, including its
  // parents.
  if (isOpen()) MenuTracker::shared().cancel();
}

bool Menu::isOpen() const { return MenuTracker::shared().isOpen(*this); }

bool Menu::performActionForItemAtIndex(std::size_t index) {
  auto* item = itemAt(index);
  if (!item || !item->isEnabled() || item->isSeparatorItem()) return false;
  // An open menu goes through chooseItem, so the chain closes before the item acts and an item
  // with a submenu opens it instead. A closed menu performs the item directly.
  if (isOpen()) {
    for (auto* window : MenuTracker::shared().windows()) {
      if (&window->menu() == this) return MenuTracker::shared().chooseItem(*window, static_cast<int>(index));
    }
  }
  return item->perform();
}

}  // namespace platform
