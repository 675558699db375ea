/*
 * Lends all callers one shared, mutable performer.
 */
#include "platform/ui/HapticFeedback.h"

namespace platform {

HapticFeedbackPerformer& defaultHapticPerformer() {
  // Constructed on the first call, once even across threads.
  static HapticFeedbackPerformer performer;
  return performer;
}

}  // namespace platform
