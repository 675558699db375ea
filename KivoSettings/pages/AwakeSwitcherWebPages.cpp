/*
 * Appends three page entries to the list, each pairing a module and its status message with a
 * factory that builds the page on demand. A factory takes its header, width and callbacks from the
 * context, then wires the page's changes to settings messages. Web search and keep-awake preset
 * changes discard Kivo's reply, while the menu bar switch feeds it back into its page.
 */
#include "KivoSettings/pages/AwakeSwitcherWebPages.h"

#include "KivoSettings/pages/CaffeineOverlay.h"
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
                     // The callback is copied out of the context, because the page keeps this
                     // lambda after the factory has returned. The page supplies only the shortcut;
                     // the message that says whose shortcut it is gets added here.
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
                           // The workspace is fetched at each call, so the lambda captures nothing
                           // from the factory.
                           return platform::SystemPlatform::get<platform::Workspace>().iconForFile(path);
                         },
                         [] {
                           return platform::SystemPlatform::get<platform::Workspace>().iconForContentType(
                               WebSearchOverlay::genericApplicationType);
                         });
                     // Kivo's answer to a change is not shown: the page keeps what was chosen.
                     page->onChange = [send = context.send](const WebSearchSettings& settings) {
                       // Only the web search part of the request is filled in; the message tells
                       // which part to read.
                       SettingsRequest request;
                       request.webSearch = settings;
                       (void)send(Message::setWebSearchSettings, request);
                     };
                     return page;
                   }});
  list.push_back({KivoModule::caffeine, "Stay awake", Message::caffeineStatus, PageOpening::closedWhenOff, false,
                   [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     auto page = std::make_shared<CaffeineOverlay>(context.header, context.sectionWidth);
                     // Kivo's answer to a preset change is not shown: the page shows what was edited.
                     page->onChange = [send = context.send](const CaffeineSettings& settings) {
                       SettingsRequest request;
                       request.caffeine = settings;
                       (void)send(Message::setCaffeineSettings, request);
                     };
                     // The page owns this callback, so capturing a shared pointer to it would form
                     // a cycle and the page would never be freed.
                     std::weak_ptr<CaffeineOverlay> weakPage = page;
                     page->onMenuBarChange = [send = context.send, weakPage](bool on) {
                       SettingsRequest request;
                       request.isEnabled = on;
                       auto reply = send(Message::setCaffeineMenuBar, request);
                       // The page is locked only after send returns, so one released in the
                       // meantime is skipped, and one still there is held until apply is done. The
                       // reply then decides what the page shows.
                       if (auto held = weakPage.lock()) held->apply(reply, false);
                     };
                     return page;
                   }});
}

}  // namespace kivo
