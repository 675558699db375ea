#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/clipboard/ClipContent.h"
#include "core/clipboard/ClipKind.h"
#include "core/clipboard/ClipSource.h"
#include "core/clipboard/NewClip.h"
#include "core/clipboard/ClipboardCapture.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/graphics/Image.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/Workspace.h"

namespace kivo {

// Watches the general pasteboard while the clipboard history is on: reads its change count,
// lets the capture rules decide whether a change enters the history, builds the clip and hands
// it over, on a queue of its own. Where the pasteboard tells of changes (the X server's XFixes
// notifications) it looks when told, and again a moment later only while a change is not yet
// settled (an owner that cleared but has not filled it, our own write in progress); elsewhere it
// polls four times a second. Between changes a poll reads only the change count.
//
// What it skips (another app's concealed, transient or password-manager copy, an ignored app's,
// our own recorded writes) is read no further than its types and source marker, and nothing of
// it is kept or logged: the watcher logs nothing at all, so no copied secret reaches a log.
class ClipboardWatcher final {
 public:
  struct Context {
    std::vector<std::string> ignored;       // bundle identifiers whose copies are not captured
    std::optional<ClipSource> frontmost;    // the app activated last
  };
  using Handover = std::function<void(NewClip)>;
  // `timer` watches by itself on the watcher's queue (told of changes, or every 250 ms); `byHand`
  // polls only when tick() is called (tests, which run on a manual clock).
  enum class Timing { timer, byHand };

  static constexpr std::chrono::milliseconds period{250};
  // Polls spent waiting for a pasteboard that an app cleared but has not filled yet.
  static constexpr int emptyPollsWaited = 7;

  ClipboardWatcher(platform::Pasteboard& pasteboard, int thumbnailPixels, Handover onClip,
                   platform::Workspace& workspace, Timing timing = Timing::timer);
  ~ClipboardWatcher();
  ClipboardWatcher(const ClipboardWatcher&) = delete;
  ClipboardWatcher& operator=(const ClipboardWatcher&) = delete;

  // From any thread; the work runs on the watcher's queue, in the order given.
  void start();
  void stop();
  // One tick of the timer while the watcher runs, waited for.
  void tick();
  // Waits until the work given to the queue so far has run.
  void waitUntilIdle();
  // One poll on the calling thread. The queue runs it; anyone else must not while it does.
  void poll();

  void setContext(Context context);
  void setFrontmost(std::optional<ClipSource> frontmost);
  Context context() const;

  // The name a person knows the app at this path by.
  static std::string shownName(const std::string& path, platform::Workspace& workspace);
  static std::optional<ClipSource> appSource(const platform::RunningApplicationRef& app);
  static ClipSource resolveClipSource(const std::optional<std::string>& marker,
                                      const std::optional<ClipSource>& frontmost, platform::Workspace& workspace);
  static std::optional<NewClip> capturedClip(ClipKind kind, std::span<const std::vector<std::string>> types,
                                             platform::Pasteboard& pasteboard, const ClipSource& source,
                                             int thumbnailPixels);
  static std::optional<NewClip> imageClip(std::span<const std::uint8_t> data, std::string_view type,
                                          const ClipSource& source, int thumbnailPixels);
  static std::optional<std::string> clipText(ClipKind kind, const ClipContent::Item& flavours);
  static std::optional<platform::Image> imageThumbnail(const platform::Image& image, int largestSide);
  // "#RRGGBB" of a keyed archive of a colour; none when it holds no RGB colour.
  static std::optional<std::string> colorHex(std::span<const std::uint8_t> data);
  static std::optional<std::string> utf8Flavour(std::string_view type, const ClipContent::Item& flavours);
  // The plain text of an RTF document: its text runs, paragraphs as line feeds, escaped and
  // Unicode characters decoded, destinations (font and colour tables, pictures) left out.
  static std::string rtfPlainText(std::string_view rtf);

 private:
  void startOnQueue();
  void schedule();
  // Told of a change: look now, and once more after a period while it has not settled.
  void pollTold();

  platform::Pasteboard& pasteboard_;
  const int thumbnailPixels_;
  const Handover onClip_;
  platform::Workspace& workspace_;
  const Timing timing_;
  const std::string name_;

  mutable std::mutex contextMutex_;
  Context context_;

  // Only on the queue.
  bool running_ = false;
  platform::WorkItem timer_;
  bool told_ = false;  // the pasteboard tells of changes
  std::int64_t lastSeen_ = 0;
  int emptyCount_ = 0;

  // Last, so that it goes first: the work still queued runs while everything above is alive.
  platform::SerialQueue queue_{"dk.brenvald.kivo.clipboard"};
};

}  // namespace kivo
