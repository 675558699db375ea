#pragma once

// Reading folders for the panel: a folder's visible names, the entries made of them, a typed
// path spelled as stored, and three questions about one path. Stateless; callers run it on
// background tasks and bring the answers back to the main thread.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/search/AppEntry.h"

namespace kivo::FolderReader {

using OpeningMaker = std::function<std::optional<Opening>(const std::string& itemPath)>;
using PackageTest = std::function<bool(const std::string& path)>;
// Folder path to "is a package", kept by the caller for one pass over many paths.
using BundleCache = std::map<std::string, bool>;

// The folder's visible names in the file viewer's order; none when it cannot be listed.
std::optional<std::vector<std::string>> read(const std::string& folder, bool foldersOnly);
// One entry per name, in the given order; an item the maker gives no opening opens its path.
std::vector<AppEntry> entries(const std::string& folder, const std::vector<std::string>& names,
                              const OpeningMaker& makeOpening);
std::optional<std::vector<AppEntry>> load(const std::string& folder);
std::optional<std::vector<AppEntry>> loadRealPath(const std::string& path);
// "." and ".." resolved, each existing component spelled as the disk stores it.
std::string realPath(const std::string& path);
std::string join(const std::string& name, const std::string& folder);

bool isPackage(const std::string& path);
bool isBrowsableFolder(const std::string& path);
bool isInsideBundle(const std::string& path, BundleCache& cache, const PackageTest& isPackage);

}  // namespace kivo::FolderReader
