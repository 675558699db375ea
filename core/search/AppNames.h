#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"

namespace kivo {

// An app's name as the user sees it in their languages, and its English name, read from the
// bundle's Info.plist, its InfoPlist.loctable and its per-language InfoPlist.strings.
struct AppNames {
  std::string shown;
  std::string english;

  // Names for the bundle at `path` whose file name without ".app" is `bundleName`. Every read
  // failure falls back to a simpler name, down to the bundle's file name.
  static AppNames resolve(const std::string& path, const std::string& bundleName,
                          const std::vector<std::string>& preferredLanguages);
  // The shown name of the app at a path, without the cache.
  static std::string shownName(const std::string& path, const std::vector<std::string>& preferredLanguages);
  // The language codes of a folder's ".lproj" items, in the directory's order.
  static std::vector<std::string> lprojLanguages(const std::filesystem::path& folder);
  // For each preference list, the localization the platform would choose from `available`.
  static std::vector<std::optional<std::string>> preferredLanguages(
      const std::vector<std::string>& available, const std::vector<std::vector<std::string>>& preferenceLists);
  // The text without Unicode format characters (general category Cf, such as direction marks).
  static std::string removingFormatCharacters(std::string_view text);

  friend bool operator==(const AppNames&, const AppNames&) = default;
};

// The names of every bundle seen, shared by all threads; every access takes the lock and no
// file is read while it is held.
class AppNameCache final {
 public:
  struct Entry {
    platform::PlistDate modified;
    std::vector<std::string> languages;
    AppNames names;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // The program's one cache, made on first use.
  static AppNameCache& shared();

  std::optional<Entry> lookup(const std::string& path) const;
  void store(const std::string& path, Entry entry);
  // Drops the entries of every other path.
  void keepOnly(const std::set<std::string, std::less<>>& paths);
  std::size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace kivo
