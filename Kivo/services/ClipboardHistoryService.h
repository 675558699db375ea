#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Kivo/services/ClipboardArchive.h"
#include "Kivo/services/ClipboardWatcher.h"
#include "Kivo/services/PasteboardWriting.h"
#include "Kivo/services/TextInsertion.h"
#include "core/clipboard/ClipPreview.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/Workspace.h"

namespace kivo {

// The clipboard history while Kivo runs: capture on and off with the settings, clips of the
// watcher and the screenshot copier into the encrypted store, listing, putting a clip back
// (copy, paste, paste as plain text) and recording text Kivo typed into another app.
//
// Main thread, except where said. Every store access runs on the archive's queue, off the main
// thread; answers come back on the main queue.
class ClipboardHistoryService final {
 public:
  using Paste = std::function<void(const TextInsertion::Destination&, TextInsertion::Completion)>;
  static constexpr int thumbnailPixels = 69;
  static constexpr std::string_view ownBundleIdentifier = "dk.brenvald.kivo";
  static constexpr std::string_view screenshotApp = "com.apple.screenshot.launcher";

  // `ownPath` is Kivo's own bundle, the source of the text it records.
  ClipboardHistoryService(platform::UserDefaults& defaults, platform::Pasteboard& pasteboard,
                          platform::Workspace& workspace, std::unique_ptr<ClipboardArchive> archive,
                          TextInsertion& insertion, platform::RunLoop& mainQueue,
                          std::optional<std::string> ownPath = std::nullopt,
                          ClipboardWatcher::Timing timing = ClipboardWatcher::Timing::timer,
                          platform::Clock& clock = platform::systemClock());
  ~ClipboardHistoryService();

  void applySettings();

  void recentClips(std::optional<std::int64_t> limit, std::function<void(std::vector<ClipPreview>)> done);
  void clipContent(std::int64_t id, std::function<void(bool)> done);
  // The stored content of a clip, answered on the main queue; none when the clip or the store
  // cannot be had.
  void clipData(std::int64_t id, std::function<void(std::optional<ClipContent>)> done);
  void writeClip(std::int64_t id, bool plainText, std::function<void(bool)> done);
  void pasteClip(std::int64_t id, bool plainText, std::function<void()> done = {});
  void copyClip(std::int64_t id);
  // False when nothing is recorded (history off, or Kivo among the ignored apps).
  bool recordText(const std::string& text);

  // Removes every clip, on the archive's queue, waiting for it; the failure in words.
  [[nodiscard]] std::expected<void, std::string> clearAll();

  // From any thread.
  void archiveClip(NewClip clip);
  bool readScreenshotGate() const;
  void recordScreenshot(const NewClip& clip);

  // The copies that could not be stored since the last call, which forgets them: the history
  // tells the person once.
  int takeUnkeptClips() { return unkeptClips_.exchange(0); }

  // Whether the history's key is out of reach for now (its keyring locked or not running): the
  // stored clips cannot be read, and copies are not kept, until it can be had.
  bool keyUnavailable() const { return archive_->keyUnavailable(); }
  // The person opens the history: the keyring is asked again at once, not only now and then.
  void askForKeyAgain() { archive_->askForKeyAgain(); }

  ClipboardArchive& archive() { return *archive_; }
  ClipboardWatcher& watcher() { return watcher_; }
  // Waits for the store work given so far (tests, and the app shell at exit).
  void waitUntilIdle();

  // The item's flavours in the order they go back on the pasteboard.
  static PasteboardFlavours orderedFlavours(const ClipContent::Item& item);
  static std::vector<PasteboardFlavours> plainTextItems(const ClipContent& content);

 private:
  // On the archive's queue: stores the clip, and logs one that could not be stored.
  void storeClip(NewClip clip, platform::PlistDate capturedAt);
  bool acceptsScreenshots() const;
  void noteActivation(const platform::WorkspaceEvent& event);
  void sendPaste(const TextInsertion::Destination& destination, TextInsertion::Completion done);

  platform::UserDefaults& defaults_;
  platform::Pasteboard& pasteboard_;
  platform::Workspace& workspace_;
  std::unique_ptr<ClipboardArchive> archive_;
  TextInsertion& insertion_;
  platform::RunLoop& mainQueue_;
  const std::optional<std::string> ownPath_;
  platform::Clock& clock_;
  Paste paste_;
  std::optional<platform::WorkspaceObserver> activation_;
  std::atomic<bool> screenshotGate_{false};
  std::atomic<int> unkeptClips_{0};
  // Answers posted to the main queue after the service went are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // The watcher feeds the archive's queue, so it goes first (declared last, destroyed first)
  // and its last hand-over still finds the queue.
  platform::SerialQueue archiveQueue_{"dk.brenvald.kivo.clipboard-archive"};
  ClipboardWatcher watcher_;
};

}  // namespace kivo
