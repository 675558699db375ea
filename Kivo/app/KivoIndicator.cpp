/*
 * Shows and hides a status item with a drawn glyph and a menu. update creates the item or takes it
 * off the bar; drawGlyph serves as the image's drawing handler, and makeMenu ties the entries to
 * the public callbacks. The bar is held by reference and must outlive the indicator, whose
 * destructor still uses it.
 */
#include "Kivo/app/KivoIndicator.h"

#include <cmath>

#include "core/search/MenuBarIcon.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Menu.h"

namespace kivo {

KivoIndicator::KivoIndicator(platform::StatusBar& bar) : bar_(bar) {}

KivoIndicator::~KivoIndicator() {
  *alive_ = false;
  update(false);
}

bool KivoIndicator::drawGlyph(platform::GraphicsContext* context) {
  if (!context) return false;
  // Device pixels per point, so that the glyph's edges fall on whole pixels.
  auto t = context->transform();
  // The length of the transformed horizontal unit, so rotation does not disturb it: a=2, b=0 and
  // a=0, b=2 both give 2.
  double scale = std::sqrt(t.a * t.a + t.b * t.b);
  auto glyph = MenuBarIcon::glyph(scale, MenuBarIcon::caretHeightFraction, MenuBarIcon::caretWidthFraction);
  auto rect = [](const MenuBarIcon::Rect& r) { return platform::Rect{r.x, r.y, r.width, r.height}; };
  context->save();
  context->setFillColor(platform::Color::sRGB(0, 0, 0, 1));
  context->fill(platform::Path::roundedRect(rect(glyph.card), glyph.cardRadius));
  // From here filling erases: the caret is cut out of the card as a transparent slot, so the card
  // has to be drawn first.
  context->setBlendMode(platform::BlendMode::destinationOut);
  // A radius of half the width rounds the slot's ends fully.
  context->fill(platform::Path::roundedRect(rect(glyph.caret), glyph.caret.width / 2));
  context->setBlendMode(platform::BlendMode::normal);
  context->restore();
  return true;
}

std::shared_ptr<platform::Menu> KivoIndicator::makeMenu() {
  auto menu = std::make_shared<platform::Menu>();
  std::weak_ptr<bool> alive = alive_;
  auto entry = [&](const char* title, const char* key, std::function<void()> KivoIndicator::*callback) {
    auto item = menu->addItem(title, "", key);
    item->setEnabled(true);
    // The menu is shared and may outlive the indicator, so the weak pointer is tested before this
    // is touched. The callback is looked up at selection time, so one assigned after the menu was
    // built still runs, and an empty one is skipped.
    item->onSelect = [this, alive, callback](platform::MenuItem&) {
      if (alive.expired()) return;
      if (auto& call = this->*callback) call();
    };
  };
  entry("Open Kivo", "", &KivoIndicator::onOpen);
  entry("Settings\u2026", ",", &KivoIndicator::onSettings);
  menu->addItem(platform::MenuItem::separator());
  entry("Quit Kivo", "", &KivoIndicator::onQuit);
  return menu;
}

void KivoIndicator::update(bool shown) {
  if (!shown) {
    if (statusItem_) bar_.removeStatusItem(*statusItem_);
    statusItem_.reset();
    return;
  }
  // Repeated calls with true keep the existing item and its menu.
  if (statusItem_) return;
  statusItem_ = bar_.statusItem(platform::StatusBar::squareLength);
  if (auto* button = statusItem_->button()) {
    platform::StatusImage image;
    image.size = {imageSide, imageSide};
    image.drawingHandler = [](platform::GraphicsContext& context) { return drawGlyph(&context); };
    image.isTemplate = true;
    image.accessibilityDescription = "Kivo";
    button->setImage(std::move(image));
  }
  statusItem_->setMenu(makeMenu());
}

}  // namespace kivo
