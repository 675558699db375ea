#include "Kivo/panel/SearchCaret.h"

#include "Kivo/panel/PanelColors.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

namespace kivo {

void SearchCaret::setLarge(bool large) {
  large_ = large;
  platform::Size size = large ? platform::Size{4, 44} : platform::Size{2, 22};
  platform::Rect old = frame();
  setFrame({old.midX() - size.width / 2, old.midY() - size.height / 2, size.width, size.height});
  setNeedsDisplay();
}

void SearchCaret::restartBlink() { blinking_ = true; }
void SearchCaret::stopBlink() { blinking_ = false; }

void SearchCaret::draw(platform::GraphicsContext& context, const platform::Rect&) {
  auto appearance = effectiveAppearance();
  context.setFillColor(PanelColors::caret(*appearance));
  context.fill(platform::Path::roundedRect(bounds(), bounds().width() / 2));
}

}  // namespace kivo
