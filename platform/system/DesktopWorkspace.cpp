#include "platform/system/DesktopWorkspace.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/IconTheme.h"
#include "platform/system/MessageBuses.h"
#include "platform/system/WakeWatch.h"
#include "platform/system/X11Desktop.h"

extern char** environ;

namespace platform {

namespace {

const Logger& log() {
  static Logger logger("dk.brenvald.kivo", "workspace");
  return logger;
}

// At most `limit` bytes of a file, read as they come (files of /proc have no size to ask for).
std::string readFile(const std::filesystem::path& path, std::size_t limit = 1 << 20) {
  std::ifstream stream(path, std::ios::binary);
  std::string text;
  char chunk[4096];
  while (stream && text.size() < limit) {
    stream.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, limit - text.size())));
    text.append(chunk, static_cast<std::size_t>(stream.gcount()));
  }
  return text;
}

std::optional<std::string> environmentValue(const std::string& environ, std::string_view name) {
  std::size_t at = 0;
  while (at < environ.size()) {
    std::size_t end = environ.find('\0', at);
    if (end == std::string::npos) end = environ.size();
    std::string_view entry(environ.data() + at, end - at);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return std::string(entry.substr(name.size() + 1));
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<uid_t> ownerOf(pid_t pid) {
  struct stat info {};
  std::string path = "/proc/" + std::to_string(pid);
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_uid;
}

bool isOurs(pid_t pid) { return pid > 0 && ownerOf(pid) == ::getuid(); }

// Field 22 of /proc/<pid>/stat: ticks after boot. With the pid it names one process for good,
// as pids are used again.
std::optional<unsigned long long> startTicks(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::size_t at = close + 2;
  for (int field = 3; field < 22; ++field) {
    at = stat.find(' ', at);
    if (at == std::string::npos) return std::nullopt;
    ++at;
  }
  return std::strtoull(stat.c_str() + at, nullptr, 10);
}

std::optional<PlistDate> launchDateOf(unsigned long long ticks) {
  static const std::optional<double> bootTime = [] () -> std::optional<double> {
    std::string stat = readFile("/proc/stat", 1 << 16);
    std::size_t at = stat.find("\nbtime ");
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(stat.c_str() + at + 7, nullptr);
  }();
  long hertz = ::sysconf(_SC_CLK_TCK);
  if (!bootTime || hertz <= 0) return std::nullopt;
  double unix = *bootTime + static_cast<double>(ticks) / static_cast<double>(hertz);
  return PlistDate{unix - 978307200.0};
}

std::optional<std::filesystem::path> bundleOfExecutable(const std::filesystem::path& executable) {
  std::string text = executable.string();
  std::size_t at = text.find(".app/Contents/MacOS/");
  if (at == std::string::npos) return std::nullopt;
  return std::filesystem::path(text.substr(0, at + 4));
}

std::string fileURI(const std::filesystem::path& path) { return URL::fileURL(path).absoluteString(); }

// This user's processes that are an application without needing a window to say so: the
// program of an application bundle, or the very process GIO started from a desktop entry
// (its children inherit the variables). With their starts, so that a pid used again by the
// time they are looked at is told apart.
std::vector<std::pair<pid_t, unsigned long long>> windowlessApplications() {
  std::vector<std::pair<pid_t, unsigned long long>> found;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc", error); !error && it != std::filesystem::directory_iterator();
       it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    pid_t pid = std::atoi(name.c_str());
    if (!isOurs(pid)) continue;
    std::error_code linkError;
    std::filesystem::path executable = std::filesystem::read_symlink(it->path() / "exe", linkError);
    bool isApp = !linkError && bundleOfExecutable(executable).has_value();
    if (!isApp) {
      std::string environ = readFile(it->path() / "environ");
      auto launched = environmentValue(environ, "GIO_LAUNCHED_DESKTOP_FILE_PID");
      isApp = environmentValue(environ, "GIO_LAUNCHED_DESKTOP_FILE") && launched && std::atoi(launched->c_str()) == pid;
    }
    if (!isApp) continue;
    if (auto ticks = startTicks(pid)) found.emplace_back(pid, *ticks);
  }
  return found;
}

// A GLib object held for one scope.
template <typename T>
struct GObjectRef {
  T* object = nullptr;
  explicit GObjectRef(T* o) : object(o) {}
  ~GObjectRef() {
    if (object != nullptr) g_object_unref(object);
  }
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  explicit operator bool() const { return object != nullptr; }
};

std::optional<std::filesystem::path> filenameOf(GAppInfo* info) {
  if (info == nullptr || !G_IS_DESKTOP_APP_INFO(info)) return std::nullopt;
  const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
  if (file == nullptr) return std::nullopt;
  return std::filesystem::path(file);
}

std::string contentTypeOf(const std::filesystem::path& path) {
  GObjectRef<GFile> file(g_file_new_for_path(path.c_str()));
  GObjectRef<GFileInfo> info(g_file_query_info(file.object, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (info) {
    const char* type = g_file_info_get_content_type(info.object);
    if (type != nullptr) return type;
  }
  gboolean uncertain = FALSE;
  gchar* guessed = g_content_type_guess(path.filename().c_str(), nullptr, 0, &uncertain);
  std::string result = guessed != nullptr ? guessed : "application/octet-stream";
  g_free(guessed);
  return result;
}

// The content type GIO files applications under for a URL: a file's type, else the scheme's
// handler type.
std::optional<std::string> typeForURL(const URL& url) {
  if (auto path = url.filePath()) return contentTypeOf(*path);
  if (!url.scheme()) return std::nullopt;
  return "x-scheme-handler/" + *url.scheme();
}

// Per URL scheme, the first entry, in the folders' order, that says it handles it. GIO finds
// the handler it was told of (mimeapps.list), else one from the folders' mimeinfo.cache; a
// folder without that cache (a user's own, one a package manager did not index) hides its
// handlers from it, where xdg-open's reading of the entries still finds them.
std::map<std::string, std::string, std::less<>> schemeHandlers(const std::vector<DesktopEntry>& entries) {
  constexpr std::string_view prefix = "x-scheme-handler/";
  std::map<std::string, std::string, std::less<>> handlers;
  for (const auto& entry : entries) {
    for (const std::string& type : entry.mimeTypes) {
      if (type.starts_with(prefix) && type.size() > prefix.size()) handlers.try_emplace(type.substr(prefix.size()), entry.path.string());
    }
  }
  return handlers;
}

std::vector<std::string> iconNamesOf(GIcon* icon) {
  std::vector<std::string> names;
  if (icon != nullptr && G_IS_THEMED_ICON(icon)) {
    const gchar* const* list = g_themed_icon_get_names(G_THEMED_ICON(icon));
    for (; list != nullptr && *list != nullptr; ++list) names.emplace_back(*list);
  }
  return names;
}

}  // namespace

struct DesktopWorkspace::State final : RunningApplicationControl, std::enable_shared_from_this<State> {
  struct Known {
    RunningApplicationRef app;
    unsigned long long ticks = 0;
    int pidfd = -1;
    RunLoop::SourceId watch = 0;
    bool spawnedByUs = false;
  };

  X11Connection& connection;
  Options options;
  std::shared_ptr<X11Desktop> desktop;
  RunLoop& loop;
  mutable std::recursive_mutex mutex;
  std::map<pid_t, Known> apps;
  pid_t front = 0;
  WorkspaceObserver nextObserver = 1;
  std::map<WorkspaceObserver, std::pair<WorkspaceNotification, std::function<void(const WorkspaceEvent&)>>> observers;
  std::map<WorkspaceObserver, std::function<void(const RunningApplicationsChange&)>> listObservers;
  std::optional<IconTheme> icons;
  // What joining a process to its entry reads of each entry, and no more: the scan's whole
  // entries (every translated name, the MIME types, paths held with their parts) are a megabyte
  // for a thousand apps, kept only to answer which app a process is.
  class Joinable {
   public:
    Joinable(std::string_view id, std::string_view path, std::string_view name,
             std::optional<std::string_view> startupWMClass, std::string_view program)
        : hasClass_(startupWMClass.has_value()) {
      std::array<std::string_view, 4> fields{id, path, name, startupWMClass.value_or("")};
      text_.reserve(id.size() + path.size() + name.size() + fields[3].size() + program.size());
      for (std::size_t i = 0; i < fields.size(); ++i) {
        text_ += fields[i];
        ends_[i] = static_cast<std::uint32_t>(text_.size());
      }
      text_ += program;
    }
    std::string_view id() const { return field(0); }
    std::string_view path() const { return field(1); }
    std::string_view name() const { return field(2); }  // in the user's languages
    std::optional<std::string_view> startupWMClass() const {
      return hasClass_ ? std::optional(field(3)) : std::nullopt;
    }
    std::string_view program() const { return field(4); }  // Exec's program's file name; empty when none

   private:
    std::string_view field(std::size_t i) const {
      std::size_t start = i == 0 ? 0 : ends_[i - 1];
      std::size_t end = i < ends_.size() ? ends_[i] : text_.size();
      return std::string_view(text_).substr(start, end - start);
    }
    // One string for the five, since a thousand entries' strings each cost their own block.
    std::string text_;
    std::array<std::uint32_t, 4> ends_{};
    bool hasClass_ = false;
  };
  // The desktop entries as last read, by whichever thread read them: the catalog's reading on
  // its own thread serves the main thread's joining of processes to entries too. A reading
  // runs outside the lock, so the main thread never waits for another thread's reading.
  // With them, the scheme handlers the entries name, so that asking for a handler GIO does not
  // know (a browser's web addresses, asked at every catalog build) reads no entry again.
  struct Reading : std::vector<Joinable> {
    std::map<std::string, std::string, std::less<>> schemeHandlers;
  };
  using Entries = std::shared_ptr<const Reading>;
  static constexpr std::chrono::seconds entriesLifetime{5};
  std::mutex entriesMutex;
  Entries entriesCache;
  std::chrono::steady_clock::time_point entriesRead{};
  // The reading under way, which a question that needs no fresh reading waits for instead of
  // reading all entries once more.
  std::shared_future<Entries> entriesReading;
  std::uint64_t readings = 0;
  // The settings panels of the last reading, whole (hidden ones too): the catalog asks for them
  // right after its applications, and they come from that same reading while it is fresh.
  std::vector<DesktopEntry> panelsRead;
  // Which process owns which window, from the window list as last read. Each window's owner is
  // asked of the server once, when the window is new to the list.
  std::map<pid_t, xcb_window_t> windowOwners;
  std::map<xcb_window_t, std::optional<pid_t>> clientOwners;
  bool windowsChanged = true;
  // Whether the windows were read once: the first reading waits until someone asks or the run
  // loop is idle, so a program's start does not pay for it.
  bool primed = false;
  X11Subscription rootEvents;
  std::unique_ptr<WakeWatch> wakes;
  bool refreshPosted = false;

  // Work done on the pool hands its answer to the loop through this gate: once the workspace
  // is gone (and with it the promise that its loop runs), the gate is shut and nothing is posted.
  struct Gate {
    std::mutex mutex;
    bool open = true;
  };
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();

  State(X11Connection& c, Options o) : connection(c), options(std::move(o)), desktop(X11Desktop::shared(c)), loop(mainQueue()) {}

  // Posts `work` to the workspace's loop from any thread, unless the workspace has gone.
  static void answer(const std::shared_ptr<Gate>& gate, RunLoop& home, std::function<void()> work) {
    std::lock_guard lock(gate->mutex);
    if (gate->open) home.post(std::move(work));
  }

  ~State() override {
    {
      std::lock_guard lock(gate->mutex);
      gate->open = false;
    }
    wakes.reset();
    for (auto& [pid, known] : apps) unwatch(known);
  }

  void unwatch(Known& known) {
    if (known.watch != 0) loop.unwatch(known.watch);
    if (known.pidfd >= 0) ::close(known.pidfd);
    known.watch = 0;
    known.pidfd = -1;
  }

  Joinable joinable(const DesktopEntry& entry, const std::vector<std::string>& languages) const {
    auto command = DesktopEntries::commandLine(entry.exec);
    return Joinable(entry.id, entry.path.string(), DesktopEntries::localizedName(entry, languages),
                    entry.startupWMClass, command.empty() ? std::string() : std::filesystem::path(command.front()).filename().string());
  }

  // The entries, read again when `fresh` is asked for or the last reading is over 5 s old; a
  // reading made here hands the whole entries to `scanned` when one is given.
  Entries entries(bool fresh = false, std::vector<DesktopEntry>* scanned = nullptr) {
    std::promise<Entries> reading;
    std::uint64_t mine = 0;
    std::shared_future<Entries> underWay;
    {
      std::lock_guard lock(entriesMutex);
      if (!fresh && entriesCache && std::chrono::steady_clock::now() - entriesRead <= entriesLifetime) {
        return entriesCache;
      }
      if (!fresh && entriesReading.valid()) {
        underWay = entriesReading;
      } else {
        entriesReading = reading.get_future().share();
        mine = ++readings;
      }
    }
    if (underWay.valid()) return underWay.get();
    std::vector<DesktopEntry> all = DesktopEntries::scan(options.environment);
    auto languages = Languages::preferred(options.environment);
    auto joinables = std::make_shared<Reading>();
    joinables->schemeHandlers = schemeHandlers(all);
    joinables->reserve(all.size());
    std::vector<DesktopEntry> panels;
    for (const auto& entry : all) {
      joinables->push_back(joinable(entry, languages));
      if (std::ranges::find(entry.categories, "Settings") != entry.categories.end() &&
          DesktopEntries::showsIn(entry, options.environment)) {
        panels.push_back(entry);
      }
    }
    Entries read = std::move(joinables);
    if (scanned) *scanned = std::move(all);
    reading.set_value(read);
    {
      std::lock_guard lock(entriesMutex);
      entriesCache = read;
      panelsRead = std::move(panels);
      entriesRead = std::chrono::steady_clock::now();
      if (mine == readings) entriesReading = {};
    }
    forgetEntriesLater();
    return read;
  }

  // The handler the entries name for a URL scheme, from the last reading while it is fresh.
  std::optional<std::filesystem::path> schemeHandler(std::string_view scheme) {
    Entries read = entries();
    auto found = read->schemeHandlers.find(scheme);
    if (found == read->schemeHandlers.end()) return std::nullopt;
    return std::filesystem::path(found->second);
  }

  // A reading older than its lifetime is read again before it is used, so holding it longer
  // only holds memory: it is let go once it is stale.
  void forgetEntriesLater() {
    std::weak_ptr<State> weak = weak_from_this();
    loop.post([weak] {
      auto self = weak.lock();
      if (!self) return;
      self->loop.after(entriesLifetime + std::chrono::milliseconds(100), [weak] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->entriesMutex);
        if (self->entriesCache && std::chrono::steady_clock::now() - self->entriesRead > entriesLifetime) {
          self->entriesCache.reset();
          self->panelsRead.clear();
        }
      });
    });
  }

  // Reads the windows unless that was done already, so the answers about running applications
  // hold every window's owner from the first question on. On the main thread only, where every
  // reading happens; elsewhere the posted first reading is waited for.
  void prime() {
    if (!loop.isCurrent()) return;
    std::lock_guard lock(mutex);
    if (!primed) refresh();
  }

  IconTheme& theme() {
    if (!icons) icons.emplace(IconTheme::currentThemeName(), options.environment);
    return *icons;
  }

  // --- Notifications ---

  void notify(WorkspaceNotification name, RunningApplicationRef app) {
    std::weak_ptr<State> weak = weak_from_this();
    loop.post([weak, name, app] {
      auto self = weak.lock();
      if (!self) return;
      std::vector<std::pair<WorkspaceObserver, std::function<void(const WorkspaceEvent&)>>> handlers;
      {
        std::lock_guard lock(self->mutex);
        for (auto& [token, entry] : self->observers) {
          if (entry.first == name) handlers.emplace_back(token, entry.second);
        }
      }
      for (auto& [token, handler] : handlers) {
        bool still;
        {
          std::lock_guard lock(self->mutex);
          still = self->observers.contains(token);
        }
        if (still) handler(WorkspaceEvent{name, app});
      }
    });
  }

  void notifyList(RunningApplicationsChange change) {
    std::weak_ptr<State> weak = weak_from_this();
    loop.post([weak, change = std::move(change)] {
      auto self = weak.lock();
      if (!self) return;
      std::vector<std::function<void(const RunningApplicationsChange&)>> handlers;
      {
        std::lock_guard lock(self->mutex);
        for (auto& entry : self->listObservers) handlers.push_back(entry.second);
      }
      for (auto& handler : handlers) handler(change);
    });
  }

  // --- Which processes are apps ---

  // The application an entry stands for, named for the user's languages.
  DesktopApplication application(DesktopEntry entry, const std::vector<std::string>& languages) {
    DesktopApplication app;
    app.identifier = entry.id;
    app.path = entry.path;
    app.name = DesktopEntries::localizedName(entry, languages);
    app.keywords = DesktopEntries::keywords(entry, languages);
    app.untranslatedName = std::move(entry.name);
    app.localizedNames = std::move(entry.localizedNames);
    if (entry.icon) app.iconPath = theme().lookup(*entry.icon, options.iconPixels);
    app.mimeTypes = std::move(entry.mimeTypes);
    app.categories = std::move(entry.categories);
    app.isHidden = entry.noDisplay;
    return app;
  }

  std::optional<RunningApplicationFacts> factsForEntry(const Joinable& entry, pid_t pid) {
    RunningApplicationFacts facts;
    facts.processIdentifier = pid;
    facts.bundleIdentifier = std::string(entry.id());
    facts.bundleURL = std::filesystem::path(entry.path());
    facts.localizedName = std::string(entry.name());
    return facts;
  }

  std::optional<RunningApplicationFacts> factsForBundle(const std::filesystem::path& path, pid_t pid) {
    auto bundle = Bundle::open(path);
    if (!bundle) return std::nullopt;
    RunningApplicationFacts facts;
    facts.processIdentifier = pid;
    facts.bundleIdentifier = bundle->identifier();
    facts.bundleURL = path;
    facts.localizedName = bundle->string("CFBundleDisplayName");
    if (!facts.localizedName) facts.localizedName = bundle->string("CFBundleName");
    if (!facts.localizedName) facts.localizedName = path.stem().string();
    return facts;
  }

  std::optional<RunningApplicationFacts> classify(pid_t pid, const std::map<pid_t, xcb_window_t>& windowOwners) {
    std::string base = "/proc/" + std::to_string(pid);
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink(base + "/exe", error);
    std::optional<RunningApplicationFacts> facts;
    if (!error) {
      if (auto bundle = bundleOfExecutable(executable)) facts = factsForBundle(*bundle, pid);
    }
    if (!facts) {
      std::string environ = readFile(base + "/environ");
      auto file = environmentValue(environ, "GIO_LAUNCHED_DESKTOP_FILE");
      auto launched = environmentValue(environ, "GIO_LAUNCHED_DESKTOP_FILE_PID");
      // Children inherit the variables; the app itself is the process GIO started.
      bool isLaunched = file && (launched ? std::atoi(launched->c_str()) == pid : windowOwners.contains(pid));
      if (isLaunched) {
        std::filesystem::path path(*file);
        for (auto& entry : *entries()) {
          if (std::filesystem::path(entry.path()) == path) facts = factsForEntry(entry, pid);
        }
        if (!facts) {
          if (auto read = DesktopEntries::read(path, path.filename().string()); read && *read) {
            facts = factsForEntry(joinable(**read, Languages::preferred(options.environment)), pid);
            facts->bundleIdentifier = DesktopEntries::idFor(path, options.environment).value_or(path.filename().string());
          }
        }
      }
    }
    if (!facts) {
      auto owner = windowOwners.find(pid);
      if (owner == windowOwners.end()) return std::nullopt;
      auto windowClass = desktop->windowClass(owner->second);
      std::string program = error ? std::string() : executable.filename().string();
      for (auto& entry : *entries()) {
        auto entryClass = entry.startupWMClass();
        bool byClass = windowClass && entryClass && (*entryClass == windowClass->second || *entryClass == windowClass->first);
        std::string stem = std::filesystem::path(entry.id()).stem().string();
        bool byName = windowClass && (stem == windowClass->first || stem == windowClass->second);
        bool byProgram = !program.empty() && entry.program() == program;
        if (byClass || byName || byProgram) {
          facts = factsForEntry(entry, pid);
          if (byClass || byName) break;
        }
      }
      if (!facts) {
        facts = RunningApplicationFacts{};
        facts->processIdentifier = pid;
        if (windowClass && !windowClass->second.empty()) facts->localizedName = windowClass->second;
        else facts->localizedName = readFile(base + "/comm", 256).substr(0, readFile(base + "/comm", 256).find('\n'));
      }
    }
    if (!error) facts->executableURL = executable;
    return facts;
  }

  RunningApplicationRef add(RunningApplicationFacts facts, unsigned long long ticks, bool spawnedByUs) {
    pid_t pid = facts.processIdentifier;
    if (auto date = launchDateOf(ticks)) facts.launchDate = date;
    auto app = std::make_shared<RunningApplication>(std::move(facts), weak_from_this());
    Known known{app, ticks, -1, 0, spawnedByUs};
    // A process descriptor tells us of the end at once, also of processes we did not start.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
      known.pidfd = fd;
      std::weak_ptr<State> weak = weak_from_this();
      known.watch = loop.watch(fd, [weak, pid](unsigned) {
        if (auto self = weak.lock()) self->ended(pid);
      });
    }
    apps.emplace(pid, std::move(known));
    notify(WorkspaceNotification::didLaunchApplication, app);
    notifyList({RunningApplicationsChange::Kind::insertion, {app}, {}});
    return app;
  }

  void ended(pid_t pid) {
    std::lock_guard lock(mutex);
    auto found = apps.find(pid);
    if (found == apps.end()) return;
    Known known = found->second;
    apps.erase(found);
    unwatch(known);
    if (known.spawnedByUs) ::waitpid(pid, nullptr, WNOHANG);
    known.app->markTerminated();
    if (front == pid) front = 0;
    notify(WorkspaceNotification::didTerminateApplication, known.app);
    notifyList({RunningApplicationsChange::Kind::removal, {}, {known.app}});
  }

  // Learns the owners of the windows new to the window list, and the ends no process descriptor
  // tells of. Only a process new to us is read: the cost does not grow with the number of
  // processes on the machine.
  void refresh() {
    std::lock_guard lock(mutex);
    primed = true;
    bool changed = windowsChanged;
    std::size_t before = apps.size();
    if (windowsChanged) {
      windowsChanged = false;
      std::vector<xcb_window_t> clients = desktop->clientsFrontToBack();
      std::map<xcb_window_t, std::optional<pid_t>> owners;
      for (xcb_window_t window : clients) {
        auto seen = clientOwners.find(window);
        owners.emplace(window, seen != clientOwners.end() ? seen->second : desktop->pid(window));
      }
      clientOwners = std::move(owners);
      windowOwners.clear();
      for (xcb_window_t window : clients) {
        if (auto pid = clientOwners.at(window)) windowOwners.try_emplace(*pid, window);
      }
      for (auto& [pid, window] : windowOwners) {
        if (apps.contains(pid) || !isOurs(pid)) continue;
        auto ticks = startTicks(pid);
        if (!ticks) continue;
        if (auto facts = classify(pid, windowOwners)) add(std::move(*facts), *ticks, false);
      }
    }
    // Without a process descriptor (a kernel older than 5.3) an end is noticed here, or a pid
    // used again by another process.
    std::vector<pid_t> gone;
    for (auto& [pid, known] : apps) {
      if (known.pidfd < 0 && startTicks(pid) != known.ticks) gone.push_back(pid);
    }
    for (pid_t pid : gone) ended(pid);
    // The front changes by itself only through _NET_ACTIVE_WINDOW, heard on its own; a reading
    // looks again when it may have found the front window's app.
    if (changed || apps.size() != before || !gone.empty()) noteFront();
  }

  // The programs without a window that ran before the workspace started: one look at the
  // processes, off the main thread, and the few found read again here.
  void findWindowlessApplications() {
    std::weak_ptr<State> weak = weak_from_this();
    RunLoop* home = &loop;
    Dispatch::global([weak, home, gate = gate] {
      auto found = windowlessApplications();
      answer(gate, *home, [weak, found = std::move(found)] {
        if (auto self = weak.lock()) self->adopt(found);
      });
    });
  }

  void adopt(const std::vector<std::pair<pid_t, unsigned long long>>& found) {
    std::lock_guard lock(mutex);
    for (auto& [pid, ticks] : found) {
      if (apps.contains(pid) || startTicks(pid) != ticks) continue;
      if (auto facts = classify(pid, windowOwners)) add(std::move(*facts), ticks, false);
    }
  }

  void postRefresh() {
    if (refreshPosted) return;
    refreshPosted = true;
    std::weak_ptr<State> weak = weak_from_this();
    loop.post([weak] {
      if (auto self = weak.lock()) {
        self->refreshPosted = false;
        self->refresh();
      }
    });
  }

  void noteFront() {
    std::lock_guard lock(mutex);
    auto active = desktop->activeWindow();
    pid_t now = 0;
    if (active) now = desktop->pid(*active).value_or(0);
    if (now == front) return;
    if (auto old = apps.find(front); old != apps.end()) notify(WorkspaceNotification::didDeactivateApplication, old->second.app);
    front = now;
    if (auto app = apps.find(front); app != apps.end()) notify(WorkspaceNotification::didActivateApplication, app->second.app);
  }

  void start() {
    xcb_window_t root = desktop->root();
    connection.selectInput(root, XCB_EVENT_MASK_PROPERTY_CHANGE);
    std::weak_ptr<State> weak = weak_from_this();
    rootEvents = X11Subscription(connection, connection.onWindow(root, [weak](const xcb_generic_event_t& event) {
      auto self = weak.lock();
      if (!self || (event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
      auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      const auto& atoms = self->desktop->atoms();
      if (property.atom == atoms.activeWindow) {
        self->noteFront();
      } else if (property.atom == atoms.clientList) {
        self->windowsChanged = true;
        self->postRefresh();
      } else if (property.atom == atoms.currentDesktop) {
        self->notify(WorkspaceNotification::activeSpaceDidChange, nullptr);
      }
    }));
    // Heard on the watch's own thread: the state is only touched back on the main queue, so it
    // never ends on that thread.
    RunLoop* home = &loop;
    auto relay = [home, weak](WorkspaceNotification name) {
      return [home, weak, name] {
        home->post([weak, name] {
          if (auto self = weak.lock()) self->notify(name, nullptr);
        });
      };
    };
    wakes = std::make_unique<WakeWatch>(
        WakeWatch::Callbacks{relay(WorkspaceNotification::didWake), relay(WorkspaceNotification::screensDidWake)},
        options.systemBusAddress, options.sessionBusAddress);
    postRefresh();
    findWindowlessApplications();
  }

  // --- RunningApplicationControl ---

  std::vector<xcb_window_t> windowsOf(pid_t pid) {
    std::vector<xcb_window_t> result;
    for (auto& facts : desktop->describe(desktop->clientsFrontToBack())) {
      if (facts.pid == pid) result.push_back(facts.window);
    }
    return result;
  }

  bool activate(pid_t pid) override {
    if (!isOurs(pid)) return false;
    auto windows = windowsOf(pid);
    if (windows.empty()) return false;
    return desktop->activate(windows.front());
  }

  bool terminate(pid_t pid, bool force) override {
    // Only our own processes, and never through a pid that now names another process.
    std::lock_guard lock(mutex);
    auto known = apps.find(pid);
    if (known == apps.end() || !isOurs(pid) || startTicks(pid) != known->second.ticks) return false;
    return ::kill(pid, force ? SIGKILL : SIGTERM) == 0;
  }

  bool hide(pid_t pid) override {
    if (!isOurs(pid)) return false;
    auto windows = windowsOf(pid);
    for (xcb_window_t window : windows) desktop->minimize(window);
    return !windows.empty();
  }

  bool isActive(pid_t pid) override {
    auto active = desktop->activeWindow();
    return active && desktop->pid(*active) == pid;
  }

  // --- Opening ---

  GAppLaunchContext* launchContext(const OpenConfiguration& configuration) {
    GAppLaunchContext* context = g_app_launch_context_new();
    // Programs we start show on our display, whatever DISPLAY this process was given.
    g_app_launch_context_setenv(context, "DISPLAY", connection.displayName().c_str());
    // The bus address that keeps this process from starting a bus is ours alone.
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"); bus && MessageBuses::isNoSessionBus("DBUS_SESSION_BUS_ADDRESS", bus)) {
      g_app_launch_context_unsetenv(context, "DBUS_SESSION_BUS_ADDRESS");
    }
    for (auto& [name, value] : configuration.environment) g_app_launch_context_setenv(context, name.c_str(), value.c_str());
    return context;
  }

  std::expected<RunningApplicationRef, WorkspaceError> launchEntry(const std::filesystem::path& path,
                                                                   const std::vector<URL>& urls,
                                                                   const OpenConfiguration& configuration) {
    GObjectRef<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(path.c_str()));
    if (!info) {
      log().error("programmet kunne ikke startes: " + path.string() + " er ingen brugbar skrivebordsfil");
      return std::unexpected(WorkspaceError{WorkspaceError::Code::launchFailed,
                                            "The application \u201c" + path.filename().string() + "\u201d can\u2019t be opened."});
    }
    GObjectRef<GAppLaunchContext> context(launchContext(configuration));
    GList* uris = nullptr;
    for (auto& url : urls) uris = g_list_append(uris, g_strdup(url.absoluteString().c_str()));
    std::vector<pid_t> pids;
    GError* error = nullptr;
    gboolean launched = FALSE;
    // A program starts where its entry says (GIO goes to the entry's Path itself), else in the
    // user's home, as the desktop's own launchers start it; never in whatever folder Kivo was
    // started from.
    std::string entryFolder;
    if (gchar* given = g_desktop_app_info_get_string(info.object, "Path")) {
      entryFolder = given;
      g_free(given);
    }
    const std::string folder = entryFolder.empty() ? homeFolder() : entryFolder;
    if (configuration.arguments.empty()) {
      // The program starts with no signal blocked or ignored, whichever thread launches it.
      const char* home = entryFolder.empty() ? folder.c_str() : nullptr;
      launched = g_desktop_app_info_launch_uris_as_manager(
          info.object, uris, context.object, G_SPAWN_SEARCH_PATH,
          [](gpointer data) {
            Process::resetSignalsInChild();
            if (data != nullptr) (void)::chdir(static_cast<const char*>(data));
          },
          const_cast<char*>(home),
          [](GDesktopAppInfo*, GPid pid, gpointer data) { static_cast<std::vector<pid_t>*>(data)->push_back(pid); },
          &pids, &error);
    } else {
      // GIO has no way to add arguments to an entry's command: run its program with them,
      // telling it which entry it came from as GIO would.
      std::vector<std::string> argv = DesktopEntries::commandLine(
          g_app_info_get_commandline(G_APP_INFO(info.object)) ? g_app_info_get_commandline(G_APP_INFO(info.object)) : "");
      for (auto& argument : configuration.arguments) argv.push_back(argument);
      for (auto& url : urls) argv.push_back(url.filePath() ? url.filePath()->string() : url.absoluteString());
      OpenConfiguration withEntry = configuration;
      withEntry.environment["GIO_LAUNCHED_DESKTOP_FILE"] = path.string();
      auto pid = spawn(argv, withEntry, folder);
      if (pid) pids.push_back(*pid), launched = TRUE;
    }
    g_list_free_full(uris, g_free);
    if (!launched || pids.empty()) {
      std::string reason = error != nullptr ? error->message : "no process";
      g_clear_error(&error);
      log().error("programmet kunne ikke startes: " + path.string() + ": " + reason);
      return std::unexpected(WorkspaceError{WorkspaceError::Code::launchFailed, reason});
    }
    std::lock_guard lock(mutex);
    auto entry = DesktopEntries::read(path, DesktopEntries::idFor(path, options.environment).value_or(path.filename().string()));
    RunningApplicationFacts facts;
    if (entry && *entry) facts = *factsForEntry(joinable(**entry, Languages::preferred(options.environment)), pids.front());
    facts.processIdentifier = pids.front();
    if (auto known = apps.find(pids.front()); known != apps.end()) return known->second.app;
    return add(std::move(facts), startTicks(pids.front()).value_or(0), false);
  }

  // The user's home, as the environment the workspace reads names it.
  std::string homeFolder() const {
    auto home = options.environment ? options.environment("HOME") : std::nullopt;
    if (home && !home->empty()) return *home;
    const char* own = std::getenv("HOME");
    return own != nullptr && *own != '\0' ? own : "/";
  }

  std::optional<pid_t> spawn(const std::vector<std::string>& arguments, const OpenConfiguration& configuration,
                             const std::string& folder) {
    if (arguments.empty()) return std::nullopt;
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view entry(*e);
      auto equals = entry.find('=');
      if (equals != std::string_view::npos) environment[std::string(entry.substr(0, equals))] = entry.substr(equals + 1);
    }
    if (auto bus = environment.find("DBUS_SESSION_BUS_ADDRESS");
        bus != environment.end() && MessageBuses::isNoSessionBus(bus->first, bus->second)) {
      environment.erase(bus);
    }
    environment["DISPLAY"] = connection.displayName();
    for (auto& [name, value] : configuration.environment) environment[name] = value;
    std::vector<std::string> envStrings;
    for (auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A program of its own: its group, so that a signal meant for us does not reach it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    Process::startWithDefaultSignals(attributes);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    int failed = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return std::nullopt;
    return pid;
  }

  std::expected<RunningApplicationRef, WorkspaceError> launchBundle(const std::filesystem::path& path,
                                                                    const std::vector<URL>& urls,
                                                                    const OpenConfiguration& configuration) {
    auto bundle = Bundle::open(path);
    auto executable = bundle ? bundle->executablePath() : std::nullopt;
    if (!executable || ::access(executable->c_str(), X_OK) != 0) {
      log().error("programmet kunne ikke startes: " + path.string() + " har intet program");
      return std::unexpected(WorkspaceError{WorkspaceError::Code::launchFailed,
                                            "The application \u201c" + path.stem().string() + "\u201d can\u2019t be opened."});
    }
    std::vector<std::string> argv{executable->string()};
    for (auto& argument : configuration.arguments) argv.push_back(argument);
    for (auto& url : urls) argv.push_back(url.filePath() ? url.filePath()->string() : url.absoluteString());
    auto pid = spawn(argv, configuration, homeFolder());
    if (!pid) return std::unexpected(WorkspaceError{WorkspaceError::Code::launchFailed, "spawn failed"});
    std::lock_guard lock(mutex);
    auto facts = factsForBundle(path, *pid);
    return add(facts.value_or(RunningApplicationFacts{.processIdentifier = *pid}), startTicks(*pid).value_or(0), true);
  }

  void openWith(const std::vector<URL>& urls, const std::filesystem::path& application,
                const OpenConfiguration& configuration, OpenCompletion completion) {
    std::expected<RunningApplicationRef, WorkspaceError> result = std::unexpected(WorkspaceError{});
    RunningApplicationRef running;
    if (!configuration.createsNewApplicationInstance && urls.empty()) {
      prime();
      std::lock_guard lock(mutex);
      for (auto& [pid, known] : apps) {
        if (known.app->bundleURL() == application) running = known.app;
      }
    }
    std::error_code error;
    if (running) {
      if (configuration.activates) activate(running->processIdentifier());
      result = running;
    } else if (application.extension() == ".desktop" && std::filesystem::is_regular_file(application, error)) {
      result = launchEntry(application, urls, configuration);
    } else if (application.extension() == ".app" && std::filesystem::is_directory(application, error)) {
      result = launchBundle(application, urls, configuration);
    } else {
      result = std::unexpected(WorkspaceError{WorkspaceError::Code::notFound,
                                              "The application \u201c" + application.filename().string() + "\u201d could not be found."});
    }
    if (completion) {
      loop.post([completion = std::move(completion), result = std::move(result)] { completion(result); });
    }
  }
};

DesktopWorkspace::DesktopWorkspace(X11Connection& connection, Options options)
    : state_(std::make_shared<State>(connection, std::move(options))) {
  state_->start();
}

DesktopWorkspace::~DesktopWorkspace() = default;

void DesktopWorkspace::refresh() { state_->refresh(); }

std::vector<DesktopApplication> DesktopWorkspace::applications() {
  std::vector<DesktopEntry> entries;
  (void)state_->entries(true, &entries);
  std::lock_guard lock(state_->mutex);
  auto languages = Languages::preferred(state_->options.environment);
  std::vector<DesktopApplication> result;
  for (auto& entry : entries) {
    // An entry for another desktop (OnlyShowIn, NotShowIn) is no app of this one.
    if (!entry.noDisplay && DesktopEntries::showsIn(entry, state_->options.environment)) {
      result.push_back(state_->application(std::move(entry), languages));
    }
  }
  return result;
}

std::vector<DesktopApplication> DesktopWorkspace::settingsPanels() {
  std::vector<DesktopEntry> panels;
  bool fresh = false;
  {
    std::lock_guard lock(state_->entriesMutex);
    fresh = state_->entriesCache && std::chrono::steady_clock::now() - state_->entriesRead <= State::entriesLifetime;
    if (fresh) panels = state_->panelsRead;
  }
  if (!fresh) {
    (void)state_->entries(true);
    std::lock_guard lock(state_->entriesMutex);
    panels = state_->panelsRead;
  }
  std::lock_guard lock(state_->mutex);
  auto languages = Languages::preferred(state_->options.environment);
  std::vector<DesktopApplication> result;
  for (auto& entry : panels) result.push_back(state_->application(std::move(entry), languages));
  return result;
}

std::optional<std::filesystem::path> DesktopWorkspace::urlForApplication(const std::string& bundleIdentifier) {
  // From the last reading while it is fresh (hidden entries are in it too): the catalog's
  // lookups of browsers and roles come right after its reading.
  std::string wanted = bundleIdentifier.ends_with(".desktop") ? bundleIdentifier : bundleIdentifier + ".desktop";
  for (const auto& entry : *state_->entries()) {
    if (entry.id() == wanted) return std::filesystem::path(entry.path());
  }
  // Kivo's own bundle and the ones inside it answer to their identifiers too.
  const Bundle& main = Bundle::main();
  if (main.identifier() == bundleIdentifier) return main.bundlePath();
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(main.helpersPath(), error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    auto helper = Bundle::open(it->path());
    if (helper && helper->identifier() == bundleIdentifier) return it->path();
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> DesktopWorkspace::urlForApplicationToOpen(const URL& url) {
  auto type = typeForURL(url);
  if (!type) return std::nullopt;
  GObjectRef<GAppInfo> info(url.filePath() ? g_app_info_get_default_for_type(type->c_str(), FALSE)
                                           : g_app_info_get_default_for_uri_scheme(url.scheme()->c_str()));
  if (auto file = filenameOf(info.object)) return file;
  if (url.filePath()) return std::nullopt;
  return state_->schemeHandler(*url.scheme());
}

std::vector<std::filesystem::path> DesktopWorkspace::urlsForApplicationsToOpen(const URL& url) {
  std::vector<std::filesystem::path> result;
  if (auto preferred = urlForApplicationToOpen(url)) result.push_back(*preferred);
  auto type = typeForURL(url);
  if (!type) return result;
  GList* all = g_app_info_get_all_for_type(type->c_str());
  for (GList* item = all; item != nullptr; item = item->next) {
    auto file = filenameOf(G_APP_INFO(item->data));
    if (file && std::ranges::find(result, *file) == result.end()) result.push_back(*file);
  }
  g_list_free_full(all, g_object_unref);
  return result;
}

bool DesktopWorkspace::open(const URL& url) {
  if (!url.filePath() && url.scheme()) {
    GObjectRef<GAppInfo> known(g_app_info_get_default_for_uri_scheme(url.scheme()->c_str()));
    if (!known) {
      // No handler GIO knows of: the one an entry names for the scheme, as xdg-open finds it.
      auto handler = state_->schemeHandler(*url.scheme());
      if (!handler) {
        log().error("kunne ikke åbne " + url.absoluteString() + ": intet program åbner " + *url.scheme());
        return false;
      }
      state_->openWith({url}, *handler, OpenConfiguration{}, [address = url.absoluteString()](const auto& opened) {
        if (!opened) log().error("kunne ikke åbne " + address);
      });
      return true;
    }
  }
  GObjectRef<GAppLaunchContext> context(state_->launchContext({}));
  GError* error = nullptr;
  bool opened = g_app_info_launch_default_for_uri(url.absoluteString().c_str(), context.object, &error);
  if (!opened) {
    log().error("kunne ikke åbne " + url.absoluteString() + ": " + (error != nullptr ? error->message : "ukendt fejl"));
    g_clear_error(&error);
  }
  state_->postRefresh();
  return opened;
}

void DesktopWorkspace::open(const std::vector<URL>& urls, const std::filesystem::path& application,
                            const OpenConfiguration& configuration, OpenCompletion completion) {
  state_->openWith(urls, application, configuration, std::move(completion));
}

void DesktopWorkspace::openApplication(const std::filesystem::path& application, const OpenConfiguration& configuration,
                                       OpenCompletion completion) {
  state_->openWith({}, application, configuration, std::move(completion));
}

std::vector<RunningApplicationRef> DesktopWorkspace::runningApplications() {
  state_->prime();
  std::lock_guard lock(state_->mutex);
  std::vector<std::pair<unsigned long long, RunningApplicationRef>> ordered;
  for (auto& [pid, known] : state_->apps) ordered.emplace_back(known.ticks, known.app);
  std::ranges::sort(ordered, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<RunningApplicationRef> result;
  for (auto& entry : ordered) result.push_back(entry.second);
  return result;
}

RunningApplicationRef DesktopWorkspace::frontmostApplication() {
  state_->prime();
  std::lock_guard lock(state_->mutex);
  auto active = state_->desktop->activeWindow();
  if (!active) return nullptr;
  auto pid = state_->desktop->pid(*active);
  if (!pid) return nullptr;
  auto found = state_->apps.find(*pid);
  if (found == state_->apps.end()) {
    // A window may have come before the news of it.
    state_->windowsChanged = true;
    state_->refresh();
    found = state_->apps.find(*pid);
    if (found == state_->apps.end()) return nullptr;
  }
  return found->second.app;
}

std::optional<Image> DesktopWorkspace::iconForFile(const std::filesystem::path& path) {
  int pixels = state_->options.iconPixels;
  std::error_code error;
  if (path.extension() == ".desktop" && std::filesystem::is_regular_file(path, error)) {
    auto entry = DesktopEntries::read(path, path.filename().string());
    if (entry && *entry && (**entry).icon) {
      std::lock_guard lock(state_->mutex);
      if (auto image = state_->theme().load(*(**entry).icon, pixels)) return image;
    }
    std::lock_guard lock(state_->mutex);
    return state_->theme().load("application-x-executable", pixels);
  }
  if (path.extension() == ".app" && std::filesystem::is_directory(path, error)) {
    if (auto bundle = Bundle::open(path)) {
      // The bundle's icon as we can draw it: the named file's PNG or SVG form beside it (an
      // .icns is no format we read).
      std::filesystem::path named = std::filesystem::path(bundle->string("CFBundleIconFile").value_or("AppIcon")).filename();
      for (const char* extension : {".png", ".svg"}) {
        std::filesystem::path icon = bundle->resourcesPath() / named;
        icon.replace_extension(extension);
        if (std::filesystem::is_regular_file(icon, error)) {
          if (auto image = IconTheme::loadFile(icon, pixels)) return image;
        }
      }
    }
    std::lock_guard lock(state_->mutex);
    return state_->theme().load("application-x-executable", pixels);
  }
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  return iconForContentType(std::filesystem::is_directory(path, error) ? "inode/directory" : contentTypeOf(path));
}

std::optional<Image> DesktopWorkspace::iconForContentType(const std::string& type) {
  std::string mime = type;
  if (type == "public.folder" || type == "folder") mime = "inode/directory";
  if (mime.find('/') == std::string::npos) {
    gboolean uncertain = FALSE;
    gchar* guessed = g_content_type_guess(("file." + type).c_str(), nullptr, 0, &uncertain);
    mime = guessed != nullptr ? guessed : "application/octet-stream";
    g_free(guessed);
  }
  GIcon* icon = g_content_type_get_icon(mime.c_str());
  auto names = iconNamesOf(icon);
  if (icon != nullptr) g_object_unref(icon);
  names.push_back(mime == "inode/directory" ? "folder" : "text-x-generic");
  std::lock_guard lock(state_->mutex);
  for (auto& name : names) {
    if (auto image = state_->theme().load(name, state_->options.iconPixels)) return image;
  }
  return std::nullopt;
}

bool DesktopWorkspace::activateFileViewerSelecting(const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return false;
  // The file manager's own interface selects the items; without one, each folder is opened.
  auto address = MessageBuses::sessionAddress();
  if (GDBusConnection* bus = address ? MessageBuses::connect(*address) : nullptr) {
    GError* error = nullptr;
    {
      GVariantBuilder uris;
      g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
      for (auto& path : paths) g_variant_builder_add(&uris, "s", fileURI(path).c_str());
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
      g_object_unref(bus);
      if (reply != nullptr) {
        g_variant_unref(reply);
        return true;
      }
      g_clear_error(&error);
    }
  }
  std::set<std::filesystem::path> folders;
  for (auto& path : paths) folders.insert(path.parent_path());
  bool any = false;
  for (auto& folder : folders) any = open(URL::fileURL(folder)) || any;
  return any;
}

void DesktopWorkspace::recycle(const std::vector<std::filesystem::path>& paths, RecycleCompletion completion) {
  RunLoop* loop = &state_->loop;
  std::weak_ptr<State> weak = state_;
  Dispatch::global([paths, completion = std::move(completion), loop, weak, gate = state_->gate] {
    std::map<std::filesystem::path, std::filesystem::path> trashed;
    std::optional<WorkspaceError> failure;
    for (auto& path : paths) {
      GObjectRef<GFile> file(g_file_new_for_path(path.c_str()));
      GError* error = nullptr;
      // GIO follows the trash rules: the home trash, or the trash of the item's own disk.
      if (g_file_trash(file.object, nullptr, &error)) {
        trashed.emplace(path, std::filesystem::path());
      } else {
        std::string reason = error != nullptr ? error->message : "unknown";
        bool denied = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED);
        g_clear_error(&error);
        log().error("kunne ikke lægge " + path.string() + " i papirkurven: " + reason);
        if (!failure) failure = WorkspaceError{denied ? WorkspaceError::Code::notPermitted : WorkspaceError::Code::failed, reason};
      }
    }
    if (!completion) return;
    State::answer(gate, *loop, [weak, completion, trashed = std::move(trashed), failure = std::move(failure)] {
      if (weak.expired()) return;
      completion(trashed, failure);
    });
  });
}

WorkspaceObserver DesktopWorkspace::addObserver(WorkspaceNotification name, std::function<void(const WorkspaceEvent&)> handler) {
  std::lock_guard lock(state_->mutex);
  WorkspaceObserver token = state_->nextObserver++;
  state_->observers.emplace(token, std::make_pair(name, std::move(handler)));
  return token;
}

WorkspaceObserver DesktopWorkspace::observeRunningApplications(std::function<void(const RunningApplicationsChange&)> handler) {
  RunningApplicationsChange initial;
  WorkspaceObserver token;
  {
    std::lock_guard lock(state_->mutex);
    token = state_->nextObserver++;
    state_->listObservers.emplace(token, handler);
  }
  initial.newApplications = runningApplications();
  handler(initial);
  return token;
}

void DesktopWorkspace::removeObserver(WorkspaceObserver observer) {
  std::lock_guard lock(state_->mutex);
  state_->observers.erase(observer);
  state_->listObservers.erase(observer);
}

std::unique_ptr<Workspace> Workspace::makeReal(X11Connection& connection) {
  return std::make_unique<DesktopWorkspace>(connection);
}

}  // namespace platform
