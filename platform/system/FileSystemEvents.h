#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {

// One reported change: the item's absolute path and what happened to it.
struct FileSystemEvent {
  std::string path;
  std::uint32_t flags = 0;
  friend bool operator==(const FileSystemEvent&, const FileSystemEvent&) = default;
};

namespace FileSystemEventFlags {
// Event flags.
inline constexpr std::uint32_t mustScanSubDirs = 0x00000001;
inline constexpr std::uint32_t rootChanged = 0x00000020;
inline constexpr std::uint32_t itemCreated = 0x00000100;
inline constexpr std::uint32_t itemRemoved = 0x00000200;
inline constexpr std::uint32_t itemInodeMetaMod = 0x00000400;
inline constexpr std::uint32_t itemRenamed = 0x00000800;
inline constexpr std::uint32_t itemModified = 0x00001000;
inline constexpr std::uint32_t itemIsFile = 0x00010000;
inline constexpr std::uint32_t itemIsDir = 0x00020000;
// Creation flags.
inline constexpr std::uint32_t noDefer = 0x02;
inline constexpr std::uint32_t fileEvents = 0x10;
}  // namespace FileSystemEventFlags

// The file-system event stream over inotify. It watches every folder of each watched tree
// (one inotify watch per folder, added and removed as folders appear, vanish and move) and
// reports only what happens after it starts. Changes are gathered for the latency and handed
// over as one batch; with noDefer the first change after a quiet spell goes out at once.
// When the kernel's queue overflows or a folder cannot be watched, it reports a change of the
// watched root itself (mustScanSubDirs), so that its owner rescans instead of missing a change.
//
// The stream reads its inotify descriptor and keeps its latency timer on the run loop it is
// given, and is used on that loop's thread; batches are handed to the delivery queue.
class FileSystemEventStream final {
 public:
  using Callback = std::function<void(std::vector<FileSystemEvent>)>;
  // Runs a batch's delivery: the owner's queue. Without one it runs on the stream's run loop.
  using Queue = std::function<void(std::function<void()>)>;

  // None when the system refuses the stream (no paths, no inotify instance).
  static std::unique_ptr<FileSystemEventStream> create(std::vector<std::string> paths,
                                                       std::chrono::nanoseconds latency, std::uint32_t flags,
                                                       RunLoop& loop, Callback callback);
  ~FileSystemEventStream();
  FileSystemEventStream(const FileSystemEventStream&) = delete;
  FileSystemEventStream& operator=(const FileSystemEventStream&) = delete;

  void setQueue(Queue queue);
  void start();
  // After stop nothing more is delivered, a batch already handed to the queue included.
  void stop();
  void invalidate();

  // How many folders are watched now.
  std::size_t watchedFolderCount() const;

  // For tests: folders for which the stand-in refuses a watch, as the kernel does when its
  // watch limit is reached or a folder is not readable. Empty restores the system's answers.
  static void setWatchRefusal(std::function<bool(const std::string& folder)> refuses);
  // For tests: make every creation fail, as when the process has no descriptors left.
  static void setCreationRefused(bool refused);

 private:
  struct State;
  explicit FileSystemEventStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform
