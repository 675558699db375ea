/*
 * Holds the items of a menu and carries out their actions. Each item in a menu points back to it
 * through menu_, which the insert and remove methods and the destructor keep up to date. A key
 * event goes through Menu::performKeyEquivalent, down into submenus, to MenuItem::matches and then
 * perform, which runs onSelect before sending the action.
 */
#include "platform/ui/Menu.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/Application.h"

namespace platform {

MenuItem::MenuItem(std::string title, std::string action, std::string keyEquivalent)
    : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent)) {}

std::shared_ptr<MenuItem> MenuItem::separator() {
  auto item = std::make_shared<MenuItem>("", "", "");
  item->separator_ = true;
  // perform checks both flags, so enabling a separator later still does not let it be chosen.
  item->enabled_ = false;
  return item;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) { submenu_ = std::move(submenu); }

bool MenuItem::perform() {
  if (!enabled_ || separator_) return false;
  if (onSelect) onSelect(*this);
  // With no action, the result tells whether a handler ran; with one, either a handler or a
  // successful send counts as true.
  if (action_.empty()) return static_cast<bool>(onSelect);
  return Application::shared().sendAction(action_, target_.get(), this) || static_cast<bool>(onSelect);
}

bool MenuItem::matches(const Event& event) const {
  if (keyEquivalent_.empty() || event.type != Event::Type::keyDown) return false;
  // Modifier flags outside these four are ignored in the comparison. An equivalent "S" with the
  // default mask wants Command and Shift, and matches a typed "S" or "s".
  constexpr std::uint64_t chord =
      ModifierFlag::command | ModifierFlag::control | ModifierFlag::option | ModifierFlag::shift;
  std::uint64_t wanted = modifiers_ & chord;
  std::string key = keyEquivalent_;
  // An upper-case equivalent implies Shift, as the platform reads it.
  if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) {
    wanted |= ModifierFlag::shift;
    key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  }
  std::string typed = event.charactersIgnoringModifiers;
  if (typed.size() == 1) typed[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(typed[0])));
  return (event.modifierFlags & chord) == wanted && typed == key;
}

Menu::~Menu() {
  // Items are shared and may outlive the menu, so their raw back pointers must be cleared.
  for (auto& item : items_) item->menu_ = nullptr;
}

MenuItem* Menu::itemWithTitle(std::string_view title) const {
  for (auto& item : items_) {
    if (item->title() == title) return item.get();
  }
  return nullptr;
}

std::optional<std::size_t> Menu::indexOf(const MenuItem* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == item) return i;
  }
  return std::nullopt;
}

void Menu::addItem(MenuItemRef item) { insertItem(std::move(item), items_.size()); }

MenuItemRef Menu::addItem(std::string title, std::string action, std::string keyEquivalent) {
  auto item = std::make_shared<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent));
  addItem(item);
  return item;
}

void Menu::insertItem(MenuItemRef item, std::size_t index) {
  if (!item) return;
  item->menu_ = this;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), std::move(item));
}

void Menu::removeItemAt(std::size_t index) {
  if (index >= items_.size()) return;
  items_[index]->menu_ = nullptr;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Menu::removeAllItems() {
  for (auto& item : items_) item->menu_ = nullptr;
  items_.clear();
}

bool Menu::performKeyEquivalent(const Event& event) {
  // Walks a copy, because a handler may add or remove items while the loop runs. A submenu is
  // searched before its own item, even when that item is disabled.
  for (auto& item : std::vector<MenuItemRef>(items_)) {
    if (item->isHidden()) continue;
    if (item->submenu() && item->submenu()->performKeyEquivalent(event)) return true;
    if (item->isEnabled() && item->matches(event)) {
      item->perform();
      return true;
    }
  }
  return false;
}

}  // namespace platform
