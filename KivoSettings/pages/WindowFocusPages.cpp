/*
 * Appends two entries to the caller's list, leaving those already in it where they are. Each pairs
 * a module and its status message with a lambda that builds the overlay only when the lambda is
 * called.
 */
#include "KivoSettings/pages/WindowFocusPages.h"

#include "KivoSettings/pages/FeaturesOverlay.h"
#include "KivoSettings/pages/FocusTimerOverlay.h"

namespace kivo {

void addWindowFocusPages(std::vector<FeaturePageEntry>& list) {
  using Message = SettingsBridge::Message;
  list.push_back({KivoModule::windowManagement, "Window management", Message::windowManagementFeatures,
                   PageOpening::always, false,
                   [](const FeaturePageContext& context) { return FeaturesOverlay::make(context); }});
  list.push_back({KivoModule::focusTimer, "Focus timer", Message::focusTimerStatus, PageOpening::always, true,
                   [](const FeaturePageContext& context) { return FocusTimerOverlay::make(context); }});
}

}  // namespace kivo
