#include "KivoSettings/pages/AwakeSwitcherWebPages.h"

#include "KivoSettings/pages/WindowSwitcherOverlay.h"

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
}

}  // namespace kivo
