/*
 * Lays out, draws and hit-tests the rows of an open menu. sizeFor and offsetOfItem walk the items
 * with the same heights and both skip hidden ones, so the window's size and the rows agree.
 * itemRect turns an offset from the top into a rectangle measured from the bottom, and drawing,
 * hit-testing and accessibility frames all go through it. The view reads the menu and the
 * highlight back from its window on each draw, so a new highlight needs no more than a redraw. The
 * size is worked out once, in the constructor, from the menu as it then stands.
 */
#include "platform/ui/MenuWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/MenuTracker.h"
#include "platform/foundation/KeyNames.h"

namespace platform {

namespace {

// "Ctrl+Alt+K": the modifiers of an item's key equivalent in words, then its key. Command shows
// as Control, the key our windows answer to for it.
std::string keyEquivalentText(const MenuItem& item) {
  // Without a key the modifiers do not matter: the text is empty, and callers take its zero width
  // to mean no key column.
  if (item.keyEquivalent().empty()) return {};
  std::string out;
  std::uint64_t m = item.keyEquivalentModifierMask();
  std::string key = item.keyEquivalent();
  // An upper-case letter implies Shift. "K" with Command gives the prefix for Control and Shift,
  // "k" that for Control alone; both then show a capital K, so the prefix is what tells them
  // apart.
  if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) m |= ModifierFlag::shift;
  out = KeyNames::prefix({(m & (ModifierFlag::control | ModifierFlag::command)) != 0, (m & ModifierFlag::option) != 0,
                          (m & ModifierFlag::shift) != 0, false, false});
  // Return and Escape are control characters with nothing to draw, so they are named before the
  // loop that upper-cases the rest.
  if (key == "\r") return out + "Return";
  if (key == "\x1b") return out + "Esc";
  for (auto& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return out + key;
}

// Rounded up to a whole number, so 41.2 takes 42 and the column is never a fraction short of its
// text.
double textWidth(const std::string& text) {
  if (text.empty()) return 0;
  return std::ceil(TextLayout::measure(AttributedString(text, TextAttributes{MenuWindow::font(), Color::black(), 0})).width);
}

// Hidden items do not count, so hiding the last item with an image also drops the image column.
// sizeFor and titleInset both ask here, which keeps the width and the start of the titles in step.
bool hasImages(const Menu& menu) {
  return std::any_of(menu.items().begin(), menu.items().end(),
                     [](const MenuItemRef& i) { return !i->isHidden() && i->image(); });
}

// One item as the accessibility tree sees it.
class MenuItemElement final : public AccessibilityElement {
 public:
  MenuItemElement(MenuWindow& window, int index) : window_(window), index_(index) {}
  bool isAccessibilityElement() const override { return true; }
  std::string accessibilityRole() const override { return AccessibilityRole::menuItem; }
  std::string accessibilityLabel() const override {
    // The element holds an index, not the item, and looks the item up on each call; an index
    // without an item reads as an empty title.
    auto* item = window_.menu().itemAt(static_cast<std::size_t>(index_));
    return item ? item->title() : std::string();
  }
  AccessibilityValue accessibilityValue() const override {
    auto* item = window_.menu().itemAt(static_cast<std::size_t>(index_));
    // Only the on state reads as true; the state drawn as a dash reads as false, like off.
    return item && item->state() == MenuItem::State::on;
  }
  bool isAccessibilitySelected() const override { return window_.highlightedIndex() == index_; }
  Rect accessibilityFrameInParentSpace() const override { return window_.itemRect(index_); }
  bool accessibilityPerformPress() override {
    // Separators, hidden items and disabled items refuse the press before the tracker is asked.
    if (!window_.isSelectable(index_)) return false;
    return MenuTracker::shared().chooseItem(window_, index_);
  }

 private:
  // A plain reference: the window must outlive the element.
  MenuWindow& window_;
  int index_;
};

class MenuView final : public View {
 public:
  explicit MenuView(MenuWindow& window) : owner_(window) {}

  void draw(GraphicsContext& c, const Rect&) override {
    bool dark = Appearance::currentDrawing()->isDark();
    // Half a point in, a line one point wide covers whole points instead of straddling two, and
    // the border stays inside the view.
    Rect card = bounds().insetBy(0.5, 0.5);
    c.setFillColor(dark ? Color::rgb255(44, 44, 46) : Color::rgb255(246, 246, 246));
    c.fill(Path::roundedRect(card, MenuWindow::cornerRadius, CornerCurve::continuous));
    c.setStrokeColor(dark ? Color::white(1, 0.2) : Color::white(0, 0.14));
    c.setLineWidth(1);
    c.stroke(Path::roundedRect(card, MenuWindow::cornerRadius, CornerCurve::continuous));
    const Menu& menu = owner_.menu();
    const double titleInset = MenuWindow::titleInset(menu);
    for (std::size_t i = 0; i < menu.numberOfItems(); ++i) {
      const MenuItem& item = *menu.itemAt(i);
      if (item.isHidden()) continue;
      Rect row = owner_.itemRect(static_cast<int>(i));
      if (item.isSeparatorItem()) {
        c.setFillColor(DynamicColor::separator().resolved());
        // A separator row from 27 to 38 has its middle at 32.5, so the line fills 32 to 33, with 5
        // free on either side.
        c.fillRect({row.minX() + 10, std::floor(row.midY()), row.width() - 20, 1});
        continue;
      }
      // The window may hold a disabled item as its highlight; it is not painted as one.
      // Highlighted therefore implies enabled when the text colour is picked below.
      bool highlighted = owner_.highlightedIndex() == static_cast<int>(i) && owner_.isSelectable(static_cast<int>(i));
      if (highlighted) {
        c.setFillColor(DynamicColor::controlAccent().resolved());
        c.fill(Path::roundedRect(row.insetBy(5, 0), 4, CornerCurve::continuous));
      }
      Color text = !item.isEnabled() ? DynamicColor::tertiaryLabel().resolved()
                   : highlighted     ? Color::white(1)
                                     : DynamicColor::label().resolved();
      if (item.state() != MenuItem::State::off) {
        c.setStrokeColor(text);
        c.setLineWidth(1.6);
        c.setLineCap(LineCap::round);
        Path mark;
        // y grows upwards here: the tick goes down 3.5 and then up to 4 above the middle. It ends
        // 16.5 from the left, inside the 21 of the leading column.
        double x = row.minX() + 8, y = row.midY();
        if (item.state() == MenuItem::State::on) {
          mark.moveTo({x, y});
          mark.lineTo({x + 3, y - 3.5});
          mark.lineTo({x + 8.5, y + 4});
        } else {
          mark.moveTo({x + 1, y});
          mark.lineTo({x + 8, y});
        }
        c.stroke(mark);
      }
      double x = row.minX() + MenuWindow::leadingColumn;
      if (item.image()) {
        double side = 16;
        c.drawImage(*item.image(), {x, row.midY() - side / 2, side, side}, item.isEnabled() ? 1 : 0.4);
      }
      // Every title starts at the same place, in rows without an image too, once one visible item
      // has an image.
      x = row.minX() + titleInset;
      std::string keys = keyEquivalentText(item);
      double keysWidth = textWidth(keys);
      TextLayoutOptions options;
      // In a row 200 wide with a title inset of 21 and keys 40 wide, the title gets 200 − 21 − 21
      // − 52 = 106. sizeFor sets aside 24 beside the keys, not 12, so a title is cut only in a
      // window narrower than that size.
      options.width = std::max(0.0, row.maxX() - MenuWindow::trailingColumn - x - (keysWidth > 0 ? keysWidth + 12 : 0));
      options.truncation = TextTruncation::tail;
      TextLayout title(AttributedString(item.title(), TextAttributes{MenuWindow::font(), text, 0}), options);
      title.draw(c, {x, row.minY() + (row.height() - title.size().height) / 2});
      if (!keys.empty()) {
        Color keyColor = highlighted ? Color::white(1) : DynamicColor::secondaryLabel().resolved();
        TextLayout k(AttributedString(keys, TextAttributes{MenuWindow::font(), keyColor, 0}));
        // Right-aligned: the keys of each row end 15 from its right edge, 6 into the trailing
        // column.
        k.draw(c, {row.maxX() - MenuWindow::trailingColumn + 6 - keysWidth, row.minY() + (row.height() - k.size().height) / 2});
      }
      if (item.submenu()) {
        // The arrow that says the item opens a menu of its own.
        c.setStrokeColor(text);
        c.setLineWidth(1.5);
        c.setLineCap(LineCap::round);
        double ax = row.maxX() - 14, ay = row.midY();
        Path arrow;
        arrow.moveTo({ax - 2.5, ay + 4});
        arrow.lineTo({ax + 1.5, ay});
        arrow.lineTo({ax - 2.5, ay - 4});
        c.stroke(arrow);
      }
    }
  }

  std::string accessibilityRole() const override { return AccessibilityRole::menu; }
  std::string accessibilityLabel() const override { return owner_.menu().title(); }
  bool isAccessibilityElement() const override { return true; }
  std::vector<AccessibilityElement*> accessibilityChildren() override {
    const Menu& menu = owner_.menu();
    // One element per item, made once, so that an assistive tool may hold on to them.
    while (elements_.size() < menu.numberOfItems()) {
      // Hidden items and separators get elements as well, so that elements_[i] stands for item i;
      // they are left out of the answer below.
      elements_.push_back(std::make_unique<MenuItemElement>(owner_, static_cast<int>(elements_.size())));
      elements_.back()->setAccessibilityParent(this);
    }
    std::vector<AccessibilityElement*> out;
    for (std::size_t i = 0; i < menu.numberOfItems(); ++i) {
      const MenuItem& item = *menu.itemAt(i);
      if (!item.isHidden() && !item.isSeparatorItem()) out.push_back(elements_[i].get());
    }
    return out;
  }

 private:
  MenuWindow& owner_;
  std::vector<std::unique_ptr<MenuItemElement>> elements_;
};

}  // namespace

// Measuring and drawing share this one font, made on first use; with two, the widths from sizeFor
// would not fit the drawn text.
const Font& MenuWindow::font() {
  static const Font f = Font::system(13);
  return f;
}

// The base class is initialised before menu_, so sizeFor reads the menu before the move empties
// the parameter.
MenuWindow::MenuWindow(std::shared_ptr<Menu> menu)
    : Window(Rect{{0, 0}, sizeFor(*menu)}, WindowStyle::borderless), menu_(std::move(menu)) {
  setLevel(WindowLevel::popUpMenu);
  // The corners outside the rounded card have to let what lies behind show through.
  setOpaque(false);
  setHasShadow(true);
  // MenuTracker owns its menu windows through unique_ptr, so closing one must not release it as
  // well.
  setReleasedWhenClosed(false);
  setExcludedFromWindowsMenu(true);
  Size size = frame().size;
  auto view = std::make_shared<MenuView>(*this);
  view->setFrame({0, 0, size.width, size.height});
  setContentView(view);
}

void MenuWindow::setHighlightedIndex(int index) {
  // An index past the end means no highlight. An unchanged index returns early, so a pointer
  // moving within one row causes no redraw.
  if (index >= static_cast<int>(menu_->numberOfItems())) index = -1;
  if (index == highlighted_) return;
  highlighted_ = index;
  if (contentView()) contentView()->setNeedsDisplay();
}

bool MenuWindow::isSelectable(int index) const {
  // Negative indexes are caught before the cast, which would turn −1 into a huge unsigned number.
  auto* item = index >= 0 ? menu_->itemAt(static_cast<std::size_t>(index)) : nullptr;
  return item && !item->isHidden() && !item->isSeparatorItem() && item->isEnabled();
}

// Separators add height but no width. Two items with a separator between them need 10 + 44 + 11 =
// 65; a menu of hidden items alone is just its padding, 10 high.
Size MenuWindow::sizeFor(const Menu& menu) {
  double widest = 0, height = 2 * verticalPadding;
  double images = hasImages(menu) ? imageColumn : 0;
  for (const auto& item : menu.items()) {
    if (item->isHidden()) continue;
    if (item->isSeparatorItem()) {
      height += separatorHeight;
      continue;
    }
    height += itemHeight;
    double keys = textWidth(keyEquivalentText(*item));
    widest = std::max(widest, textWidth(item->title()) + (keys > 0 ? keys + 24 : 0));
  }
  double width = std::max(menu.minimumWidth(), leadingColumn + images + widest + trailingColumn + 4);
  return {std::ceil(width), height};
}

// For an item, a separator and an item, index 2 gives 5 + 22 + 11 = 38. An index past the end
// gives the bottom of the last row.
double MenuWindow::offsetOfItem(const Menu& menu, int index) {
  double y = verticalPadding;
  for (int i = 0; i < index && i < static_cast<int>(menu.numberOfItems()); ++i) {
    const MenuItem& item = *menu.itemAt(static_cast<std::size_t>(i));
    if (item.isHidden()) continue;
    y += item.isSeparatorItem() ? separatorHeight : itemHeight;
  }
  return y;
}

double MenuWindow::titleInset(const Menu& menu) { return leadingColumn + (hasImages(menu) ? imageColumn : 0); }

double MenuWindow::titleBaseline(const MenuItem& item) {
  // The title is centred in its row, as draw() puts it; a pop-up button lines its own title up
  // with this.
  TextLayout title(AttributedString(item.title(), TextAttributes{font(), Color::black(), 0}));
  // A title 16 high with its baseline at 13 sits 3 below the top of the row, so the answer is 16.
  return (itemHeight - title.size().height) / 2 + title.firstBaseline();
}

Rect MenuWindow::itemRect(int index) const {
  auto* item = index >= 0 ? menu_->itemAt(static_cast<std::size_t>(index)) : nullptr;
  if (!item || item->isHidden()) return {};
  // Offsets count down from the top, window coordinates up from the bottom. In a window 65 high
  // the first item has its top at 60 and its rectangle starts at 38.
  double top = frame().height() - offsetOfItem(*menu_, index);
  double h = item->isSeparatorItem() ? separatorHeight : itemHeight;
  return {0, top - h, frame().width(), h};
}

int MenuWindow::itemIndexAt(Point p) const {
  // Rows are tried in menu order and the first that holds the point wins. Each try adds up the
  // offsets from the top again, so the work grows with the square of the number of items.
  for (std::size_t i = 0; i < menu_->numberOfItems(); ++i) {
    if (itemRect(static_cast<int>(i)).contains(p)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace platform
