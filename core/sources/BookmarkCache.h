#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/search/AppEntry.h"
#include "core/sources/BookmarkBrowsers.h"
#include "core/sources/BookmarkReaders.h"
#include "core/sources/BookmarkSource.h"
#include "core/sources/Bookmarks.h"

namespace kivo {

namespace Bookmarks {

// The rows of the browsers' bookmarks: the launcher's browser first, one row per address, at
// most 500.
std::vector<AppEntry> entries(const std::vector<std::pair<InstalledBrowser, std::vector<Bookmark>>>& list,
                              const std::optional<std::string>& defaultBrowser);
// "Bookmark from <browser>", with " · <host>" when a host is given.
std::string bookmarkLabel(const std::string& browserName, const std::optional<std::string>& host);

}  // namespace Bookmarks

// The bookmark rows of the installed browsers, rebuilt only as far as something changed: bundle
// identifiers are reused while an application is unchanged, a bookmark file is parsed again only
// when its date moved, and the rows are made again only when what they depend on changed.
// Files are read through the process's default file manager.
class BookmarkCache final {
 public:
  struct File {
    platform::PlistDate modified;
    std::vector<Bookmarks::Bookmark> bookmarks;  // at most what the rows could show
    std::size_t count = 0;                       // every bookmark the file holds
  };
  struct Identifier {
    platform::PlistDate modified;
    std::optional<std::string> identifier;
  };
  using Identifiers = std::map<std::string, Identifier>;

  struct Fingerprint {
    std::vector<Bookmarks::InstalledBrowser> browsers;
    std::optional<std::string> defaultBrowser;
    std::map<std::string, platform::PlistDate> files;
    std::set<std::string> denied;
    friend bool operator==(const Fingerprint& a, const Fingerprint& b);
  };

  // `configHome` is where the Linux builds of the Chromium family keep their profiles.
  BookmarkCache(std::string home, std::vector<std::string> directories, std::string configHome);
  BookmarkCache(std::string home, std::vector<std::string> directories);

  // The one cache of the process, for the user's home folder and the application folders
  // (the catalog's and the desktop's, where the browsers' desktop entries are).
  static BookmarkCache& shared();
  static std::vector<std::string> defaultDirectories();

  std::vector<AppEntry> entries(const std::vector<AppEntry>& apps, const std::optional<std::string>& defaultBrowser,
                                const std::set<std::string>& disabled);
  std::vector<BookmarkSource> sources(const std::set<std::string>& disabled) const;
  void invalidate();
  std::vector<BookmarkSource> lastSources() const;

  // The memoised bundle identifier of an application, keyed by path and modification date.
  static std::optional<std::string> identifier(const std::string& appPath, const Identifiers& old, Identifiers& fresh);

 private:
  struct State {
    std::map<std::string, File> files;
    Identifiers identifiers;
    std::optional<std::pair<Fingerprint, std::vector<AppEntry>>> built;
    std::vector<BookmarkSource> sources;
    std::map<std::string, std::vector<std::string>> protectedFiles;
  };

  mutable std::mutex lock_;
  State state_;
  std::string home_;
  std::vector<std::string> directories_;
  std::string configHome_;
};

}  // namespace kivo
