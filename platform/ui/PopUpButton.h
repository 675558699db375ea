#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Control.h"
#include "platform/ui/Menu.h"

namespace platform {

// A button that shows its selected menu item's title and offers the others in a menu. A press
// (or, with the keyboard focus, the space bar) opens the menu in a window of its own with the
// selected item over the button, and the item a person chooses there is selected; the arrow
// keys step through the items without opening it. choose() chooses as a person would.
class PopUpButton : public Control {
 public:
  static constexpr double height = 22;
  // An item's image is shown this large, before its title, in the button as in its menu.
  static constexpr double imageSide = 16;
  static constexpr double imageGap = 4;

  PopUpButton();

  Menu& menu() { return *menu_; }
  const Menu& menu() const { return *menu_; }
  // Replaces the menu; the first item becomes the selected one.
  void setMenu(std::shared_ptr<Menu> menu);
  MenuItem* itemAtIndex(int index) const;
  int indexOfItemWithTag(int tag) const;
  // False (and nothing selected) when no item has the tag.
  bool selectItemWithTag(int tag);
  int selectedTag() const;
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
  // As a person choosing the item from the menu: selects it, then sends the item's own action
  // when it has one and the button's otherwise (onAction hears of every choice).
  void choose(int index);
  // Opens the menu as a press does; false when it has no items or the button is disabled.
  bool openMenu();
  bool isMenuOpen() const { return menu_->isOpen(); }
  // After its items' titles or images were changed in place: measures and draws anew.
  void synchronizeTitleAndSelectedItem();
  const Font& font() const { return font_; }
  // A smaller font makes a narrower button, for rows of several pop-ups.
  void setFont(Font font);

  Size intrinsicContentSize() const override;
  Size fittingSize() const override;
  std::optional<double> firstBaselineOffsetFromTop() const override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  bool acceptsFirstResponder() const override;
  void keyDown(const Event& event) override;
  void mouseDown(const Event& event) override;

  std::string accessibilityRole() const override { return AccessibilityRole::popUpButton; }
  AccessibilityValue accessibilityValue() const override { return titleOfSelectedItem(); }
  bool isAccessibilityElement() const override { return true; }

 private:
  bool showsImages() const;
  // From the button's leading edge to where the title starts.
  double titleInset() const;
  // From the top of the button's 22 points to the baseline of its laid-out title.
  double titleBaseline(const TextLayout& title) const;
  std::shared_ptr<Menu> menu_;
  int selected_ = -1;
  Font font_ = Font::system(13);
  // The widest title last measured, with the titles and font it was measured for: a layout asks
  // again and again, and a long menu's titles took long to shape each time.
  mutable std::vector<std::string> measuredTitles_;
  mutable std::optional<Font> measuredFont_;
  mutable double measuredWidest_ = 0;
};

}  // namespace platform
