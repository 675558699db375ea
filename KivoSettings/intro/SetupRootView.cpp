#include "KivoSettings/intro/SetupRootView.h"

#include "design/QorSidebarGrain.h"
#include "design/QorWindowColors.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace kivo {

SetupRootView::SetupRootView(platform::Rect frame) : platform::View(frame) {}

void SetupRootView::draw(platform::GraphicsContext& c, const platform::Rect&) {
  bool dark = effectiveAppearance()->isDark();
  double scale = window() ? window()->backingScaleFactor() : 2;
  if (!window()) {
    if (auto main = platform::Screen::main()) scale = main->backingScaleFactor;
  }
  double alpha;
  int passes;
  if (grain) {
    const auto& layer = dark ? grain->chromeDark : grain->chromeLight;
    alpha = layer.alpha;
    passes = static_cast<int>(layer.passes);
  } else {
    alpha = dark ? 48.0 / 255 : 0.7647;
    passes = dark ? 1 : 2;
  }
  auto base = qor::QorWindowColors::chromeSurface().resolved(*effectiveAppearance());
  c.setFillColor(qor::QorSidebarGrain::image(base, dark, alpha, passes, scale));
  c.fillRect(bounds());
}

}  // namespace kivo
