#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kivo/services/EventStream.h"
#include "core/files/FileIndexRule.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace kivo {

// Where a watcher runs; every member left empty takes the program's default.
struct FileIndexWatcherEnvironment {
  platform::RunLoop* main = nullptr;       // the main queue (default: platform::mainQueue())
  EventStream::Queue utility;              // where batches are filtered (default: a global queue)
  platform::FileManager* files = nullptr;  // default: the process-wide file manager
  std::string home;                        // default: the user's home folder
  EventStream::Queue walker = {};          // where the trees are walked (default: the stream's own)
};

// Tells the file index service that an indexed folder changed in a way the index cares about:
// it watches the rules' folders with one event stream, drops changes the rules would not index,
// and calls `onChange` at most once every 15 seconds without ever losing the last change of a
// burst. Lives on the main queue; owned through a shared pointer so that late work can see that
// it is gone.
class FileIndexWatcher final {
 public:
  static constexpr double latencySeconds = 3.0;
  static constexpr double periodSeconds = 15.0;

  using Environment = FileIndexWatcherEnvironment;

  static std::shared_ptr<FileIndexWatcher> make(std::vector<FileIndexRule> rules, std::function<void()> onChange,
                                                Environment environment = {});
  ~FileIndexWatcher();

  // The rules' folders that are watchable and exist as folders, in rule order, each once.
  static std::vector<std::string> watchedFolders(const std::vector<FileIndexRule>& rules, platform::FileManager& files,
                                                 const std::string& home);
  static bool ruleConcerns(const FileIndexRule& rule, bool isFile, const std::string& path);
  static bool concerns(const std::vector<FileIndexRule>& rules, const EventStream::Change& change);
  // Whether a change of some entry directly inside `folder` could concern the rule: the folder
  // lies within the rule's depth and under no hidden, skipped or package folder. Only such
  // folders are watched, so a tree's .git, node_modules and bundles cost no watch.
  static bool ruleWatchesInside(const FileIndexRule& rule, const std::string& folder);
  static bool watchesInside(const std::vector<FileIndexRule>& rules, const std::string& folder);

  // The throttle, on the main queue, for each relevant batch.
  void schedule();

  const std::vector<FileIndexRule>& rules() const { return rules_; }
  const std::vector<std::string>& folders() const { return folders_; }
  bool isStreaming() const { return stream_ != nullptr; }

 private:
  FileIndexWatcher() = default;

  std::unique_ptr<EventStream> stream_;
  std::vector<FileIndexRule> rules_;
  std::vector<std::string> folders_;
  std::function<void()> onChange_;
  std::optional<platform::PlistDate> lastFired_;  // none: the distant past
  platform::WorkItem pending_;
  platform::RunLoop* main_ = nullptr;
  platform::Logger log_{"dk.brenvald.kivo", "fileindex"};
};

}  // namespace kivo
