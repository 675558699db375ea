#include "platform/ui/PopUpButton.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlKeys.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/MenuWindow.h"
#include "platform/ui/Window.h"

namespace platform {

PopUpButton::PopUpButton() : menu_(std::make_shared<Menu>()) {}

void PopUpButton::addItemWithTitle(std::string title) {
  menu_->addItem(std::move(title));
  // The first item is the chosen one, with its check mark in the menu, as after setMenu.
  if (selected_ < 0) selectItemAtIndex(0);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
  for (const auto& t : titles) addItemWithTitle(t);
}

void PopUpButton::removeAllItems() {
  menu_->removeAllItems();
  selected_ = -1;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

std::vector<std::string> PopUpButton::itemTitles() const {
  std::vector<std::string> out;
  for (const auto& item : menu_->items()) out.push_back(item->title());
  return out;
}

MenuItem* PopUpButton::selectedItem() const { return selected_ < 0 ? nullptr : menu_->itemAt(static_cast<std::size_t>(selected_)); }

std::string PopUpButton::titleOfSelectedItem() const {
  auto* item = selectedItem();
  return item ? item->title() : std::string();
}

void PopUpButton::selectItemAtIndex(int index) {
  int next = (index >= 0 && index < static_cast<int>(numberOfItems())) ? index : -1;
  if (next == selected_) return;
  selected_ = next;
  for (std::size_t i = 0; i < numberOfItems(); ++i) {
    menu_->itemAt(i)->setState(static_cast<int>(i) == selected_ ? MenuItem::State::on : MenuItem::State::off);
  }
  setNeedsDisplay();
}

void PopUpButton::setMenu(std::shared_ptr<Menu> menu) {
  if (!menu) menu = std::make_shared<Menu>();
  if (menu_->isOpen()) menu_->cancelTracking();
  menu_ = std::move(menu);
  selected_ = -1;
  selectItemAtIndex(numberOfItems() > 0 ? 0 : -1);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

MenuItem* PopUpButton::itemAtIndex(int index) const {
  return index < 0 ? nullptr : menu_->itemAt(static_cast<std::size_t>(index));
}

int PopUpButton::indexOfItemWithTag(int tag) const {
  for (std::size_t i = 0; i < numberOfItems(); ++i) {
    if (menu_->itemAt(i)->tag() == tag) return static_cast<int>(i);
  }
  return -1;
}

bool PopUpButton::selectItemWithTag(int tag) {
  int index = indexOfItemWithTag(tag);
  selectItemAtIndex(index);
  return index >= 0;
}

int PopUpButton::selectedTag() const {
  auto* item = selectedItem();
  return item ? item->tag() : -1;
}

void PopUpButton::choose(int index) {
  if (!isEnabled() || index < 0 || index >= static_cast<int>(numberOfItems())) return;
  auto* item = menu_->itemAt(static_cast<std::size_t>(index));
  if (!item->isEnabled() || item->isSeparatorItem()) return;
  selectItemAtIndex(index);
  // The item's own action speaks for it; without one the button's action does.
  bool itemActs = !item->action().empty();
  if (itemActs) {
    item->perform();
  } else if (item->onSelect) {
    item->onSelect(*item);
  }
  if (onAction) onAction(*this);
  if (!itemActs && !action().empty()) Application::shared().sendAction(action(), target(), this);
}

double PopUpButton::titleInset() const { return 8 + (showsImages() ? imageSide + imageGap - 2 : 0); }

double PopUpButton::titleBaseline(const TextLayout& title) const {
  // The title is centred in the bezel, which stands half a point inside the button's 22 points.
  return 0.5 + (height - 1 - title.size().height) / 2 + title.firstBaseline();
}

bool PopUpButton::openMenu() {
  if (!isEnabled() || numberOfItems() == 0 || !window()) return false;
  // The selected item's title lies exactly over the button's: the same leading edge and the same
  // baseline, so the check mark column stands out to the left of the button. The menu still
  // reaches the button's trailing end.
  double dx = titleInset() - MenuWindow::titleInset(*menu_);
  double dy = 0;
  if (auto* item = selectedItem()) {
    TextLayout title(AttributedString(item->title(), TextAttributes{font_, Color::black(), 0}));
    dy = titleBaseline(title) - MenuWindow::titleBaseline(*item);
  }
  menu_->setMinimumWidth(bounds().width() - dx);
  Rect b = bounds();
  double top = (b.height() - height) / 2;
  Point topLeft = isFlipped() ? Point{b.minX() + dx, b.minY() + top + dy} : Point{b.minX() + dx, b.maxY() - top - dy};
  Point inWindow = convertPointToView(topLeft, nullptr);
  Point screen{window()->frame().minX() + inWindow.x, window()->frame().minY() + inWindow.y};
  WeakHandle<PopUpButton> self(this);
  return MenuTracker::shared().open(menu_, selectedItem(), screen, [self](MenuItem&, int index) {
    if (auto* button = self.get()) button->choose(index);
  });
}

void PopUpButton::mouseDown(const Event&) { openMenu(); }

void PopUpButton::synchronizeTitleAndSelectedItem() {
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void PopUpButton::setFont(Font font) {
  font_ = std::move(font);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

bool PopUpButton::showsImages() const {
  return std::any_of(menu_->items().begin(), menu_->items().end(),
                     [](const MenuItemRef& item) { return !item->isHidden() && item->image(); });
}

Size PopUpButton::intrinsicContentSize() const {
  const auto& items = menu_->items();
  bool same = measuredFont_ == font_ && measuredTitles_.size() == items.size() &&
              std::equal(items.begin(), items.end(), measuredTitles_.begin(),
                         [](const MenuItemRef& item, const std::string& title) { return item->title() == title; });
  if (!same) {
    double widest = 0;
    measuredTitles_.clear();
    for (const auto& item : items) {
      widest = std::max(widest, TextLayout::measure(AttributedString(item->title(), TextAttributes{font_, Color::black(), 0})).width);
      measuredTitles_.push_back(item->title());
    }
    measuredFont_ = font_;
    measuredWidest_ = widest;
  }
  double widest = measuredWidest_;
  // Room for the title's inset on the left and the arrows on the right, and for the image
  // column when any item carries an image (the button then shows the chosen item's image).
  return {std::ceil(widest) + 10 + 26 + (showsImages() ? imageSide + imageGap : 0), height};
}

Size PopUpButton::fittingSize() const {
  Size i = intrinsicContentSize();
  Size c = View::fittingSize();
  return {std::max(i.width, c.width), std::max(i.height, c.height)};
}

std::optional<double> PopUpButton::firstBaselineOffsetFromTop() const {
  double line = font_.metrics().lineHeight();
  return (height - line) / 2 + font_.defaultBaselineOffset();
}

void PopUpButton::draw(GraphicsContext& c, const Rect&) {
  Rect b = bounds();
  double top = (b.height() - height) / 2;
  Rect bezel{b.minX() + 0.5, b.minY() + top + 0.5, b.width() - 1, height - 1};
  bool dark = Appearance::currentDrawing()->isDark();
  c.setFillColor(dark ? Color::white(0.4) : Color::white(1));
  c.fill(Path::roundedRect(bezel, 5, CornerCurve::continuous));
  c.setStrokeColor(Color::sRGB(0, 0, 0, dark ? 0.3 : 0.18));
  c.setLineWidth(1);
  c.stroke(Path::roundedRect(bezel, 5, CornerCurve::continuous));
  // The arrows sit on an accent-coloured square at the right end.
  Rect arrows{bezel.maxX() - 18, bezel.minY() + 2.5, 16, bezel.height() - 5};
  c.setFillColor(DynamicColor::controlAccent().resolved());
  c.fill(Path::roundedRect(arrows, 3.5, CornerCurve::continuous));
  c.setStrokeColor(Color::white(1));
  c.setLineWidth(1.5);
  double mx = arrows.midX(), my = arrows.midY();
  Path up, down;
  up.moveTo({mx - 3, my + 1.5});
  up.lineTo({mx, my + 4.5});
  up.lineTo({mx + 3, my + 1.5});
  down.moveTo({mx - 3, my - 1.5});
  down.lineTo({mx, my - 4.5});
  down.lineTo({mx + 3, my - 1.5});
  c.stroke(up);
  c.stroke(down);
  Color text = isEnabled() ? DynamicColor::label().resolved() : DynamicColor::tertiaryLabel().resolved();
  double x = b.minX() + titleInset();
  // The chosen item's image stands before its title, as in the open menu (the same distance
  // apart); the title keeps its place when the chosen item has none, so titles line up across
  // a row of pop-ups.
  if (auto* item = selectedItem(); item && item->image() && showsImages()) {
    Rect image{x - MenuWindow::imageColumn, bezel.midY() - imageSide / 2, imageSide, imageSide};
    c.drawImage(*item->image(), image, isEnabled() ? 1 : 0.4);
  }
  TextLayoutOptions options;
  options.width = std::max(0.0, bezel.maxX() - 22 - 2 - x);
  options.truncation = TextTruncation::tail;
  TextLayout layout(AttributedString(titleOfSelectedItem(), TextAttributes{font_, text, 0}), options);
  // Centred in the bezel, where titleBaseline() says.
  double y = bezel.minY() + (bezel.height() - layout.size().height) / 2;
  layout.draw(c, {x, y});
}

bool PopUpButton::acceptsFirstResponder() const { return isEnabled() && displayOptions().fullKeyboardAccess; }

void PopUpButton::keyDown(const Event& event) {
  if (auto key = event.specialKey()) {
    if (*key == SpecialKey::upArrow && selected_ > 0) {
      choose(selected_ - 1);
      return;
    }
    if (*key == SpecialKey::downArrow && selected_ + 1 < static_cast<int>(numberOfItems())) {
      choose(selected_ + 1);
      return;
    }
  }
  if (ControlKeys::of(event) == ControlKeys::Key::space) {
    openMenu();
    return;
  }
  Control::keyDown(event);
}

}  // namespace platform
