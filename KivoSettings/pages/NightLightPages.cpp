#include "KivoSettings/pages/NightLightPages.h"

#include "KivoSettings/pages/NightLightOverlay.h"

namespace kivo {

void addNightLightPages(std::vector<FeaturePageEntry>& list) {
  // A reply that says the night light is off keeps the page closed; without a reply it opens,
  // its controls disabled.
  list.push_back({KivoModule::nightLight, "Night Light", SettingsBridge::Message::nightLightStatus,
                  PageOpening::closedWhenOff, false,
                  [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                    return NightLightOverlay::make(context);
                  }});
}

}  // namespace kivo
