#include "KivoSettings/pages/WindowFocusPages.h"

#include "KivoSettings/pages/FeaturesOverlay.h"

namespace kivo {

void addWindowFocusPages(std::vector<FeaturePageSpec>& specs) {
  using Message = SettingsBridge::Message;
  specs.push_back({KivoModule::windowManagement, "Window management", Message::windowManagementFeatures,
                   PageOpening::always, false,
                   [](const FeaturePageContext& context) { return FeaturesOverlay::make(context); }});
}

}  // namespace kivo
