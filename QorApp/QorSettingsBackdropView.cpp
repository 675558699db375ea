/*
 * Keeps the layer's background in step with the view's appearance, from construction on.
 */
#include "QorApp/QorSettingsBackdropView.h"

#include "design/QorWindowColors.h"
#include "platform/ui/Layer.h"

namespace qor {

QorSettingsBackdropView::QorSettingsBackdropView(platform::Rect frame) : View(frame) {
  setWantsLayer(true);
  refreshBackground();
}

void QorSettingsBackdropView::refreshBackground() {
  if (!layer()) return;
  // The layer gets a resolved colour, so this must run under the view's own appearance and again
  // after each change of it.
  performWithEffectiveAppearance([&] { layer()->setBackgroundColor(QorWindowColors::backdrop().resolved()); });
}

void QorSettingsBackdropView::viewDidChangeEffectiveAppearance() { refreshBackground(); }
void QorSettingsBackdropView::viewDidMoveToWindow() { refreshBackground(); }

}  // namespace qor
