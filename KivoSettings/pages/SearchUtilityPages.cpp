#include "KivoSettings/pages/SearchUtilityPages.h"

#include "KivoSettings/pages/CalculatorOverlay.h"

namespace kivo {

namespace {

using Message = SettingsBridge::Message;

// Sends the request, then shows Kivo's answer on the feature's row and the page on show.
void sendWithStatus(const FeaturePageContext& context, Message message, const SettingsRequest& request) {
  auto reply = context.send(message, request);
  context.showStatus(reply);
}

}  // namespace

void addSearchUtilityPages(std::vector<FeaturePageSpec>& specs) {
  specs.push_back({KivoModule::calculator, "Calculator", Message::calculatorStatus, PageOpening::closedWhenOff, false,
                   [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     auto page = std::make_shared<CalculatorOverlay>(context.header, context.sectionWidth);
                     page->onChange = [context](const CalculatorSettings& settings) {
                       SettingsRequest request;
                       request.calculator = settings;
                       sendWithStatus(context, Message::setCalculatorSettings, request);
                     };
                     return page;
                   }});
}

}  // namespace kivo
