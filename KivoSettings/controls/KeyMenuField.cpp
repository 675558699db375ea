/*
 * Shows one modifier set and lets another be picked from a menu. openMenu builds a new menu from
 * choices_ at each opening, a picked item comes back through itemChosen, and onChoose reports it.
 * selected_ stays as it is until the owner calls setSelected, so a refused choice needs no
 * undoing.
 */
#include "KivoSettings/controls/KeyMenuField.h"

#include <any>
#include <cstdint>

#include "KivoSettings/controls/KeyNames.h"
#include "platform/ui/AccessibilityElement.h"
#include "platform/ui/DynamicColor.h"

namespace kivo {

KeyMenuField::KeyMenuField() {
  setFrameSize(naturalSize);
  chevron_ = std::make_shared<platform::ImageView>();
  (void)chevron_->setSymbol("chevron.up.chevron.down", 9, platform::FontWeight::semibold);
  chevron_->setAccessibilityElement(false);
  addSubview(chevron_);
  refresh();
}

void KeyMenuField::setChoices(std::vector<ModifierKeys> choices) {
  choices_ = std::move(choices);
  refresh();
}

void KeyMenuField::setSelected(ModifierKeys selected) {
  selected_ = selected;
  refresh();
}

std::string KeyMenuField::displayText(bool) const { return selected_.isEmpty() ? "None" : modifierNames(selected_); }

void KeyMenuField::refresh() {
  RecorderField::refresh();
  // The constructor sizes the field before it makes the chevron, so refresh and layout both allow
  // for there being none yet.
  if (chevron_) {
    chevron_->setContentTintColor(isEnabled() ? platform::DynamicColor::secondaryLabel()
                                              : platform::DynamicColor::tertiaryLabel());
  }
}

void KeyMenuField::layout() {
  RecorderField::layout();
  if (!chevron_) return;
  platform::Size size = chevron_->intrinsicContentSize();
  platform::Rect b = bounds();
  // Keeps 8 points free at the right edge: in a field 100 wide, a chevron 10 wide starts at 82.
  chevron_->setFrame({b.maxX() - 8 - size.width, b.midY() - size.height / 2, size.width, size.height});
}

void KeyMenuField::openMenu() {
  if (!isEnabled() || choices_.empty()) return;
  menu_ = std::make_shared<platform::Menu>();
  platform::MenuItem* on = nullptr;
  // The field owns the menu, and the menu's items own these handlers; a strong reference here
  // would keep all of them alive in a circle.
  std::weak_ptr<platform::View> weak = weak_from_this();
  for (ModifierKeys choice : choices_) {
    auto item = menu_->addItem(modifierNames(choice));
    // itemChosen reads this back as std::int64_t. any_cast does not convert, so with another type
    // each choice would be silently dropped.
    item->setRepresentedObject(choice.rawValue);
    item->setState(choice == selected_ ? platform::MenuItem::State::on : platform::MenuItem::State::off);
    item->onSelect = [weak](platform::MenuItem& chosen) {
      if (auto view = weak.lock()) static_cast<KeyMenuField&>(*view).itemChosen(chosen);
    };
    if (choice == selected_ && on == nullptr) on = item.get();
  }
  menu_->setMinimumWidth(bounds().size.width);
  (void)menu_->popUp(on, {0, bounds().size.height}, this);
}

void KeyMenuField::itemChosen(const platform::MenuItem& item) {
  const auto* raw = std::any_cast<std::int64_t>(&item.representedObject());
  if (raw == nullptr) return;
  ModifierKeys chosen{*raw};
  bool offered = false;
  // Checked against the present list, since choices_ may have been replaced after the menu was
  // built.
  for (ModifierKeys choice : choices_) offered = offered || choice == chosen;
  if (!offered || chosen == selected_) return;
  if (onChoose) onChoose(chosen);
}

void KeyMenuField::mouseDown(const platform::Event&) { openMenu(); }

std::string KeyMenuField::accessibilityRole() const { return platform::AccessibilityRole::popUpButton; }

bool KeyMenuField::accessibilityPerformPress() {
  if (!isEnabled()) return false;
  openMenu();
  return true;
}

}  // namespace kivo
