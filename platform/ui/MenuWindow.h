#pragma once

#include <memory>

#include "platform/graphics/Font.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace platform {

// The window an open menu is shown in: a rounded card of rows, one per visible item, the
// highlighted row in the accent colour. It never takes the keyboard: while a menu is open the
// menu tracker reads the keys and the pointer of every window (see MenuTracker).
class MenuWindow final : public Window {
 public:
  static constexpr double itemHeight = 22;
  static constexpr double separatorHeight = 11;
  static constexpr double verticalPadding = 5;
  // Room on the left for the check mark and on the right for a submenu's arrow.
  static constexpr double leadingColumn = 21;
  static constexpr double trailingColumn = 21;
  // The room of the items' images, when any item has one.
  static constexpr double imageColumn = 20;
  static constexpr double cornerRadius = 6;

  explicit MenuWindow(std::shared_ptr<Menu> menu);

  Menu& menu() const { return *menu_; }
  const std::shared_ptr<Menu>& menuRef() const { return menu_; }
  // The highlighted item's index in the menu, −1 for none.
  int highlightedIndex() const { return highlighted_; }
  void setHighlightedIndex(int index);
  // The item whose row holds a point in window coordinates, −1 for none (separators and
  // padding included).
  int itemIndexAt(Point inWindow) const;
  // An item's row in window coordinates (empty for hidden items).
  Rect itemRect(int index) const;
  // Whether a person can choose or open the item.
  bool isSelectable(int index) const;

  // The size the menu needs, at least its minimum width.
  static Size sizeFor(const Menu& menu);
  // From the top of the menu to the top of the item's row.
  static double offsetOfItem(const Menu& menu, int index);
  // From the leading edge of a row to where its title starts (after the check mark column and,
  // when any item has one, the image column).
  static double titleInset(const Menu& menu);
  // From the top of an item's row to its title's baseline.
  static double titleBaseline(const MenuItem& item);
  static const Font& font();

  bool canBecomeKeyWindow() const override { return false; }

 private:
  std::shared_ptr<Menu> menu_;
  int highlighted_ = -1;
};

}  // namespace platform
