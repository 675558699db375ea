#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"
#include "platform/ui/Menu.h"

namespace platform {

// A button that shows its selected menu item's title and offers the others in a menu. With no
// screen to pop a menu up on, a person's choice arrives through choose(); the arrow keys step
// through the items while the button has the keyboard focus.
class PopUpButton : public Control {
 public:
  static constexpr double height = 22;

  PopUpButton();

  Menu& menu() { return *menu_; }
  const Menu& menu() const { return *menu_; }
  void addItemWithTitle(std::string title);
  void addItemsWithTitles(const std::vector<std::string>& titles);
  void removeAllItems();
  std::size_t numberOfItems() const { return menu_->numberOfItems(); }
  std::vector<std::string> itemTitles() const;

  // −1 when nothing is selected.
  int indexOfSelectedItem() const { return selected_; }
  MenuItem* selectedItem() const;
  std::string titleOfSelectedItem() const;
  // Selects without sending the action; an index outside the items selects nothing.
  void selectItemAtIndex(int index);
  // As a person choosing the item from the menu: selects it and sends the action.
  void choose(int index);

  Size intrinsicContentSize() const override;
  Size fittingSize() const override;
  std::optional<double> firstBaselineOffsetFromTop() const override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  bool acceptsFirstResponder() const override;
  void keyDown(const Event& event) override;

  std::string accessibilityRole() const override { return AccessibilityRole::popUpButton; }
  AccessibilityValue accessibilityValue() const override { return titleOfSelectedItem(); }
  bool isAccessibilityElement() const override { return true; }

 private:
  std::shared_ptr<Menu> menu_;
  int selected_ = -1;
  Font font_ = Font::system(13);
};

}  // namespace platform
