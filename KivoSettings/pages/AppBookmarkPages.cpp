/*
 * Registers two feature pages, each with a factory that builds its overlay and turns the overlay's
 * edits into bridge requests. Bookmark edits go through sendWithStatus, which shows the answer,
 * while app search edits discard it. The factories run later than the registration, whenever a
 * page is made from its entry.
 */
#include "KivoSettings/pages/AppBookmarkPages.h"

#include "KivoSettings/pages/AppSearchOverlay.h"
#include "KivoSettings/pages/BookmarksOverlay.h"

namespace kivo {

namespace {

using Message = SettingsBridge::Message;

// Sends the request, then shows Kivo's answer on the feature's row and the page on show.
void sendWithStatus(const FeaturePageContext& context, Message message, const SettingsRequest& request) {
  // The reply is handed on unchecked, so showStatus receives whatever send returned.
  auto reply = context.send(message, request);
  context.showStatus(reply);
}

}  // namespace

void addAppBookmarkPages(std::vector<FeaturePageEntry>& list) {
  FeaturePageEntry appSearch{KivoModule::appSearch, "App search", Message::appSearchStatus, PageOpening::always, false,
                             [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                               auto page = std::make_shared<AppSearchOverlay>(context.header, context.sectionWidth);
                               // Kivo's answer is not shown: the page keeps what was edited
                               // until the next status replaces it.
                               page->onChange = [send = context.send](const AppPreferences& preferences) {
                                 // Copies only the send function, since this handler shows no
                                 // status and needs nothing else from the context.
                                 SettingsRequest request;
                                 request.appPreferences = preferences;
                                 (void)send(Message::setAppSearchPreferences, request);
                               };
                               return page;
                             }};
  // The installed apps are scanned from the moment the window is built.
  appSearch.madeWithFeaturesTab = true;
  list.push_back(std::move(appSearch));

  list.push_back({KivoModule::bookmarks, "Bookmark search", Message::bookmarksStatus, PageOpening::closedWhenOff, false,
                   [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     auto page = std::make_shared<BookmarksOverlay>(context.header, context.sectionWidth);
                     // The context is captured by copy because the handler outlives the factory
                     // call that received it by reference.
                     page->onToggle = [context](const std::string& bundleIdentifier, bool isOn) {
                       SettingsRequest request;
                       request.bookmarkBrowser = bundleIdentifier;
                       // isEnabled serves both switches: here it applies to the named browser,
                       // while setBookmarksInList sends it without one. The message decides what
                       // it means.
                       request.isEnabled = isOn;
                       sendWithStatus(context, Message::setBookmarkBrowserEnabled, request);
                     };
                     page->onInListChange = [context](bool isOn) {
                       SettingsRequest request;
                       request.isEnabled = isOn;
                       sendWithStatus(context, Message::setBookmarksInList, request);
                     };
                     // The keyword is passed on exactly as the page reports it, with no trimming
                     // or check for an empty one here.
                     page->onKeywordChange = [context](const std::string& keyword) {
                       SettingsRequest request;
                       request.bookmarksKeyword = keyword;
                       sendWithStatus(context, Message::setBookmarksKeyword, request);
                     };
                     return page;
                   }});
}

}  // namespace kivo
