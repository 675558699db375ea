/*
 * Turns a folder on disk into a sorted list of entries and answers questions about single paths.
 * Data runs from read, which lists, filters and sorts names, through entries, which joins each
 * name to its folder and attaches an opening; load chains the two and passes on a failed listing
 * as nullopt. The path helpers work on text alone, while the package and folder tests ask the file
 * manager. The one piece of state kept between calls is the caller's BundleCache.
 */
#include "core/files/FolderReader.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "core/files/FileIndexScanner.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TextServices.h"

namespace kivo::FolderReader {
namespace {

const std::unordered_set<std::string>& bundleExtensions() {
  static const std::unordered_set<std::string> extensions = {"app", "framework", "dsym"};
  return extensions;
}

// Lowercased text after the last dot: "Foo.App" gives "app". A name whose only dot comes first,
// such as ".app", has no extension.
std::string lowerExtension(const std::string& path) {
  std::string name = AppEntry::lastPathComponent(path);
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  // The cast to unsigned char matters because tolower is undefined for negative char values, which
  // UTF-8 bytes can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::optional<std::vector<std::string>> read(const std::string& folder, bool foldersOnly) {
  platform::FileManager& files = platform::defaultFileManager();
  auto listing = files.list(folder);
  if (!listing) return std::nullopt;
  std::vector<std::string> names;
  for (const platform::DirectoryEntry& item : *listing) {
    if (item.name.starts_with(".")) continue;
    if (foldersOnly) {
      std::string itemPath = join(item.name, folder);
      // The item's own status is read first so that a link shows up as a link; an item without a
      // status is left out.
      auto own = files.linkStatus(itemPath);
      if (!own) continue;
      if (own->isSymbolicLink()) {
        if (!isBrowsableFolder(itemPath)) continue;
      } else if (!own->isDirectory() || isPackage(itemPath)) {
        continue;
      }
    }
    names.push_back(item.name);
  }
  // Stable, so names that compare equal keep their listing order.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return platform::TextServices::localizedStandardCompare(a, b) < 0;
  });
  return names;
}

std::vector<AppEntry> entries(const std::string& folder, const std::vector<std::string>& names,
                              const OpeningMaker& makeOpening) {
  std::vector<AppEntry> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    std::string itemPath = join(name, folder);
    // An empty maker is allowed; calling it unchecked would throw.
    std::optional<Opening> opening = makeOpening ? makeOpening(itemPath) : std::nullopt;
    if (!opening) opening = Opening::path(itemPath);
    out.emplace_back(name, itemPath, std::move(opening));
  }
  return out;
}

std::optional<std::vector<AppEntry>> load(const std::string& folder) {
  auto names = read(folder, false);
  if (!names) return std::nullopt;
  return entries(folder, *names, [](const std::string& itemPath) { return Opening::path(itemPath); });
}

std::optional<std::vector<AppEntry>> loadRealPath(const std::string& path) { return load(realPath(path)); }

// Works purely on the text and follows no links: "/a/./b/../c" becomes "/a/c", and ".." at the top
// is dropped. The result starts with a slash even when the input does not.
std::string realPath(const std::string& path) {
  std::vector<std::string> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string piece = path.substr(start, slash - start);
    start = slash + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(piece));
  }
  // Linux file systems keep names case-sensitively, so an item found under the typed piece is
  // stored under exactly that spelling, and a missing item keeps the typed one.
  std::string out;
  for (const std::string& piece : kept) out += "/" + piece;
  return out.empty() ? "/" : out;
}

std::string join(const std::string& name, const std::string& folder) {
  if (folder.empty()) return name;
  if (folder.ends_with('/')) return folder + name;
  return folder + "/" + name;
}

bool isPackage(const std::string& path) {
  auto status = platform::defaultFileManager().status(path);
  if (!status || !status->isDirectory()) return false;
  return FileIndexScanner::isPackage(path);
}

bool isBrowsableFolder(const std::string& path) {
  platform::FileManager& files = platform::defaultFileManager();
  auto resolved = files.realPath(path);
  if (!resolved) return false;
  auto status = files.status(*resolved);
  if (!status || !status->isDirectory()) return false;
  return !isPackage(resolved->string());
}

// The path itself is judged by extension alone; its ancestors are also put to the package test.
bool isInsideBundle(const std::string& path, BundleCache& cache, const PackageTest& isPackageTest) {
  if (bundleExtensions().contains(lowerExtension(path))) return true;
  std::string folder = parentOf(path);
  // Stops at "/" or an empty parent. parentOf("/") is "/" again, so a looser condition would never
  // end.
  while (folder.size() > 1) {
    if (bundleExtensions().contains(lowerExtension(folder))) return true;
    auto found = cache.find(folder);
    // Both answers are cached, including the false stored when no test is given, so one cache must
    // not serve calls with different tests.
    bool package = found != cache.end() ? found->second : (cache[folder] = isPackageTest ? isPackageTest(folder) : false);
    if (package) return true;
    folder = parentOf(folder);
  }
  return false;
}

}  // namespace kivo::FolderReader
