#include "KivoSettings/pages/AppBookmarkPages.h"

#include "KivoSettings/pages/AppSearchOverlay.h"

namespace kivo {

namespace {

using Message = SettingsBridge::Message;

}  // namespace

void addAppBookmarkPages(std::vector<FeaturePageEntry>& list) {
  FeaturePageEntry appSearch{KivoModule::appSearch, "App search", Message::appSearchStatus, PageOpening::always, false,
                             [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                               auto page = std::make_shared<AppSearchOverlay>(context.header, context.sectionWidth);
                               // Kivo's answer is not shown: the page keeps what was edited
                               // until the next status replaces it.
                               page->onChange = [send = context.send](const AppPreferences& preferences) {
                                 SettingsRequest request;
                                 request.appPreferences = preferences;
                                 (void)send(Message::setAppSearchPreferences, request);
                               };
                               return page;
                             }};
  // The installed apps are scanned from the moment the window is built.
  appSearch.madeWithFeaturesTab = true;
  list.push_back(std::move(appSearch));
}

}  // namespace kivo
