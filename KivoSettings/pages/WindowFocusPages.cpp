#include "KivoSettings/pages/WindowFocusPages.h"

#include "KivoSettings/pages/FeaturesOverlay.h"
#include "KivoSettings/pages/FocusTimerOverlay.h"

namespace kivo {

void addWindowFocusPages(std::vector<FeaturePageSpec>& specs) {
  using Message = SettingsBridge::Message;
  specs.push_back({KivoModule::windowManagement, "Window management", Message::windowManagementFeatures,
                   PageOpening::always, false,
                   [](const FeaturePageContext& context) { return FeaturesOverlay::make(context); }});
  specs.push_back({KivoModule::focusTimer, "Focus timer", Message::focusTimerStatus, PageOpening::always, true,
                   [](const FeaturePageContext& context) { return FocusTimerOverlay::make(context); }});
}

}  // namespace kivo
