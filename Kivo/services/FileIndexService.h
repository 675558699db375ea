#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Kivo/services/FileIndexWatcher.h"
#include "core/files/FileIndex.h"
#include "core/files/FileIndexRule.h"
#include "core/search/LaunchHistory.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// Where the service runs; every member left empty takes the program's default.
struct FileIndexServiceEnvironment {
  using Background = std::function<void(std::function<void()>)>;
  platform::RunLoop* main = nullptr;       // default: platform::mainQueue()
  Background background;                   // utility-priority work; default: a global queue
  platform::FileManager* files = nullptr;  // default: the process-wide file manager
  std::string home;                        // default: the user's home folder
  FileIndexWatcherEnvironment watcher;     // how watchers are made (main and files filled in)
};

// Owns Kivo's one mapped file index for the life of the program: maps it at start-up and reuses
// it while its stamp matches the settings, rebuilds it in the background when the settings or
// the indexed folders change, replaces the mapped index whole after a build, keeps the folder
// watcher in step with the rules and the launch-habit entries with the index. Main queue only.
class FileIndexService final {
 public:
  struct Built {
    std::int64_t count;
    double seconds;
  };
  struct Failed {
    std::string message;
  };
  using Outcome = std::variant<Built, Failed>;
  using Background = FileIndexServiceEnvironment::Background;

  using Environment = FileIndexServiceEnvironment;

  // The reason of a build after the mapped index stopped reading.
  static constexpr std::string_view unreadableReason = "indeksfilen kan ikke længere læses";

  // The Application Support folder, then `folderName` (the bundle identifier), then the file.
  static std::filesystem::path indexFileURL(const std::string& folderName);

  FileIndexService(platform::UserDefaults& defaults, std::filesystem::path indexFileURL, Environment environment = {});
  ~FileIndexService();

  void loadOrBuild(const std::string& reason);
  void rebuild(const std::string& reason);
  void settingsDidChange();
  void reconcile();
  void warmUp();
  void refreshHabits();
  // Whether the mapped index still reads. Another program that truncates the index file in
  // place leaves a mapping that answers nothing: it is dropped, the loss is logged and the index
  // is built again (unless a build already runs). Called when the panel is shown and before each
  // file search; answers whether an index is there to search.
  bool checkIndex();
  void startWatcher(const std::vector<FileIndexRule>& rules);
  // The launcher hands over its launch history, then asks for fresh habits.
  void setHistory(LaunchHistory history) { history_ = std::move(history); }

  // The background job: scan, write a side file, replace the index file with it.
  static Outcome build(const std::vector<FileIndexRule>& rules, const std::filesystem::path& indexFileURL,
                       platform::FileManager& files, const std::string& home, const platform::Clock& clock);

  // File search is wanted: setup is done, file search is on and something uses it.
  bool isWanted() const;

  const std::shared_ptr<const FileIndex>& index() const { return index_; }
  const FileIndex::HabitEntries& habits() const { return habits_; }
  bool isBuilding() const { return isBuilding_; }
  bool needsRebuild() const { return needsRebuild_; }
  const std::shared_ptr<FileIndexWatcher>& watcher() const { return watcher_; }
  std::function<void()> onBuilt;

 private:
  void finish(const std::string& reason, const std::vector<FileIndexRule>& rules, Outcome outcome);
  void goIdle();

  std::shared_ptr<const FileIndex> index_;
  bool isBuilding_ = false;
  bool needsRebuild_ = false;
  LaunchHistory history_;
  FileIndex::HabitEntries habits_;
  std::uint64_t habitsLookup_ = 0;  // the generation of the latest lookup; 0 for none
  std::shared_ptr<FileIndexWatcher> watcher_;
  platform::Logger log_{"dk.brenvald.kivo", "fileindex"};
  platform::UserDefaults& defaults_;
  std::filesystem::path indexFileURL_;
  Environment env_;
  platform::RunLoop& main_;
  platform::FileManager& files_;
  std::string home_;
  // Work that comes back to the main queue checks this first: the service may be gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
