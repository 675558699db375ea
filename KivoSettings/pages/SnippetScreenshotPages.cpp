/*
 * Appends two entries to the caller's list, snippets before screenshots, each with a factory that
 * makes its page from a context. The factory also wires the page's callbacks: each packs the
 * page's new values into a request, sends it, and hands the answer straight to showStatus.
 */
#include "KivoSettings/pages/SnippetScreenshotPages.h"

#include "KivoSettings/pages/ScreenshotsOverlay.h"
#include "KivoSettings/pages/SnippetOverlay.h"

namespace kivo {

void addSnippetScreenshotPages(std::vector<FeaturePageEntry>& list) {
  using Message = SettingsBridge::Message;
  list.push_back({KivoModule::snippets, "Snippets", Message::snippetsStatus, PageOpening::closedUnlessOn, false,
                   [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     // The callbacks below copy the context because the factory only borrows it by
                     // reference, while the page may call them long after the factory has
                     // returned.
                     auto page = std::make_shared<SnippetOverlay>(context.header, context.sectionWidth);
                     // Every answer refreshes the Snippets row and the page on show; no answer
                     // reads as snippets being off, which closes the page.
                     page->onChange = [context](const SnippetSettings& settings, const std::string& prefix) {
                       SettingsRequest request;
                       request.snippets = settings;
                       request.snippetPrefix = prefix;
                       context.showStatus(context.send(Message::setSnippets, request));
                     };
                     page->onExpansionChange = [context](bool on) {
                       // Only the switch is filled in; the list and prefix go by their own
                       // message, so flipping it carries no snippet edits.
                       SettingsRequest request;
                       request.isEnabled = on;
                       context.showStatus(context.send(Message::setSnippetExpansion, request));
                     };
                     return page;
                   }});
  list.push_back({KivoModule::screenshots, std::string(Screenshots::title), Message::screenshotsStatus,
                   PageOpening::closedWhenOff, false, [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     // The followed folder is read once per page built, not when the entry is
                     // added to the list.
                     auto page = std::make_shared<ScreenshotsOverlay>(context.header, context.sectionWidth,
                                                                     ScreenshotsOverlay::followedFolder());
                     page->onChange = [context](const ScreenshotsSettings& settings) {
                       SettingsRequest request;
                       request.screenshots = settings;
                       context.showStatus(context.send(Message::setScreenshotsSettings, request));
                     };
                     return page;
                   }});
}

}  // namespace kivo
