#pragma once

// Copies each new screenshot to the clipboard or into the clipboard history, as the screenshot
// settings say. The service (main thread) keeps one watch of the screenshot folder; a copier on
// its own queue judges every reported file and copies or records it.
//
// The folder is the one the desktop's screenshot tools save to. A screenshot is told by the name
// those tools give it; a file may also carry the screenshot flag, an extended attribute in the
// user namespace, "user.com.apple.metadata:kMDItemIsScreenCapture" (Linux refuses names outside
// its namespaces), holding the same property list as the original name.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Kivo/services/EventStream.h"
#include "core/clipboard/NewClip.h"
#include "core/models/ScreenshotsSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/Workspace.h"

namespace kivo {

// The shared error text of the logs: the error's domain, a blank, its code.
std::string errorSummary(const std::string& domain, std::int64_t code);

// The narrow door into the clipboard history.
struct ScreenshotHistory {
  int thumbnailPixels = 69;
  std::function<bool()> accepts;                 // any thread
  std::function<void(const NewClip&)> record;    // any thread
};

class ScreenshotCopier final {
 public:
  static constexpr const char* captureAttributeName = "user.com.apple.metadata:kMDItemIsScreenCapture";

  struct Denial {
    std::string call;
    std::int32_t code = 0;
    friend bool operator==(const Denial&, const Denial&) = default;
  };

  ScreenshotCopier(platform::Pasteboard& pasteboard, platform::Workspace& workspace,
                   std::optional<ScreenshotHistory> history, ScreenshotWatch watch,
                   ScreenshotsSettings::Destination destination);
  ~ScreenshotCopier();

  platform::SerialQueue& queue() { return queue_; }

  // Each queued on the copier's queue.
  void setDestination(ScreenshotsSettings::Destination destination);
  void stop();
  void handle(std::vector<std::string> paths);
  // Waits until what was queued so far has run (tests, and a service that is being replaced).
  void waitUntilIdle();

  // On the copier's queue.
  std::optional<ScreenshotFile> fileFacts(const std::string& path);
  std::optional<platform::PlistData> captureFlag(const std::string& path);
  std::optional<std::pair<std::vector<std::uint8_t>, std::string>> readImage(const std::string& path);
  void copyToPasteboard(const std::string& path);
  void recordInHistory(const std::string& path);
  void deny(const std::string& call, int code);

  // Read on the queue; for tests.
  std::optional<Denial> denial();
  std::optional<ScreenshotWatch> watch();
  ScreenshotsSettings::Destination destination();

 private:
  void handleOnQueue(const std::vector<std::string>& paths);
  void record(const std::pair<std::vector<std::uint8_t>, std::string>& image);

  platform::SerialQueue queue_;
  platform::Pasteboard& pasteboard_;
  platform::Workspace& workspace_;
  std::optional<ScreenshotHistory> history_;
  std::optional<Denial> denial_;
  std::optional<ScreenshotWatch> watch_;
  ScreenshotsSettings::Destination destination_;
};

class ScreenshotService final {
 public:
  using Location = std::function<std::optional<std::string>()>;
  static constexpr std::int64_t limit = Screenshots::defaultLimit;

  struct Running {
    std::string folder;
    std::shared_ptr<ScreenshotCopier> copier;
    std::unique_ptr<EventStream> stream;
  };

  ScreenshotService(platform::UserDefaults& defaults, platform::Pasteboard& pasteboard, platform::Workspace& workspace,
                    std::optional<ScreenshotHistory> history, Location location = programLocation(),
                    std::optional<std::string> fixedFolder = std::nullopt,
                    platform::RunLoop& loop = platform::mainQueue(), platform::Clock& clock = platform::systemClock());
  ~ScreenshotService();

  // Starts, retargets or stops the watch; a watch the system refuses now is tried again on
  // the loop after `firstRetry`, then after twice as long each time, up to `longestRetry`.
  void refresh();
  const std::optional<Running>& running() const { return running_; }

  static constexpr std::chrono::seconds firstRetry{5};
  static constexpr std::chrono::minutes longestRetry{5};

  // The desktop's screenshot location: the folder its screenshot tools' settings name, else the
  // pictures folder's Screenshots (read, never written: they are other programs' settings).
  static Location programLocation();

 private:
  void startWatching(bool retrying);
  void cancelRetry();

  platform::UserDefaults& defaults_;
  platform::Pasteboard& pasteboard_;
  platform::Workspace& workspace_;
  std::optional<std::string> fixedFolder_;
  Location location_;
  std::optional<ScreenshotHistory> history_;
  platform::RunLoop& loop_;
  platform::Clock& clock_;
  std::optional<Running> running_;
  std::optional<platform::RunLoop::TimerId> retryTimer_;
  std::chrono::nanoseconds retryDelay_{0};
};

}  // namespace kivo
