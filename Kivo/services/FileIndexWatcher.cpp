/*
 * Turns file system events under the rules' folders into throttled calls of one callback. make
 * picks the folders and opens a stream with two filters over the same rules: watchesInside decides
 * which folders are watched, concerns which changes count. Batches are filtered on the utility
 * queue; one relevant change is enough to post a task to the main loop, where schedule fires the
 * callback or arms a timer. The two path tests must keep agreeing on depth, skipped names and
 * packages: if the folder test were stricter, changes the other accepts would never arrive.
 */
#include "Kivo/services/FileIndexWatcher.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/files/FileIndexScanner.h"

namespace kivo {

namespace {

// The folder names of a path below a rule's folder, empty ones ("a//b", a trailing slash) left out.
std::vector<std::string> componentsOf(std::string_view rest) {
  std::vector<std::string> components;
  while (!rest.empty()) {
    // On the last piece find gives npos, so substr takes all that is left and the loop ends below.
    std::size_t slash = rest.find('/');
    std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) components.emplace_back(piece);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return components;
}

}  // namespace

// make calls this once, so a rule's folder created afterwards is not added to a running watcher.
std::vector<std::string> FileIndexWatcher::watchedFolders(const std::vector<FileIndexRule>& rules,
                                                          platform::FileManager& files, const std::string& home) {
  std::vector<std::string> out;
  for (const FileIndexRule& rule : rules) {
    if (!rule.isWatchable(home) || !files.isDirectory(rule.folder)) continue;
    if (std::find(out.begin(), out.end(), rule.folder) == out.end()) out.push_back(rule.folder);
  }
  return out;
}

bool FileIndexWatcher::ruleConcerns(const FileIndexRule& rule, bool isFile, const std::string& path) {
  // A rule that indexes folders only has no use for a change to a file.
  if (isFile && rule.types == FileTypeCollection::folders) return false;
  // A change of the rule's folder itself is what the event stream reports when it lost changes
  // (a full queue, a folder it could not watch): it must lead to a rebuild, not be dropped.
  if (trimmingTrailingSlashes(path) == trimmingTrailingSlashes(rule.folder)) return true;
  // The closing slash keeps a sibling out: for the folder "/a/b", the path "/a/bc/f" does not
  // match.
  std::string root = rule.folder.ends_with("/") ? rule.folder : rule.folder + "/";
  if (!path.starts_with(root)) return false;
  std::vector<std::string> components = componentsOf(std::string_view(path).substr(root.size()));
  if (components.empty()) return false;
  std::int64_t depth;
  const std::int64_t count = static_cast<std::int64_t>(components.size());
  if (rule.hasChildRoot()) {
    // Depth counts the folders between the rule's folder and the entry. With a child root "Docs",
    // "x" and "x/Docs" get -1 and "x/Docs/f" gets 0, while "x/Other/f" is refused. Without a child
    // root "f" is 0 and "a/f" is 1.
    if (count < 2) depth = -1;
    else if (components[1] == *rule.childRoot) depth = count - 3;
    else return false;
  } else {
    depth = count - 1;
  }
  // With one subfolder level, "a/f" (depth 1) passes and "a/b/f" (depth 2) does not.
  if (rule.subfolderLevels != FileIndexRule::unlimited && rule.subfolderLevels < depth) return false;
  for (const std::string& c : components) {
    if (c.starts_with(".") || rule.skips(c)) return false;
  }
  std::string folder = trimmingTrailingSlashes(rule.folder);
  // The last component is left out: a package is itself an entry that counts, only what lies
  // inside it does not.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    folder = folder == "/" ? folder + components[i] : folder + "/" + components[i];
    if (FileIndexScanner::isPackage(folder)) return false;
  }
  return true;
}

bool FileIndexWatcher::ruleWatchesInside(const FileIndexRule& rule, const std::string& folder) {
  const std::string root = trimmingTrailingSlashes(rule.folder);
  const std::string path = trimmingTrailingSlashes(folder);
  if (path == root) return true;
  const std::string prefix = root == "/" ? root : root + "/";
  if (!path.starts_with(prefix)) return false;
  std::vector<std::string> components = componentsOf(std::string_view(path).substr(prefix.size()));
  // An entry inside has one component more than the folder; its depth follows the filter's rule.
  const std::int64_t entryComponents = static_cast<std::int64_t>(components.size()) + 1;
  // For "x/Docs" under the child root "Docs", an entry inside has three components and so depth 0,
  // as in ruleConcerns.
  std::int64_t depth = entryComponents - 1;
  if (rule.hasChildRoot()) {
    // A folder one level down, such as "x", passes whatever its name, since the child root may
    // appear inside it.
    if (components.size() >= 2 && components[1] != *rule.childRoot) return false;
    depth = entryComponents - 3;
  }
  if (rule.subfolderLevels != FileIndexRule::unlimited && rule.subfolderLevels < depth) return false;
  std::string walked = root;
  // Unlike in ruleConcerns, the last component is tested as a package too, because here it is the
  // folder whose contents are in question.
  for (const std::string& c : components) {
    if (c.starts_with(".") || rule.skips(c)) return false;
    walked = walked == "/" ? walked + c : walked + "/" + c;
    if (FileIndexScanner::isPackage(walked)) return false;
  }
  return true;
}

bool FileIndexWatcher::watchesInside(const std::vector<FileIndexRule>& rules, const std::string& folder) {
  return std::any_of(rules.begin(), rules.end(), [&](const FileIndexRule& r) { return ruleWatchesInside(r, folder); });
}

bool FileIndexWatcher::concerns(const std::vector<FileIndexRule>& rules, const EventStream::Change& change) {
  return std::any_of(rules.begin(), rules.end(),
                     [&](const FileIndexRule& r) { return ruleConcerns(r, change.isFile, change.path); });
}

std::shared_ptr<FileIndexWatcher> FileIndexWatcher::make(std::vector<FileIndexRule> rules,
                                                         std::function<void()> onChange, Environment env) {
  std::shared_ptr<FileIndexWatcher> watcher(new FileIndexWatcher());
  watcher->main_ = env.main ? env.main : &platform::mainQueue();
  watcher->rules_ = std::move(rules);
  watcher->onChange_ = std::move(onChange);
  platform::FileManager& files = env.files ? *env.files : platform::defaultFileManager();
  std::string home = env.home.empty() ? ruleHome() : env.home;
  watcher->folders_ = watchedFolders(watcher->rules_, files, home);
  // With no folder to watch the caller still gets a watcher, never null, but one whose isStreaming
  // is false.
  if (watcher->folders_.empty()) return watcher;

  EventStream::Queue utility = env.utility ? env.utility : [](std::function<void()> work) {
    platform::Dispatch::global(std::move(work));
  };
  // The stream is owned by the watcher, so a shared pointer in its handler would form a cycle and
  // keep both alive.
  std::weak_ptr<FileIndexWatcher> weak = watcher;
  platform::RunLoop* main = watcher->main_;
  auto handler = [rules = watcher->rules_, weak, main](std::vector<EventStream::Change> batch) {
    // On the utility queue: only the copied rules and the file system are read here.
    bool relevant = std::any_of(batch.begin(), batch.end(), [&](const EventStream::Change& c) { return concerns(rules, c); });
    if (!relevant) return;
    main->post([weak] {
      // The weak pointer is locked only here on the main loop, so the filtering thread never holds
      // a reference that could be the last.
      if (auto w = weak.lock()) w->schedule();
    });
  };
  EventStream::Options options;
  // Read on the walking thread: only the copied rules and the file system.
  options.watchesFolder = [rules = watcher->rules_](const std::string& folder) { return watchesInside(rules, folder); };
  options.walker = env.walker;
  options.log = watcher->log_;
  watcher->stream_ = EventStream::create(watcher->folders_, latencySeconds, std::move(utility), std::move(handler), *main,
                                         std::move(options));
  const long count = static_cast<long>(watcher->folders_.size());
  if (watcher->stream_) {
    watcher->log_.notice(fmt::format("Vagt sat på {} mapper", count));
  } else {
    watcher->log_.error(fmt::format("FSEventStreamCreate gav nil for {} mapper", count));
  }
  return watcher;
}

FileIndexWatcher::~FileIndexWatcher() {
  if (pending_) pending_.cancel();
}

void FileIndexWatcher::schedule() {
  // Re-arming does not push the call back, as the wait is counted from the last firing. After a
  // call at 0 s, a batch at 4 s waits 11 s and one at 10 s waits 5 s: both aim at 15 s.
  if (pending_) pending_.cancel();
  pending_ = {};
  const platform::PlistDate now = main_->clock().now();
  // Before the first call the elapsed time counts as a full period, so the first relevant batch
  // fires at once.
  const double elapsed = lastFired_ ? now.secondsSinceReferenceDate - lastFired_->secondsSinceReferenceDate : periodSeconds;
  if (elapsed >= periodSeconds) {
    lastFired_ = now;
    if (onChange_) onChange_();
    return;
  }
  // The watcher is reached only through the main queue, where it also dies; the item is
  // cancelled with it, so the raw pointer is never used after that.
  pending_ = platform::Dispatch::after(
      *main_, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(periodSeconds - elapsed)),
      [this] {
        pending_ = {};
        // The period restarts from the moment the delayed call really runs, not from when it was
        // due.
        lastFired_ = main_->clock().now();
        if (onChange_) onChange_();
      });
}

}  // namespace kivo
