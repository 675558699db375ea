/*
 * Sets itself up small and indeterminate, hidden until the caller unhides it; start and stop set
 * the flag that callers check before calling either.
 */
#include "KivoSettings/intro/SetupSpinner.h"

namespace kivo {

SetupSpinner::SetupSpinner() : platform::ProgressIndicator({0, 0, 16, 16}) {
  setStyle(Style::spinning);
  setControlSize(ControlSize::small);
  setIndeterminate(true);
  setDisplayedWhenStopped(true);
  setHidden(true);
}

void SetupSpinner::start() {
  startAnimation();
  isAnimating_ = true;
}

void SetupSpinner::stop() {
  stopAnimation();
  isAnimating_ = false;
}

}  // namespace kivo
