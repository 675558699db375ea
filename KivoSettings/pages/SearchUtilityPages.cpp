/*
 * Registers six feature pages by appending one entry each to the caller's list. An entry pairs a
 * module with its title, status message and opening rule, and with a factory that builds the page
 * from a context. The factory wires the page's callbacks to that context: an edit becomes a
 * SettingsRequest with the matching field filled in, goes out through context.send, and the reply
 * is passed to showStatus. Shortcut recording goes through context.recordShortcut instead, with
 * the message that fits the page. Clipboard history differs in reporting only a missing reply, and
 * it also gets an app chooser.
 */
#include "KivoSettings/pages/SearchUtilityPages.h"

#include "KivoSettings/pages/CalculatorOverlay.h"
#include "KivoSettings/pages/ClipboardHistoryOverlay.h"
#include "KivoSettings/pages/EmojiOverlay.h"
#include "KivoSettings/pages/FolderBrowsingOverlay.h"
#include "KivoSettings/pages/InstantSendOverlay.h"
#include "KivoSettings/pages/MenuSearchOverlay.h"
#include "platform/foundation/Languages.h"
#include "platform/system/DesktopEntries.h"
#include "platform/ui/OpenPanel.h"

namespace kivo {

namespace {

using Message = SettingsBridge::Message;

// Sends the request, then shows Kivo's answer on the feature's row and the page on show.
void sendWithStatus(const FeaturePageContext& context, Message message, const SettingsRequest& request) {
  // The reply goes on unchecked, so showStatus is called for a missing answer as well as for a
  // real one.
  auto reply = context.send(message, request);
  context.showStatus(reply);
}

// The open panel of "Add App…": apps only (desktop entries and app bundles), several at once,
// starting in the user's first applications folder, as the system's applications folder.
std::function<void(std::function<void(std::vector<std::filesystem::path>)>)> chooseApps(
    const std::shared_ptr<ClipboardHistoryOverlay>& page) {
  // The page itself stores the returned function in chooseApps, so a shared pointer captured here
  // would form a cycle and keep the page alive for good.
  std::weak_ptr<ClipboardHistoryOverlay> weak = page;
  return [weak](std::function<void(std::vector<std::filesystem::path>)> done) {
    auto held = weak.lock();
    // A sheet needs a window to attach to. With the page gone or not in a window, no panel opens
    // and done is not called.
    if (!held || !held->window()) return;
    auto panel = std::make_shared<platform::OpenPanel>();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(true);
    panel->setAllowedExtensions({"desktop", "app"});
    panel->setPrompt("Ignore");
    panel->setMessage("Choose apps whose copies Kivo should never keep");
    // Takes the first folder in the list that exists and stops there. The error_code form of
    // is_directory reports a failed lookup as false instead of throwing, so an unreadable entry is
    // just skipped. If no folder qualifies, the panel's directory is left as it was.
    for (const auto& folder : platform::DesktopEntries::applicationFolders(platform::Languages::processEnvironment())) {
      std::error_code error;
      if (std::filesystem::is_directory(folder, error)) {
        panel->setDirectory(folder);
        break;
      }
    }
    (void)panel->beginSheetModal(*held->window(), [weak, panel = panel.get(), done = std::move(done)](int response) {
      // The page may be gone by the time the panel ends: the answer is dropped then.
      if (response == platform::OpenPanel::okResponse && !weak.expired()) done(panel->urls());
    });
  };
}

}  // namespace

// Entries are appended after whatever the list already holds, in the order written here. The pages
// are not built at this point; each factory runs when its entry is used.
void addSearchUtilityPages(std::vector<FeaturePageEntry>& list) {
  list.push_back({KivoModule::calculator, "Calculator", Message::calculatorStatus, PageOpening::closedWhenOff, false,
                   [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     auto page = std::make_shared<CalculatorOverlay>(context.header, context.sectionWidth);
                     // The context is captured by value, here and in the callbacks below, because
                     // the factory's parameter is only a reference and the callback runs long
                     // after the factory has returned.
                     page->onChange = [context](const CalculatorSettings& settings) {
                       SettingsRequest request;
                       request.calculator = settings;
                       sendWithStatus(context, Message::setCalculatorSettings, request);
                     };
                     return page;
                   }});
  list.push_back({KivoModule::menuSearch, "Menu Search", Message::menuSearchStatus, PageOpening::closedUnlessOn, false,
                   [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     auto page = std::make_shared<MenuSearchOverlay>(context.header, context.sectionWidth);
                     // Only the recordShortcut function is copied out of the context. The wrapper
                     // adds the message that says which shortcut is being set, and hands the
                     // recorder's result back to the page.
                     page->onRecord = [record = context.recordShortcut](Shortcut shortcut) {
                       return record(shortcut, Message::applyMenuSearchShortcut);
                     };
                     page->onRecordingChanged = context.recordingChanged;
                     return page;
                   }});
  list.push_back({KivoModule::instantSend, "Instant Send", Message::instantSendStatus, PageOpening::closedUnlessOn,
                   false, [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     auto page = std::make_shared<InstantSendOverlay>(context.header, context.sectionWidth);
                     page->onRecord = [record = context.recordShortcut](Shortcut shortcut) {
                       return record(shortcut, Message::applyInstantSendShortcut);
                     };
                     page->onRecordingChanged = context.recordingChanged;
                     // The switch state travels in the request's general isEnabled field; the
                     // message is what marks it as the copy fallback and not the feature itself.
                     page->onCopyFallbackChange = [context](bool on) {
                       SettingsRequest request;
                       request.isEnabled = on;
                       sendWithStatus(context, Message::setInstantSendCopyFallback, request);
                     };
                     return page;
                   }});
  list.push_back({KivoModule::emoji, "Emoji", Message::emojiStatus, PageOpening::closedWhenOff, false,
                   [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     auto page = std::make_shared<EmojiOverlay>(context.header, context.sectionWidth);
                     // Unlike the other edits, this one returns a value: the page receives the
                     // prefix from Kivo's reply, which may differ from the one typed. The result
                     // is empty when there is no reply or the reply carries no prefix.
                     page->onPrefixChange = [context](const std::string& prefix) -> std::optional<std::string> {
                       SettingsRequest request;
                       request.emojiPrefix = prefix;
                       auto reply = context.send(Message::setEmojiPrefix, request);
                       context.showStatus(reply);
                       return reply ? reply->emojiPrefix : std::nullopt;
                     };
                     return page;
                   }});
  list.push_back({KivoModule::folderBrowsing, "Folder browsing", Message::folderBrowsingStatus, PageOpening::always,
                   false, [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     auto page = std::make_shared<FolderBrowsingOverlay>(context.header, context.sectionWidth);
                     page->onChange = [context](const FolderBrowsingSettings& settings) {
                       SettingsRequest request;
                       request.folderBrowsing = settings;
                       sendWithStatus(context, Message::setFolderBrowsingSettings, request);
                     };
                     return page;
                   }});
  list.push_back({KivoModule::clipboardHistory, "Clipboard history", Message::clipboardHistoryStatus,
                   PageOpening::closedUnlessOn, false, [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                     auto page = std::make_shared<ClipboardHistoryOverlay>(context.header, context.sectionWidth,
                                                                           context.makeSectionHeader);
                     // A change Kivo took stays as edited on the page; only a missing answer is shown.
                     auto onlyIfMissing = [context](Message message, const SettingsRequest& request) {
                       // Two callbacks below copy this helper, and with it the context, so it does
                       // not depend on the factory's local variables.
                       auto reply = context.send(message, request);
                       if (!reply) context.showStatus(reply);
                     };
                     page->onChange = [onlyIfMissing](const ClipboardHistorySettings& settings) {
                       SettingsRequest request;
                       request.clipboardHistory = settings;
                       onlyIfMissing(Message::setClipboardHistorySettings, request);
                     };
                     // Clearing needs no data, so the request is left at its defaults and the
                     // message alone says what to do.
                     page->onClear = [onlyIfMissing] { onlyIfMissing(Message::clearClipboardHistory, SettingsRequest{}); };
                     page->onRecord = [record = context.recordShortcut](Shortcut shortcut) {
                       return record(shortcut, Message::applyClipboardHistoryShortcut);
                     };
                     page->onRecordingChanged = context.recordingChanged;
                     // Set after the page exists, because the chooser needs a pointer to the page
                     // to find the window for its sheet.
                     page->chooseApps = chooseApps(page);
                     return page;
                   }});
}

}  // namespace kivo
