#include "Kivo/services/CaffeineIndicator.h"

#include "platform/graphics/SymbolImage.h"

namespace kivo {

CaffeineIndicator::CaffeineIndicator(platform::StatusBar& bar) : bar_(bar) {}

CaffeineIndicator::~CaffeineIndicator() { update(std::nullopt); }

std::string CaffeineIndicator::toolTip(const std::string& label) {
  return "Keeping this computer awake: " + label + ". Click to stop.";
}

void CaffeineIndicator::update(const std::optional<std::string>& label) {
  if (!label) {
    if (statusItem_) bar_.removeStatusItem(*statusItem_);
    statusItem_.reset();
    return;
  }
  if (!statusItem_) statusItem_ = bar_.statusItem(platform::StatusBar::squareLength);
  platform::StatusBarButton* button = statusItem_->button();
  if (!button) return;  // no tray shows items: nothing to draw on
  platform::StatusImage image;
  image.image = platform::SymbolImage::named(symbolName, {.pointSize = 15});
  if (image.image) image.size = image.image->size();
  // Drawn by its shape, in the bar's own ink, as the other items are.
  image.isTemplate = true;
  image.accessibilityDescription = std::string(accessibilityDescription);
  button->setImage(std::move(image));
  button->setToolTip(toolTip(*label));
  button->onAction = [this](platform::Control&) { clicked(); };
}

void CaffeineIndicator::clicked() {
  if (onClick) onClick();
}

}  // namespace kivo
