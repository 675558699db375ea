#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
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
// Ours: a file opened for writing was closed. Only then is a file written in place whole.
inline constexpr std::uint32_t itemClosedAfterWriting = 0x01000000;
// Creation flags.
inline constexpr std::uint32_t noDefer = 0x02;
inline constexpr std::uint32_t fileEvents = 0x10;
}  // namespace FileSystemEventFlags

// How a stream walks its trees and says what it cannot watch (FileSystemEventStream::Options).
struct FileSystemEventStreamOptions {
  // Whether a folder inside a watched tree (never a root) is watched and walked into; empty
  // watches every folder. Called on the walking thread.
  std::function<bool(const std::string& folder)> watchesFolder;
  // Runs the walks; what it is given must run one piece at a time, in order. Empty: the
  // stream's own serial walk on the shared background pool.
  std::function<void(std::function<void()>)> walker;
  // The owner's log, for the folders that cannot be watched; none logs nothing.
  std::optional<Logger> log;
  // The back-off of the retries: the first wait, doubled after each retry that watched
  // nothing, up to the longest.
  std::chrono::nanoseconds firstRetry = std::chrono::seconds(5);
  std::chrono::nanoseconds longestRetry = std::chrono::minutes(5);
};

// The file-system event stream over inotify. It watches every folder of each watched tree
// (one inotify watch per folder, added and removed as folders appear, vanish and move) and
// reports only what happens after it is made. Changes are gathered for the latency and handed
// over as one batch; with noDefer the first change after a quiet spell goes out at once.
//
// A root given as a symbolic link is followed: the folder it leads to is watched, and paths
// are reported under the root as given. Links inside a tree are never followed.
//
// The trees are walked off the run loop's thread (only the roots' own watches are set while
// the stream is made), leaving out the folders the owner does not want watched. A folder
// changed while the walk had not reached it yet is reported (mustScanSubDirs) once it is
// watched, so a change after creation is not lost to the walk.
//
// A folder that cannot be watched (no permission, the kernel's watch limit) is logged and
// tried again with a growing back-off. At creation that is no change, and nothing is reported;
// once the stream runs, a folder that cannot be watched (a new one, or one whose file system
// went away) and a full kernel queue report a change of the watched root itself
// (mustScanSubDirs), so that the owner rescans instead of missing a change. A folder that
// changed while it was unwatched is reported when a retry watches it.
//
// The stream reads its inotify descriptor and keeps its timers on the run loop it is given,
// and is used on that loop's thread; batches are handed to the delivery queue.
class FileSystemEventStream final {
 public:
  using Callback = std::function<void(std::vector<FileSystemEvent>)>;
  // Runs a batch's delivery: the owner's queue. Without one it runs on the stream's run loop.
  using Queue = std::function<void(std::function<void()>)>;

  using Options = FileSystemEventStreamOptions;

  // None when the system refuses the stream (no paths, no inotify instance).
  static std::unique_ptr<FileSystemEventStream> create(std::vector<std::string> paths,
                                                       std::chrono::nanoseconds latency, std::uint32_t flags,
                                                       RunLoop& loop, Callback callback, Options options = {});
  // Waits for a walk step under way (at most one folder's listing), so nothing of the stream
  // outlives it.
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
  // Folders that could not be watched and wait for a retry.
  std::size_t unwatchedFolderCount() const;
  // Whether a walk is under way or waiting to run.
  bool isWalking() const;

  // For tests: folders for which the stand-in refuses a watch, as the kernel does for a folder
  // that is not readable. Empty restores the system's answers.
  static void setWatchRefusal(std::function<bool(const std::string& folder)> refuses);
  // For tests: a watch limit per stream, as the kernel's limit of watches per user. None
  // restores the system's own.
  static void setWatchLimit(std::optional<std::size_t> limit);
  // For tests: make every creation fail, as when the process has no descriptors left.
  static void setCreationRefused(bool refused);

 private:
  struct Core;
  explicit FileSystemEventStream(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace platform
