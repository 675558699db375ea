#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace platform {

class Menu;
class View;

// One entry of a menu: a title, an action sent to a target (or, with none, along the
// responder chain), an optional key equivalent with its modifiers, and state.
class MenuItem final : public Responder {
 public:
  enum class State { off, on, mixed };

  MenuItem(std::string title, std::string action, std::string keyEquivalent);
  static std::shared_ptr<MenuItem> separator();

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& action() const { return action_; }
  void setAction(std::string action) { action_ = std::move(action); }
  Responder* target() const { return target_.get(); }
  void setTarget(Responder* target) { target_ = target; }
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string key) { keyEquivalent_ = std::move(key); }
  std::uint64_t keyEquivalentModifierMask() const { return modifiers_; }
  void setKeyEquivalentModifierMask(std::uint64_t mask) { modifiers_ = mask; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  State state() const { return state_; }
  void setState(State state) { state_ = state; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool on) { hidden_ = on; }
  bool isSeparatorItem() const { return separator_; }
  std::optional<std::string> toolTip() const { return toolTip_; }
  void setToolTip(std::optional<std::string> tip) { toolTip_ = std::move(tip); }
  // Any value the owner keeps with the item (the setting it stands for).
  const std::any& representedObject() const { return representedObject_; }
  void setRepresentedObject(std::any value) { representedObject_ = std::move(value); }
  const std::optional<Image>& image() const { return image_; }
  void setImage(std::optional<Image> image) { image_ = std::move(image); }
  Menu* menu() const { return menu_; }
  std::shared_ptr<Menu> submenu() const { return submenu_; }
  void setSubmenu(std::shared_ptr<Menu> submenu);

  // Called before the action is sent, for owners that handle items directly.
  std::function<void(MenuItem&)> onSelect;
  // Chooses the item as a person would: runs onSelect and sends the action.
  bool perform();
  // Whether a key event is this item's equivalent (same key, same chord modifiers).
  bool matches(const Event& event) const;

 private:
  friend class Menu;
  std::string title_;
  std::string action_;
  std::string keyEquivalent_;
  std::uint64_t modifiers_ = ModifierFlag::command;
  WeakHandle<Responder> target_;
  int tag_ = 0;
  State state_ = State::off;
  bool enabled_ = true;
  bool hidden_ = false;
  bool separator_ = false;
  std::optional<std::string> toolTip_;
  std::any representedObject_;
  std::optional<Image> image_;
  Menu* menu_ = nullptr;
  std::shared_ptr<Menu> submenu_;
};

using MenuItemRef = std::shared_ptr<MenuItem>;

class Menu final : public std::enable_shared_from_this<Menu> {
 public:
  explicit Menu(std::string title = {}) : title_(std::move(title)) {}
  ~Menu();

  const std::string& title() const { return title_; }
  const std::vector<MenuItemRef>& items() const { return items_; }
  std::size_t numberOfItems() const { return items_.size(); }
  MenuItem* itemAt(std::size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
  MenuItem* itemWithTitle(std::string_view title) const;
  std::optional<std::size_t> indexOf(const MenuItem* item) const;
  void addItem(MenuItemRef item);
  MenuItemRef addItem(std::string title, std::string action = {}, std::string keyEquivalent = {});
  void insertItem(MenuItemRef item, std::size_t index);
  void removeItemAt(std::size_t index);
  void removeAllItems();

  // The first enabled item, here or in a submenu, whose key equivalent the event is; it is
  // performed. True when one was.
  bool performKeyEquivalent(const Event& event);

  // The menu shown no narrower than this.
  double minimumWidth() const { return minimumWidth_; }
  void setMinimumWidth(double width) { minimumWidth_ = width; }
  // Asked just before the menu is shown (a submenu each time it opens), so that its owner can
  // fill it then.
  std::function<void(Menu&)> onNeedsUpdate;
  // After the menu (and its submenus) closed, whether or not an item was chosen.
  std::function<void(Menu&)> onDidClose;

  // Shows the menu in a window of its own, with `positioningItem` (or, without one, the top of
  // the menu) at `location` in the view's coordinates (in screen coordinates when there is no
  // view). A person then chooses with the pointer or the keys; the chosen item is performed
  // after the menu has closed. Returns at once; false when the menu has nothing to show.
  bool popUp(MenuItem* positioningItem, Point location, View* view);
  // Closes the menu if it is open, choosing nothing.
  void cancelTracking();
  bool isOpen() const;
  // Chooses the item at the index as a person would (closing the menu if it is open).
  bool performActionForItemAtIndex(std::size_t index);

 private:
  std::string title_;
  std::vector<MenuItemRef> items_;
  double minimumWidth_ = 0;
};

}  // namespace platform
