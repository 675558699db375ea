#include "platform/system/FileSystemEvents.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

namespace F = FileSystemEventFlags;

std::mutex hooksMutex;
std::function<bool(const std::string&)> watchRefusal;
bool creationRefused = false;

constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

bool isInside(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  std::string prefix = folder == "/" ? folder : folder + "/";
  return path.starts_with(prefix);
}

}  // namespace

struct FileSystemEventStream::State {
  struct Watch {
    std::string path;
    std::size_t root;
  };

  std::vector<std::string> roots;
  std::chrono::nanoseconds latency{0};
  std::uint32_t flags = 0;
  RunLoop* loop = nullptr;
  std::shared_ptr<Callback> callback;
  Queue queue;
  int fd = -1;
  RunLoop::SourceId source = 0;
  bool started = false;
  std::unordered_map<int, Watch> watches;
  std::vector<FileSystemEvent> pending;
  std::optional<RunLoop::TimerId> timer;
  std::optional<std::chrono::nanoseconds> lastDelivered;
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  std::chrono::nanoseconds now() const { return loop->clock().monotonic(); }

  void rootNeedsRescan(std::size_t root) {
    pending.push_back({roots[root], F::mustScanSubDirs | F::itemIsDir});
  }

  // One watch per folder of the tree; links are never followed into. A folder that cannot be
  // watched makes its root be reported, so nothing under it goes unnoticed.
  void watchTree(const std::string& folder, std::size_t root) {
    bool refused;
    {
      std::lock_guard lock(hooksMutex);
      refused = watchRefusal && watchRefusal(folder);
    }
    int wd = refused ? -1 : ::inotify_add_watch(fd, folder.c_str(), watchMask);
    if (wd < 0) {
      if (refused || errno != ENOENT) rootNeedsRescan(root);
      return;
    }
    watches.try_emplace(wd, Watch{folder, root});
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> children;
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      bool isDir = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat info;
        isDir = ::lstat(join(folder, name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      }
      if (isDir) children.push_back(join(folder, name));
    }
    ::closedir(dir);
    for (const std::string& child : children) watchTree(child, root);
  }

  void forgetTree(const std::string& folder) {
    for (auto it = watches.begin(); it != watches.end();) {
      if (isInside(it->second.path, folder)) {
        ::inotify_rm_watch(fd, it->first);
        it = watches.erase(it);
      } else {
        ++it;
      }
    }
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
    if (!pending.empty()) schedule();
  }

  void handle(const inotify_event& e, const std::string& name) {
    if (e.mask & IN_Q_OVERFLOW) {
      // Changes were lost: every root is reported and the watches are brought up to date.
      for (std::size_t r = 0; r < roots.size(); ++r) {
        rootNeedsRescan(r);
        watchTree(roots[r], r);
      }
      return;
    }
    auto it = watches.find(e.wd);
    if (it == watches.end()) return;
    const Watch watch = it->second;
    if (e.mask & IN_IGNORED) {
      watches.erase(it);
      return;
    }
    if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      if (watch.path == roots[watch.root]) pending.push_back({watch.path, F::rootChanged | F::itemIsDir});
      if (e.mask & IN_MOVE_SELF) forgetTree(watch.path);
      return;
    }
    const bool isDir = e.mask & IN_ISDIR;
    const std::string path = join(watch.path, name);
    std::uint32_t flags = isDir ? F::itemIsDir : F::itemIsFile;
    if (e.mask & IN_CREATE) flags |= F::itemCreated;
    if (e.mask & IN_DELETE) flags |= F::itemRemoved;
    if (e.mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= F::itemRenamed;
    if (e.mask & (IN_MODIFY | IN_CLOSE_WRITE)) flags |= F::itemModified;
    if (e.mask & IN_ATTRIB) flags |= F::itemInodeMetaMod;
    if (isDir && (e.mask & IN_MOVED_FROM)) forgetTree(path);
    if (isDir && (e.mask & (IN_CREATE | IN_MOVED_TO))) watchTree(path, watch.root);
    if (this->flags & F::fileEvents) {
      pending.push_back({path, flags});
    } else {
      // Without per-file events the stream names the folder in which something changed.
      if (pending.empty() || pending.back().path != watch.path) pending.push_back({watch.path, 0});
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
    if (pending.empty()) return;
    lastDelivered = now();
    auto batch = std::make_shared<std::vector<FileSystemEvent>>(std::move(pending));
    pending.clear();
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
    if (source) loop->unwatch(source);
    source = 0;
  }

  ~State() {
    stop();
    if (fd >= 0) ::close(fd);
  }
};

std::unique_ptr<FileSystemEventStream> FileSystemEventStream::create(std::vector<std::string> paths,
                                                                     std::chrono::nanoseconds latency,
                                                                     std::uint32_t flags, RunLoop& loop,
                                                                     Callback callback) {
  {
    std::lock_guard lock(hooksMutex);
    if (creationRefused) return nullptr;
  }
  if (paths.empty() || !callback) return nullptr;
  auto state = std::make_unique<State>();
  state->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state->fd < 0) return nullptr;
  state->roots = std::move(paths);
  state->latency = latency;
  state->flags = flags;
  state->loop = &loop;
  state->callback = std::make_shared<Callback>(std::move(callback));
  // Watches are set at creation, so only changes after it are reported.
  for (std::size_t r = 0; r < state->roots.size(); ++r) state->watchTree(state->roots[r], r);
  return std::unique_ptr<FileSystemEventStream>(new FileSystemEventStream(std::move(state)));
}

FileSystemEventStream::FileSystemEventStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

FileSystemEventStream::~FileSystemEventStream() = default;

void FileSystemEventStream::setQueue(Queue queue) { state_->queue = std::move(queue); }

void FileSystemEventStream::start() {
  State& s = *state_;
  if (s.started || s.fd < 0) return;
  s.started = true;
  s.alive = std::make_shared<std::atomic<bool>>(true);
  s.source = s.loop->watch(s.fd, [&s](unsigned) { s.read(); });
  // Folders that could not be watched at creation are reported as soon as the stream runs.
  if (!s.pending.empty()) s.schedule();
}

void FileSystemEventStream::stop() { state_->stop(); }

void FileSystemEventStream::invalidate() {
  state_->stop();
  state_->callback = std::make_shared<Callback>([](std::vector<FileSystemEvent>) {});
}

std::size_t FileSystemEventStream::watchedFolderCount() const { return state_->watches.size(); }

void FileSystemEventStream::setWatchRefusal(std::function<bool(const std::string&)> refuses) {
  std::lock_guard lock(hooksMutex);
  watchRefusal = std::move(refuses);
}

void FileSystemEventStream::setCreationRefused(bool refused) {
  std::lock_guard lock(hooksMutex);
  creationRefused = refused;
}

}  // namespace platform
