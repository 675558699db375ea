#include "platform/ui/Control.h"

#include "platform/ui/Application.h"

namespace platform {

void Control::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  setNeedsDisplay();
}

bool Control::sendAction() {
  if (!enabled_) return false;
  // The control outlives its own action even when the action removes it (a page that rebuilds
  // its rows on a click).
  ViewRef keep = weak_from_this().lock();
  bool handled = false;
  if (onAction) {
    onAction(*this);
    handled = true;
  }
  if (!action_.empty()) handled = Application::shared().sendAction(action_, target_.get(), this) || handled;
  return handled;
}

}  // namespace platform
