#include "Kivo/services/FileIndexService.h"

#include <malloc.h>

#include <fmt/format.h>

#include "core/files/FileIndexBuilder.h"
#include "core/files/FileIndexScanner.h"
#include "core/files/FileIndexStamp.h"
#include "core/files/FileSearch.h"
#include "core/files/FolderBrowsing.h"
#include "core/settings/Setup.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Folders.h"

namespace kivo {

std::filesystem::path FileIndexService::indexFileURL(const std::string& folderName) {
  return platform::Folders::applicationSupport() / folderName / std::string(FileSearch::indexFileName);
}

FileIndexService::FileIndexService(platform::UserDefaults& defaults, std::filesystem::path indexFileURL,
                                   Environment environment)
    : defaults_(defaults),
      indexFileURL_(std::move(indexFileURL)),
      env_(std::move(environment)),
      main_(env_.main ? *env_.main : platform::mainQueue()),
      files_(env_.files ? *env_.files : platform::defaultFileManager()),
      home_(env_.home.empty() ? ruleHome() : env_.home) {
  if (!env_.background) {
    env_.background = [](std::function<void()> work) { platform::Dispatch::global(std::move(work)); };
  }
  env_.watcher.main = &main_;
  env_.watcher.files = &files_;
  if (env_.watcher.home.empty()) env_.watcher.home = home_;
}

FileIndexService::~FileIndexService() { *alive_ = false; }

bool FileIndexService::isWanted() const {
  return Setup::isDone(defaults_) && FileSearch::isEnabled(defaults_) &&
         (FileSearch::showsFilesInList(defaults_) || FileSearch::isPrefixEnabled(defaults_) ||
          FolderBrowsing::isOptionOn(FolderBrowsingOption::fileExtensions, defaults_));
}

void FileIndexService::goIdle() {
  index_.reset();
  watcher_.reset();
  needsRebuild_ = false;
  refreshHabits();
}

void FileIndexService::loadOrBuild(const std::string& reason) {
  // An index left on disk by an earlier run is no reason to map it, or to watch the folders,
  // while nothing would search it.
  if (!isWanted()) {
    goIdle();
    return;
  }
  std::vector<FileIndexRule> rules = FileSearch::rules(defaults_, home_);
  index_.reset();
  index_ = FileIndex::open(indexFileURL_);
  warmUp();
  refreshHabits();
  if (index_) {
    if (auto stamp = FileIndexStamp::load(defaults_); stamp && stamp->isFresh(FileSearchRules{rules}, main_.clock().now())) {
      log_.notice(fmt::format("Filindeks genbrugt fra disk ({})", reason));
      startWatcher(rules);
      return;
    }
  }
  rebuild(reason);
}

void FileIndexService::rebuild(const std::string& reason) {
  if (!isWanted()) {
    goIdle();
    return;
  }
  if (isBuilding_) {
    needsRebuild_ = true;
    return;
  }
  isBuilding_ = true;
  std::vector<FileIndexRule> rules = FileSearch::rules(defaults_, home_);
  startWatcher(rules);
  std::weak_ptr<bool> alive = alive_;
  platform::RunLoop* main = &main_;
  platform::FileManager* files = &files_;
  env_.background([this, alive, main, files, rules, reason, url = indexFileURL_, home = home_] {
    Outcome outcome = build(rules, url, *files, home, main->clock());
    // The scan's paths and the builder's tables are freed by now, but the allocator keeps their
    // pages resident for the next use that never comes: a large tree left tens of megabytes
    // behind for the life of the process.
    ::malloc_trim(0);
    main->post([this, alive, rules, reason, outcome = std::move(outcome)]() mutable {
      if (alive.lock() && *alive.lock()) finish(reason, rules, std::move(outcome));
    });
  });
}

void FileIndexService::finish(const std::string& reason, const std::vector<FileIndexRule>& rules, Outcome outcome) {
  isBuilding_ = false;
  if (!isWanted()) {
    goIdle();
    log_.notice(fmt::format("Filsøgningen blev slået fra under bygningen ({})", reason));
    return;
  }
  if (auto* failed = std::get_if<Failed>(&outcome)) {
    log_.error(fmt::format("Filindeks kunne ikke bygges: {}", failed->message));
  } else {
    const Built& built = std::get<Built>(outcome);
    // A new file that does not map is no success: the previous mapping (of the file it
    // replaced, which stays valid while mapped) serves on, no stamp marks the new file as
    // good, and nobody is told of a build.
    std::shared_ptr<const FileIndex> fresh = FileIndex::open(indexFileURL_);
    if (!fresh) {
      log_.error(fmt::format("Filindeks kunne ikke bygges: indeksfilen {} kunne ikke indlæses", indexFileURL_.string()));
    } else {
      index_.reset();
      index_ = std::move(fresh);
      warmUp();
      refreshHabits();
      FileIndexStamp{main_.clock().now(), FileSearchRules{rules}}.save(defaults_);
      log_.notice(fmt::format("Filindeks bygget: {} poster på {:.2f} s ({})", built.count, built.seconds, reason));
      if (onBuilt) onBuilt();
    }
  }
  if (needsRebuild_) {
    needsRebuild_ = false;
    rebuild("ændring under bygningen");
  }
}

FileIndexService::Outcome FileIndexService::build(const std::vector<FileIndexRule>& rules,
                                                  const std::filesystem::path& url, platform::FileManager& files,
                                                  const std::string& home, const platform::Clock& clock) {
  const std::chrono::nanoseconds start = clock.uptime();
  // The index holds every indexed path: its folder is private to the user.
  if (auto made = files.createDirectory(url.parent_path(), true, 0700); !made) {
    return Failed{"mappen kunne ikke laves: " + made.error().message()};
  }
  const ScannedPaths paths = FileIndexScanner::scan(rules, files, home);
  std::filesystem::path side = url;
  side += ".new";
  auto count = FileIndexBuilder::buildFromScan(paths, side);
  if (!count) {
    (void)files.unlink(side);
    return Failed{count.error().description()};
  }
  // One replace operation: a reader of the old file keeps its mapping; nothing else is replaced.
  if (auto moved = files.rename(side, url, false); !moved) {
    (void)files.unlink(side);
    return Failed{moved.error().message()};
  }
  const double seconds = std::chrono::duration<double>(clock.uptime() - start).count();
  return Built{static_cast<std::int64_t>(*count), seconds};
}

void FileIndexService::settingsDidChange() {
  if (isWanted()) loadOrBuild("indstillingerne ændrede sig");
  else goIdle();
}

void FileIndexService::reconcile() {
  const bool present = index_ != nullptr || isBuilding_;
  if (isWanted() != present) settingsDidChange();
}

void FileIndexService::startWatcher(const std::vector<FileIndexRule>& rules) {
  if (watcher_ && watcher_->rules() == rules &&
      watcher_->folders() == FileIndexWatcher::watchedFolders(rules, files_, env_.watcher.home)) {
    return;
  }
  watcher_.reset();
  std::weak_ptr<bool> alive = alive_;
  watcher_ = FileIndexWatcher::make(rules, [this, alive] {
    if (auto a = alive.lock(); a && *a) rebuild("filsystemet ændrede sig");
  }, env_.watcher);
}

bool FileIndexService::checkIndex() {
  if (!index_) return false;
  if (index_->isIntact()) return true;
  log_.error(fmt::format("Filindekset {} kan ikke længere læses: filen er blevet kortere under læsningen",
                         indexFileURL_.string()));
  index_.reset();
  refreshHabits();
  if (!isBuilding_) rebuild(std::string(unreadableReason));
  return false;
}

void FileIndexService::warmUp() {
  if (!checkIndex() || !isWanted()) return;
  env_.background([index = index_] { index->adviseWillNeed(); });
}

void FileIndexService::refreshHabits() {
  const std::uint64_t lookup = ++habitsLookup_;  // any earlier lookup is cancelled by this
  if (!index_) {
    habits_ = FileIndex::HabitEntries::none();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  platform::RunLoop* main = &main_;
  env_.background([this, alive, main, lookup, index = index_, history = history_] {
    FileIndex::HabitEntries entries = FileIndex::HabitEntries::make(history, *index);
    main->post([this, alive, lookup, entries = std::move(entries)]() mutable {
      auto a = alive.lock();
      if (!a || !*a || lookup != habitsLookup_) return;  // a newer lookup (or none) wins
      habits_ = std::move(entries);
    });
  });
}

}  // namespace kivo
