#include "platform/system/FileSystemEvents.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/foundation/Dispatch.h"

namespace platform {
namespace {

namespace F = FileSystemEventFlags;

std::mutex hooksMutex;
std::function<bool(const std::string&)> watchRefusal;
std::optional<std::size_t> watchLimit;
bool creationRefused = false;

constexpr std::uint32_t rootMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A root is what the owner asked for, so a link there is followed; inside a tree it is not.
constexpr std::uint32_t insideMask = rootMask | IN_DONT_FOLLOW;

std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

bool isInside(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  std::string prefix = folder == "/" ? folder : folder + "/";
  return path.starts_with(prefix);
}

// Stamps to compare file-system times with. A file system may stamp coarsely (behind this
// clock by a few milliseconds) or finely, but never ahead of it: nothing changed before a stamp
// looks later than it. A change in the few milliseconds after a stamp may look earlier and go
// unreported; a change from before is never reported as new.
timespec stampNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool isLater(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

}  // namespace

struct FileSystemEventStream::Core : std::enable_shared_from_this<Core> {
  // Why a tree is walked: at creation, for a folder that appeared, to catch up after a full
  // queue, or to retry folders that could not be watched.
  enum class Walk { atCreation, newFolder, rescan, retry };
  struct Watch {
    std::string path;
    std::size_t root;
  };
  struct Unwatched {
    std::string path;
    std::size_t root;
    timespec since;  // changes after this are what a retry that watches it reports
  };

  // Fixed once made; read by the walk without the lock.
  std::vector<std::string> roots;
  std::chrono::nanoseconds latency{0};
  std::uint32_t flags = 0;
  RunLoop* loop = nullptr;
  Options options;
  int fd = -1;
  timespec createdAt{};

  // Shared between the run loop's thread and the walk.
  mutable std::mutex mutex;
  std::condition_variable walkEnded;
  std::unordered_map<int, std::vector<Watch>> byDescriptor;
  std::unordered_map<std::string, int> byPath;
  std::vector<FileSystemEvent> pending;
  std::vector<Unwatched> unwatched;
  std::unordered_set<std::string> logged;
  bool limitLogged = false;
  std::deque<std::function<void()>> walks;
  bool walkQueued = false;   // a drain of `walks` is queued or running
  bool walkRunning = false;  // one walk step is running now
  bool cancelled = false;

  // The run loop's thread only.
  std::shared_ptr<Callback> callback;
  Queue queue;
  RunLoop::SourceId source = 0;
  bool started = false;
  std::optional<RunLoop::TimerId> timer;
  std::optional<RunLoop::TimerId> retryTimer;
  bool retryRunning = false;
  std::chrono::nanoseconds retryDelay{0};
  std::optional<std::chrono::nanoseconds> lastDelivered;
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  ~Core() {
    if (fd >= 0) ::close(fd);
  }

  std::chrono::nanoseconds now() const { return loop->clock().monotonic(); }

  // ---- watches (under the lock) ----

  int addWatchLocked(const std::string& folder, std::size_t root, bool isRoot) {
    if (byPath.contains(folder)) return 0;
    bool refused;
    std::optional<std::size_t> limit;
    {
      std::lock_guard hooks(hooksMutex);
      refused = watchRefusal && watchRefusal(folder);
      limit = watchLimit;
    }
    if (refused) return EACCES;
    if (limit && byDescriptor.size() >= *limit) return ENOSPC;
    int wd = ::inotify_add_watch(fd, folder.c_str(), isRoot ? rootMask : insideMask);
    if (wd < 0) return errno;
    byDescriptor[wd].push_back({folder, root});
    byPath[folder] = wd;
    return 0;
  }

  void forgetTreeLocked(const std::string& folder) {
    for (auto it = byPath.begin(); it != byPath.end();) {
      if (!isInside(it->first, folder)) {
        ++it;
        continue;
      }
      auto watch = byDescriptor.find(it->second);
      if (watch != byDescriptor.end()) {
        std::erase_if(watch->second, [&](const Watch& w) { return w.path == it->first; });
        if (watch->second.empty()) {
          ::inotify_rm_watch(fd, watch->first);
          byDescriptor.erase(watch);
        }
      }
      it = byPath.erase(it);
    }
    std::erase_if(unwatched, [&](const Unwatched& u) { return isInside(u.path, folder); });
  }

  // Keeps a folder for the retries and says why once: each folder by name, the watch limit
  // once for the whole stream (it leaves part of a tree unwatched, often thousands of folders).
  void recordUnwatchedLocked(const std::string& folder, std::size_t root, int error, timespec since) {
    if (std::none_of(unwatched.begin(), unwatched.end(), [&](const Unwatched& u) { return u.path == folder; })) {
      unwatched.push_back({folder, root, since});
    }
    if (!options.log) return;
    if (error == ENOSPC) {
      if (!limitLogged) {
        limitLogged = true;
        options.log->error("Grænsen for overvågede mapper (fs.inotify.max_user_watches) er nået: en del af " +
                           roots[root] + " overvåges ikke, før der bliver plads");
      }
    } else if (logged.insert(folder).second) {
      options.log->error("Mappen " + folder + " kan ikke overvåges (" +
                         std::error_code(error, std::generic_category()).message() + ") og prøves igen senere");
    }
  }

  // A folder that could not be watched; answers whether the run loop must hear of it.
  bool cannotWatch(const std::string& folder, std::size_t root, int error, Walk kind) {
    if (error == ENOENT || error == ENOTDIR || error == ELOOP) return false;  // gone, or no folder
    std::lock_guard lock(mutex);
    recordUnwatchedLocked(folder, root, error, stampNow());
    // Only what happens while the stream runs is a change: the owner made its picture of the
    // tree at creation, when this folder was already out of reach.
    if (kind == Walk::newFolder || kind == Walk::rescan) {
      pending.push_back({roots[root], F::mustScanSubDirs | F::itemIsDir});
    }
    return true;
  }

  // ---- the walk (on the walker) ----

  // Watches `top` and every folder below it that the owner wants watched; answers the error
  // of `top` itself (0 when it is watched). Folders changed after `since` are reported. In a
  // folder that just appeared everything found was made after it, perhaps before its watch
  // was set: it is reported as made.
  int walk(const std::string& top, std::size_t root, Walk kind, std::optional<timespec> since) {
    std::vector<std::string> stack{top};
    int topError = 0;
    bool tell = false;
    std::vector<FileSystemEvent> found;
    for (bool isTop = true; !stack.empty(); isTop = false) {
      std::string folder = std::move(stack.back());
      stack.pop_back();
      const bool isRoot = folder == roots[root];
      if (!isRoot && options.watchesFolder && !options.watchesFolder(folder)) continue;
      int error;
      {
        std::lock_guard lock(mutex);
        if (cancelled) return ECANCELED;
        error = addWatchLocked(folder, root, isRoot);
      }
      if (error != 0) {
        if (isTop) topError = error;
        // A retry keeps its own entry; what it meets below is recorded like any other folder.
        if (!(isTop && kind == Walk::retry)) tell |= cannotWatch(folder, root, error, kind);
        continue;
      }
      int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW));
      if (descriptor < 0) continue;
      struct stat info;
      // The root is watched from creation on; a folder reached later may have changed before
      // its watch was set.
      if (since && !(isRoot && kind == Walk::atCreation) && ::fstat(descriptor, &info) == 0 &&
          isLater(info.st_mtim, *since)) {
        std::lock_guard lock(mutex);
        pending.push_back({folder, F::mustScanSubDirs | F::itemIsDir});
        tell = true;
      }
      DIR* dir = ::fdopendir(descriptor);
      if (!dir) {
        ::close(descriptor);
        continue;
      }
      while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
          isDir = ::fstatat(::dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        if (isDir) stack.push_back(join(folder, name));
        if (kind == Walk::newFolder) {
          if (flags & F::fileEvents) found.push_back({join(folder, name), F::itemCreated | (isDir ? F::itemIsDir : F::itemIsFile)});
          else if (found.empty() || found.back().path != folder) found.push_back({folder, 0});
        }
      }
      ::closedir(dir);
      if (!found.empty()) {
        std::lock_guard lock(mutex);
        pending.insert(pending.end(), found.begin(), found.end());
        found.clear();
        tell = true;
      }
    }
    if (tell) wake();
    return topError;
  }

  void retryUnwatched() {
    std::vector<Unwatched> waiting;
    {
      std::lock_guard lock(mutex);
      waiting = unwatched;
    }
    bool watchedOne = false;
    for (const Unwatched& entry : waiting) {
      int error = walk(entry.path, entry.root, Walk::retry, entry.since);
      if (error == ECANCELED) return;
      if (error == ENOSPC) break;  // the rest would meet the same limit
      if (error == 0 || error == ENOENT || error == ENOTDIR || error == ELOOP) {
        std::lock_guard lock(mutex);
        std::erase_if(unwatched, [&](const Unwatched& u) { return u.path == entry.path; });
        watchedOne |= error == 0;
      }
    }
    std::weak_ptr<Core> weak = weak_from_this();
    loop->post([weak, watchedOne] {
      if (auto core = weak.lock()) core->retryEnded(watchedOne);
    });
  }

  void enqueueWalk(std::function<void()> step) {
    bool drain = false;
    {
      std::lock_guard lock(mutex);
      if (cancelled) return;
      walks.push_back(std::move(step));
      if (!walkQueued) walkQueued = drain = true;
    }
    if (!drain) return;
    auto run = [self = shared_from_this()] { self->drainWalks(); };
    if (options.walker) options.walker(std::move(run));
    else Dispatch::global(std::move(run));
  }

  void drainWalks() {
    for (;;) {
      std::function<void()> step;
      {
        std::lock_guard lock(mutex);
        if (cancelled || walks.empty()) {
          walks.clear();
          walkQueued = false;
          walkEnded.notify_all();
          return;
        }
        step = std::move(walks.front());
        walks.pop_front();
        walkRunning = true;
      }
      step();
      {
        std::lock_guard lock(mutex);
        walkRunning = false;
      }
      walkEnded.notify_all();
    }
  }

  void cancelWalks() {
    std::unique_lock lock(mutex);
    cancelled = true;
    walkEnded.wait(lock, [this] { return !walkRunning; });
  }

  // Tells the run loop that the walk has news: changes to deliver, folders to retry.
  void wake() {
    std::weak_ptr<Core> weak = weak_from_this();
    loop->post([weak] {
      if (auto core = weak.lock()) core->afterWalk();
    });
  }

  // ---- the run loop's thread ----

  void afterWalk() {
    if (!started) return;
    bool hasPending;
    {
      std::lock_guard lock(mutex);
      hasPending = !pending.empty();
    }
    if (hasPending) schedule();
    armRetry();
  }

  void armRetry() {
    if (!started || retryTimer || retryRunning) return;
    {
      std::lock_guard lock(mutex);
      if (unwatched.empty()) return;
    }
    if (retryDelay == std::chrono::nanoseconds::zero()) retryDelay = options.firstRetry;
    std::weak_ptr<Core> weak = weak_from_this();
    retryTimer = loop->after(retryDelay, [weak] {
      if (auto core = weak.lock()) core->retry();
    });
  }

  void retry() {
    retryTimer.reset();
    if (!started) return;
    retryRunning = true;
    enqueueWalk([this] { retryUnwatched(); });
  }

  void retryEnded(bool watchedOne) {
    retryRunning = false;
    retryDelay = watchedOne ? options.firstRetry : std::min(retryDelay * 2, options.longestRetry);
    afterWalk();
  }

  void read() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (char* p = buffer; p < buffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        handle(*e, e->len ? std::string(e->name) : std::string());
        p += sizeof(inotify_event) + e->len;
      }
    }
    afterWalk();
  }

  void handle(const inotify_event& e, const std::string& name) {
    std::vector<std::pair<std::string, std::size_t>> newFolders;
    if (e.mask & IN_Q_OVERFLOW) {
      // Changes were lost: every root is reported and the watches are brought up to date.
      {
        std::lock_guard lock(mutex);
        for (const std::string& root : roots) pending.push_back({root, F::mustScanSubDirs | F::itemIsDir});
      }
      for (std::size_t r = 0; r < roots.size(); ++r) {
        enqueueWalk([this, r] { walk(roots[r], r, Walk::rescan, std::nullopt); });
      }
      return;
    }
    {
      std::lock_guard lock(mutex);
      auto it = byDescriptor.find(e.wd);
      if (it == byDescriptor.end()) return;
      if (e.mask & IN_IGNORED) {
        for (const Watch& w : it->second) byPath.erase(w.path);
        byDescriptor.erase(it);
        return;
      }
      const std::vector<Watch> targets = it->second;
      if (e.mask & IN_UNMOUNT) {
        // The file system went away under a watched folder: what is there now is unwatched.
        for (const Watch& w : targets) {
          pending.push_back({roots[w.root], F::mustScanSubDirs | F::itemIsDir});
          recordUnwatchedLocked(w.path, w.root, ENODEV, stampNow());
        }
        return;
      }
      for (const Watch& w : targets) {
        if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
          if (w.path == roots[w.root]) pending.push_back({w.path, F::rootChanged | F::itemIsDir});
          if (e.mask & IN_MOVE_SELF) forgetTreeLocked(w.path);
          continue;
        }
        const bool isDir = e.mask & IN_ISDIR;
        const std::string path = join(w.path, name);
        std::uint32_t kind = isDir ? F::itemIsDir : F::itemIsFile;
        if (e.mask & IN_CREATE) kind |= F::itemCreated;
        if (e.mask & IN_DELETE) kind |= F::itemRemoved;
        if (e.mask & (IN_MOVED_FROM | IN_MOVED_TO)) kind |= F::itemRenamed;
        if (e.mask & (IN_MODIFY | IN_CLOSE_WRITE)) kind |= F::itemModified;
        if (e.mask & IN_CLOSE_WRITE) kind |= F::itemClosedAfterWriting;
        if (e.mask & IN_ATTRIB) kind |= F::itemInodeMetaMod;
        if (isDir && (e.mask & IN_MOVED_FROM)) forgetTreeLocked(path);
        if (isDir && (e.mask & (IN_CREATE | IN_MOVED_TO))) newFolders.emplace_back(path, w.root);
        if (flags & F::fileEvents) {
          pending.push_back({path, kind});
        } else if (pending.empty() || pending.back().path != w.path) {
          // Without per-file events the stream names the folder in which something changed.
          pending.push_back({w.path, 0});
        }
      }
    }
    for (auto& [folder, root] : newFolders) {
      enqueueWalk([this, folder, root] { walk(folder, root, Walk::newFolder, std::nullopt); });
    }
  }

  void schedule() {
    if (timer) return;
    std::chrono::nanoseconds wait = latency;
    if (flags & F::noDefer) {
      if (!lastDelivered || now() - *lastDelivered >= latency) {
        deliver();
        return;
      }
      wait = *lastDelivered + latency - now();
    }
    timer = loop->after(wait, [this] {
      timer.reset();
      deliver();
    });
  }

  void deliver() {
    auto batch = std::make_shared<std::vector<FileSystemEvent>>();
    {
      std::lock_guard lock(mutex);
      batch->swap(pending);
    }
    if (batch->empty()) return;
    lastDelivered = now();
    auto run = [callback = callback, alive = alive, batch] {
      if (alive->load()) (*callback)(std::move(*batch));
    };
    if (queue) queue(run);
    else run();
  }

  void stop() {
    if (!started) return;
    started = false;
    alive->store(false);
    if (timer) loop->cancel(*timer);
    timer.reset();
    if (retryTimer) loop->cancel(*retryTimer);
    retryTimer.reset();
    if (source) loop->unwatch(source);
    source = 0;
  }
};

std::unique_ptr<FileSystemEventStream> FileSystemEventStream::create(std::vector<std::string> paths,
                                                                     std::chrono::nanoseconds latency,
                                                                     std::uint32_t flags, RunLoop& loop,
                                                                     Callback callback, Options options) {
  {
    std::lock_guard lock(hooksMutex);
    if (creationRefused) return nullptr;
  }
  if (paths.empty() || !callback) return nullptr;
  auto core = std::make_shared<Core>();
  core->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (core->fd < 0) return nullptr;
  core->createdAt = stampNow();
  core->roots = std::move(paths);
  core->latency = latency;
  core->flags = flags;
  core->loop = &loop;
  core->options = std::move(options);
  core->callback = std::make_shared<Callback>(std::move(callback));
  // The roots are watched now, so that what happens in them after creation is seen; the
  // folders below them are watched by the walk, off this thread.
  for (std::size_t r = 0; r < core->roots.size(); ++r) {
    int error;
    {
      std::lock_guard lock(core->mutex);
      error = core->addWatchLocked(core->roots[r], r, true);
    }
    if (error != 0) {
      core->cannotWatch(core->roots[r], r, error, Core::Walk::atCreation);
      continue;
    }
    Core* c = core.get();
    core->enqueueWalk([c, r] { c->walk(c->roots[r], r, Core::Walk::atCreation, c->createdAt); });
  }
  return std::unique_ptr<FileSystemEventStream>(new FileSystemEventStream(std::move(core)));
}

FileSystemEventStream::FileSystemEventStream(std::shared_ptr<Core> core) : core_(std::move(core)) {}

FileSystemEventStream::~FileSystemEventStream() {
  core_->stop();
  core_->cancelWalks();
}

void FileSystemEventStream::setQueue(Queue queue) { core_->queue = std::move(queue); }

void FileSystemEventStream::start() {
  Core& c = *core_;
  if (c.started || c.fd < 0) return;
  c.started = true;
  c.alive = std::make_shared<std::atomic<bool>>(true);
  c.source = c.loop->watch(c.fd, [&c](unsigned) { c.read(); });
  // What the walk has found so far goes out, and folders it could not watch are retried.
  c.afterWalk();
}

void FileSystemEventStream::stop() { core_->stop(); }

void FileSystemEventStream::invalidate() {
  core_->stop();
  core_->callback = std::make_shared<Callback>([](std::vector<FileSystemEvent>) {});
}

std::size_t FileSystemEventStream::watchedFolderCount() const {
  std::lock_guard lock(core_->mutex);
  return core_->byPath.size();
}

std::size_t FileSystemEventStream::unwatchedFolderCount() const {
  std::lock_guard lock(core_->mutex);
  return core_->unwatched.size();
}

bool FileSystemEventStream::isWalking() const {
  std::lock_guard lock(core_->mutex);
  return core_->walkQueued || !core_->walks.empty();
}

void FileSystemEventStream::setWatchRefusal(std::function<bool(const std::string&)> refuses) {
  std::lock_guard lock(hooksMutex);
  watchRefusal = std::move(refuses);
}

void FileSystemEventStream::setWatchLimit(std::optional<std::size_t> limit) {
  std::lock_guard lock(hooksMutex);
  watchLimit = limit;
}

void FileSystemEventStream::setCreationRefused(bool refused) {
  std::lock_guard lock(hooksMutex);
  creationRefused = refused;
}

}  // namespace platform
