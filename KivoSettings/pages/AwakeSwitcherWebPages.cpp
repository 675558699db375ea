#include "KivoSettings/pages/AwakeSwitcherWebPages.h"

#include "KivoSettings/pages/WebSearchOverlay.h"
#include "KivoSettings/pages/WindowSwitcherOverlay.h"
#include "platform/foundation/Languages.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/Workspace.h"

namespace kivo {

void addAwakeSwitcherWebPages(std::vector<FeaturePageEntry>& list) {
  using Message = SettingsBridge::Message;
  list.push_back({KivoModule::windowSwitcher, "Window switcher", Message::windowSwitcherStatus,
                   PageOpening::closedUnlessOn, false,
                   [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     auto page = std::make_shared<WindowSwitcherOverlay>(context.header, context.sectionWidth);
                     page->onRecord = [record = context.recordShortcut](Shortcut shortcut) {
                       return record(shortcut, Message::applyWindowSwitcherShortcut);
                     };
                     page->onRecordingChanged = context.recordingChanged;
                     return page;
                   }});
  list.push_back({KivoModule::webSearch, "Web search", Message::webSearchStatus, PageOpening::always, false,
                   [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     auto& workspace = platform::SystemPlatform::get<platform::Workspace>();
                     // The browsers are looked up once: one installed later shows in a new window.
                     auto browsers = WebSearchOverlay::InstalledBrowsers::find(workspace, platform::Languages::preferred());
                     auto page = std::make_shared<WebSearchOverlay>(
                         context.header, std::move(browsers), context.sectionWidth,
                         [](const std::string& path) {
                           return platform::SystemPlatform::get<platform::Workspace>().iconForFile(path);
                         },
                         [] {
                           return platform::SystemPlatform::get<platform::Workspace>().iconForContentType(
                               WebSearchOverlay::genericApplicationType);
                         });
                     // Kivo's answer to a change is not shown: the page keeps what was chosen.
                     page->onChange = [send = context.send](const WebSearchSettings& settings) {
                       SettingsRequest request;
                       request.webSearch = settings;
                       (void)send(Message::setWebSearchSettings, request);
                     };
                     return page;
                   }});
}

}  // namespace kivo
