/*
 * Registers the file search page with the window: one entry is added to the caller's list, holding
 * a function that builds the page on demand. That function gives the page four callbacks, and each
 * turns an edit into one request sent through the context. The context is copied into the
 * callbacks, because they run after the building function has returned.
 */
#include "KivoSettings/pages/FileSearchPages.h"

#include "KivoSettings/pages/FileSearchOverlay.h"

namespace kivo {

void addFileSearchPages(std::vector<FeaturePageEntry>& list) {
  using Message = SettingsBridge::Message;
  list.push_back({KivoModule::fileSearch, "File search", Message::fileSearchStatus, PageOpening::always, false,
                  [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                    auto page = std::make_shared<FileSearchOverlay>(context.header, context.sectionWidth);
                    // The rule list's reply is not shown: the page already shows the edit.
                    page->onChange = [context](const FileSearchRules& rules) {
                      SettingsRequest request;
                      request.fileSearchRules = rules;
                      (void)context.send(Message::setFileSearchRules, request);
                    };
                    auto sendFlag = [context](Message message, bool on) {
                      SettingsRequest request;
                      request.isEnabled = on;
                      context.showStatus(context.send(message, request));
                    };
                    page->onInListChange = [sendFlag](bool on) { sendFlag(Message::setFileSearchInList, on); };
                    page->onPrefixEnabledChange = [sendFlag](bool on) { sendFlag(Message::setFileSearchPrefixEnabled, on); };
                    // The reply's own prefix goes back to the page, and it can differ from the one
                    // typed. Without a reply the result is nullopt, as it is for a reply that
                    // carries no prefix.
                    page->onPrefixChange = [context](const std::string& prefix) -> std::optional<std::string> {
                      SettingsRequest request;
                      request.fileSearchPrefix = prefix;
                      auto reply = context.send(Message::setFileSearchPrefix, request);
                      context.showStatus(reply);
                      return reply ? reply->fileSearchPrefix : std::nullopt;
                    };
                    return page;
                  }});
}

}  // namespace kivo
