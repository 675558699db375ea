#include "KivoSettings/app/FeaturePage.h"

#include "KivoSettings/pages/FeaturesOverlay.h"

namespace kivo {

// Each feature page adds one entry here (pages/ holds the pages themselves).
std::vector<FeaturePageSpec>& featurePageSpecs() {
  static std::vector<FeaturePageSpec> specs = {
      {KivoModule::windowManagement, "Window management", SettingsBridge::Message::windowManagementFeatures,
       PageOpening::always, false, [](const FeaturePageContext& c) { return FeaturesOverlay::make(c); }},
  };
  return specs;
}

const FeaturePageSpec* featurePageSpec(KivoModule module) {
  for (const auto& spec : featurePageSpecs()) {
    if (spec.module == module) return &spec;
  }
  return nullptr;
}

}  // namespace kivo
