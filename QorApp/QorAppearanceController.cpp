/*
 * Maps a preference to a platform appearance and sets it on the shared application, either from
 * the store or straight after saving a new choice.
 */
#include "QorApp/QorAppearanceController.h"

#include "platform/ui/Application.h"

namespace qor {

platform::AppearanceRef platformAppearance(QorAppearancePreference preference) {
  switch (preference) {
    case QorAppearancePreference::system: return nullptr;
    case QorAppearancePreference::light: return platform::Appearance::named(platform::Appearance::aqua);
    case QorAppearancePreference::dark: return platform::Appearance::named(platform::Appearance::darkAqua);
  }
  // Reached only by a value outside the enumeration, such as one made by a cast; it is treated
  // like system.
  return nullptr;
}

void QorAppearanceController::applyStored() const {
  platform::Application::shared().setAppearance(platformAppearance(preference()));
}

void QorAppearanceController::setPreference(QorAppearancePreference preference) const {
  store_.save(preference);
  platform::Application::shared().setAppearance(platformAppearance(preference));
}

}  // namespace qor
