/*
 * Turns the bookmarks of the installed browsers into launcher rows and reports the state of each
 * browser as a source. entries() finds the browsers, rereads the stores whose modification date
 * changed, and rebuilds the rows when the fingerprint of its inputs differs from the last one. Its
 * results go into a state guarded by one mutex, which is released during file work. sources()
 * starts from what the last entries() recorded and probes access anew, so it has nothing to report
 * before the first build.
 */
#include "core/sources/BookmarkCache.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "core/search/AppCatalog.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"

namespace kivo {

namespace Bookmarks {

// With a host the label reads like "Bookmark from Firefox · example.org"; without one it ends
// after the browser's name.
std::string bookmarkLabel(const std::string& browserName, const std::optional<std::string>& host) {
  std::string label = "Bookmark from " + browserName;
  if (host) label += " · " + *host;
  return label;
}

// Rows come in browser order with the default browser moved to the front, each address once, and
// at most rowLimit of them.
std::vector<AppEntry> entries(const std::vector<std::pair<InstalledBrowser, std::vector<Bookmark>>>& list,
                              const std::optional<std::string>& defaultBrowser) {
  // Holds pointers into `list`, which outlives them here, so that no bookmarks are copied just to
  // reorder them.
  std::vector<const std::pair<InstalledBrowser, std::vector<Bookmark>>*> ordered;
  if (defaultBrowser) {
    std::string fileName = AppEntry::lastPathComponent(*defaultBrowser);
    for (const auto& pair : list) {
      if (pair.first.browser.bundleName == fileName || AppEntry::lastPathComponent(pair.first.path) == fileName) {
        ordered.push_back(&pair);
      }
    }
    // The exact opposite of the condition above, so each pair is taken once and the other browsers
    // keep their relative order.
    for (const auto& pair : list) {
      if (!(pair.first.browser.bundleName == fileName || AppEntry::lastPathComponent(pair.first.path) == fileName)) {
        ordered.push_back(&pair);
      }
    }
  } else {
    for (const auto& pair : list) ordered.push_back(&pair);
  }

  std::set<std::string> seen;
  std::vector<AppEntry> rows;
  for (const auto* pair : ordered) {
    const InstalledBrowser& installed = pair->first;
    for (const auto& bookmark : pair->second) {
      if (rows.size() >= static_cast<std::size_t>(rowLimit)) return rows;
      const std::string& address = bookmark.url.absoluteString();
      // The set spans all browsers, so an address kept in several gives one row, from the browser
      // that comes first. This is why the default browser has to be moved ahead beforehand.
      if (!seen.insert(address).second) continue;
      std::string host = address;
      if (const auto& urlHost = bookmark.url.host()) {
        host = urlHost->starts_with("www.") ? urlHost->substr(4) : *urlHost;
      }
      std::string name = bookmark.title.empty() ? host : bookmark.title;
      // A bookmark without a title already shows the host as its name, so the label does not
      // repeat it.
      std::string label = bookmarkLabel(installed.browser.name,
                                        bookmark.title.empty() ? std::nullopt : std::optional<std::string>(host));
      rows.emplace_back(name, address, Opening::Bookmark{address, installed.path, std::move(label)}, installed.modified,
                        std::vector<std::string>{host});
    }
  }
  return rows;
}

}  // namespace Bookmarks

namespace {

// A missing store is dated to the distant past, so its appearing later counts as a change of date.
platform::PlistDate fileDate(const std::string& path) {
  auto status = platform::defaultFileManager().status(path);
  if (!status) return platform::Dates::distantPast;
  return platform::Dates::fromUnixSeconds(status->modified.secondsSinceEpoch());
}

// Separates a refusal of access, which is shown to the user as an unreadable source, from other
// failures such as a missing file.
bool isRefusal(int code) { return code == EACCES || code == EPERM; }

// The most of a store that is read: far beyond a heavy user's (some tens of megabytes), and
// streamed, so that memory follows the rows kept and the time is bounded. A store of a format
// that is parsed whole (property lists, Arc's sidebar) is not read past it at all.
constexpr std::uint64_t largestStreamedStore = 64ull << 20;
// 64 << 20 is 67,108,864 bytes. The check below is for greater than, so a store of exactly this
// size is still read.
constexpr std::uint64_t largestWholeStore = 64ull << 20;

const platform::Logger& logger() {
  static const platform::Logger log("dk.brenvald.kivo", "bookmarks");
  return log;
}

}  // namespace

// A difference in any of the four parts makes entries() build the rows again. Whatever affects the
// rows must therefore be reflected in one of them.
bool operator==(const BookmarkCache::Fingerprint& a, const BookmarkCache::Fingerprint& b) {
  return a.browsers == b.browsers && a.defaultBrowser == b.defaultBrowser && a.files == b.files && a.denied == b.denied;
}

BookmarkCache::BookmarkCache(std::string home, std::vector<std::string> directories, std::string configHome)
    : home_(std::move(home)), directories_(std::move(directories)), configHome_(std::move(configHome)) {}

BookmarkCache::BookmarkCache(std::string home, std::vector<std::string> directories)
    : BookmarkCache(std::move(home), std::move(directories), platform::Folders::configHome().string()) {}

// The order matters, as installedBrowsers() takes the first directory that holds a match: the app
// folders, then the user's applications, then the data directories. An unset variable is passed as
// an empty string because a null pointer cannot become one.
std::vector<std::string> BookmarkCache::defaultDirectories() {
  std::vector<std::string> folders = AppCatalog::appFolders();
  folders.push_back((platform::Folders::applicationSupport() / "applications").string());
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  for (const auto& folder : platform::Folders::dataDirectories(dataDirs != nullptr ? dataDirs : "")) {
    folders.push_back(folder.string() + "/applications");
  }
  return folders;
}

BookmarkCache& BookmarkCache::shared() {
  // Built on the first call, from the environment as it is then; initialisation of a local static
  // is thread-safe.
  static BookmarkCache cache(platform::Folders::home().string(), defaultDirectories());
  return cache;
}

// Reuses the earlier answer while the app's modification date stands. An answer of none is
// remembered too, so an app without an identifier is not read again until it changes. Paths that
// are not asked about in this build are missing from `fresh` and so forgotten.
std::optional<std::string> BookmarkCache::identifier(const std::string& appPath, const Identifiers& old,
                                                     Identifiers& fresh) {
  platform::PlistDate modified = AppCatalog::modificationDate(appPath);
  std::optional<std::string> answer;
  auto known = old.find(appPath);
  if (known != old.end() && known->second.modified == modified) {
    answer = known->second.identifier;
  } else {
    answer = Bookmarks::bundleIdentifier(appPath);
  }
  fresh[appPath] = {modified, answer};
  return answer;
}

std::vector<AppEntry> BookmarkCache::entries(const std::vector<AppEntry>& apps,
                                             const std::optional<std::string>& defaultBrowser,
                                             const std::set<std::string>& disabled) {
  Identifiers old;
  {
    // The lock covers just the copy, so slow file work below does not block other callers. Two
    // builds may then overlap, and the one that stores last determines the state.
    std::lock_guard guard(lock_);
    old = state_.identifiers;
  }
  Identifiers fresh;
  auto installed = Bookmarks::installedBrowsers(
      apps, directories_, [&](const std::string& path) { return identifier(path, old, fresh); });

  std::map<std::string, File> known;
  {
    std::lock_guard guard(lock_);
    known = state_.files;
  }
  platform::FileManager& files = platform::defaultFileManager();
  std::map<std::string, File> newFiles;
  std::map<std::string, platform::PlistDate> dates;
  std::set<std::string> denied;
  std::map<std::string, std::vector<std::string>> protectedFiles;
  std::vector<std::pair<Bookmarks::InstalledBrowser, std::vector<Bookmarks::Bookmark>>> pairs;
  std::vector<BookmarkSource> sources;

  for (const auto& browser : installed) {
    const Bookmarks::Browser& row = browser.browser;
    // Noted before the check for disabled browsers, so that sources() can probe these files as
    // soon as the browser is enabled again.
    if (row.needsFullDiskAccess) {
      protectedFiles[row.name] = Bookmarks::bookmarkFiles(row, home_, files, configHome_);
    }
    // A disabled browser's files are not touched: it counts as readable with an unknown number.
    // Its paths also stay out of `dates`, which is how switching a browser with stores off changes
    // the fingerprint although `disabled` is no part of it.
    if (disabled.contains(row.bundleIdentifier)) {
      sources.push_back({row.name, row.bundleIdentifier, false, std::nullopt, true, row.needsFullDiskAccess});
      continue;
    }
    auto paths = row.needsFullDiskAccess ? protectedFiles[row.name]
                                         : Bookmarks::bookmarkFiles(row, home_, files, configHome_);
    bool readable = true;
    std::vector<Bookmarks::Bookmark> bookmarks;
    std::size_t counted = 0;
    for (const auto& path : paths) {
      // The date is taken before the store is read. If the browser writes during the read, the
      // older date is kept and the next build sees a difference and reads again.
      platform::PlistDate modified = fileDate(path);
      dates[path] = modified;
      if (auto cached = known.find(path); cached != known.end() && cached->second.modified == modified) {
        bookmarks.insert(bookmarks.end(), cached->second.bookmarks.begin(), cached->second.bookmarks.end());
        // The number seen is added, not the number kept, since a large store can hold more
        // bookmarks than are kept.
        counted += cached->second.count;
        newFiles.emplace(path, cached->second);
        continue;
      }
      std::vector<Bookmarks::Bookmark> read;
      // No more of a store is kept than the rows could show: a heavy user's file of a million
      // bookmarks is read as it streams past and costs what is kept.
      Bookmarks::ReadLimit limit{.limit = static_cast<std::size_t>(Bookmarks::rowLimit), .bytes = largestStreamedStore};
      if (row.format == Bookmarks::Format::firefox) {
        // bookmarkFiles() offers a path for each name in the profiles folder, so many of them have
        // no database.
        if (!files.fileExists(path)) continue;
        read = Bookmarks::readFirefox(path, limit);
      } else if (row.format == Bookmarks::Format::chromium) {
        auto streamed = Bookmarks::readChromiumFile(files, path, limit);
        if (!streamed) {
          // One refused file makes the whole source unreadable, while the remaining files are
          // still tried. Files that fail are not put in `newFiles`, so they are attempted again at
          // the next build.
          if (isRefusal(streamed.error().code)) {
            denied.insert(path);
            readable = false;
          }
          continue;
        }
        read = std::move(*streamed);
      } else {
        if (auto status = files.status(path); status && status->size > largestWholeStore) {
          // Read whole to be parsed, so a store past any real one's size is not read at all.
          logger().notice(fmt::format("bogmærkefilen {} er større end {} byte og læses ikke", path, largestWholeStore));
          continue;
        }
        auto bytes = files.contents(path);
        if (!bytes) {
          if (isRefusal(bytes.error().code)) {
            denied.insert(path);
            readable = false;
          }
          continue;  // missing or failing for another reason: tried again at the next build
        }
        read = row.format == Bookmarks::Format::safari ? Bookmarks::readSafari(*bytes) : Bookmarks::readArc(*bytes);
        // These readers take no limit, so the number seen is the number they returned.
        limit.seen = read.size();
      }
      if (limit.cutShort) {
        // Logged once per change of the file: an unchanged file is not read again.
        logger().notice(fmt::format("bogmærkefilen {} blev afkortet: kun de første {} byte er læst", path, limit.bytes));
      }
      // Copied before `read` is moved into the cache entry below; the other way round there would
      // be nothing left to add.
      bookmarks.insert(bookmarks.end(), read.begin(), read.end());
      counted += limit.seen;
      newFiles.emplace(path, File{modified, std::move(read), limit.seen});
    }
    std::optional<std::int64_t> count;
    // With a file refused the sum would be too low, so no number is given. The bookmarks that
    // could be read still become rows.
    if (readable) count = static_cast<std::int64_t>(counted);
    sources.push_back({row.name, row.bundleIdentifier, true, count, readable, row.needsFullDiskAccess});
    pairs.emplace_back(browser, std::move(bookmarks));
  }

  Fingerprint fingerprint{installed, defaultBrowser, std::move(dates), std::move(denied)};
  // Held to the end, so that the identifiers, files, sources and rows of one build are stored
  // together. The maps are replaced whole, which drops stores that were not met this time.
  std::lock_guard guard(lock_);
  state_.identifiers = std::move(fresh);
  state_.files = std::move(newFiles);
  state_.sources = std::move(sources);
  state_.protectedFiles = std::move(protectedFiles);
  // The same inputs give the same rows, so the earlier ones are returned without sorting out
  // duplicates again.
  if (state_.built && state_.built->first == fingerprint) return state_.built->second;
  auto rows = Bookmarks::entries(pairs, defaultBrowser);
  state_.built.emplace(std::move(fingerprint), rows);
  return rows;
}

// Applies the current choice of disabled browsers to the recorded sources and tests access to
// protected stores, without reading bookmarks or changing the state.
std::vector<BookmarkSource> BookmarkCache::sources(const std::set<std::string>& disabled) const {
  std::vector<BookmarkSource> recorded;
  std::map<std::string, std::vector<std::string>> protectedFiles;
  {
    std::lock_guard guard(lock_);
    recorded = state_.sources;
    protectedFiles = state_.protectedFiles;
  }
  platform::FileManager& files = platform::defaultFileManager();
  for (auto& source : recorded) {
    if (disabled.contains(source.bundleIdentifier)) {
      source.isEnabled = false;
      source.count.reset();
      continue;
    }
    // Remembered before it is overwritten below, because the count depends on both the old and the
    // new answer.
    const bool wasReadable = source.isReadable;
    source.isEnabled = true;
    auto found = protectedFiles.find(source.name);
    if (!source.needsFullDiskAccess || found == protectedFiles.end()) continue;
    bool refused = false;
    for (const auto& path : found->second) {
      // Opening the file asks the system for access without reading anything. A missing file fails
      // with another code and is not taken as a refusal.
      auto descriptor = files.open(path, O_RDONLY | O_CLOEXEC, 0);
      if (descriptor) {
        files.close(*descriptor);
      } else if (isRefusal(descriptor.error().code)) {
        refused = true;
        break;
      }
    }
    source.isReadable = !refused;
    // If access has been granted since the last build, the source turns readable at once, but its
    // number stays unknown until entries() has read the files.
    if (refused || !wasReadable) source.count.reset();
  }
  return recorded;
}

// Forces the next entries() to read each store and build the rows anew. The identifiers and
// recorded sources stay, so sources() still has something to show meanwhile.
void BookmarkCache::invalidate() {
  std::lock_guard guard(lock_);
  state_.files.clear();
  state_.built.reset();
}

// Returns a copy of the sources as the last build left them, with no new test of access.
std::vector<BookmarkSource> BookmarkCache::lastSources() const {
  std::lock_guard guard(lock_);
  return state_.sources;
}

}  // namespace kivo
