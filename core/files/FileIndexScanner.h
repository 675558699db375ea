#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/files/FileIndexRule.h"
#include "core/files/ScannedPaths.h"
#include "platform/foundation/FileManager.h"

namespace kivo {

// Walks the folders of the index rules and lists, in a fixed order, the absolute paths the
// index holds. The same disk and the same rules always give the same list; nothing it meets
// (vanished folders, unreadable entries, dangling links) stops the walk.
namespace FileIndexScanner {

struct EntryKind {
  bool readable = false;
  bool isDirectory = false;  // the entry, or a link's target, is a folder
  bool isSymbolicLink = false;
  bool isRealDirectory() const { return readable && isDirectory && !isSymbolicLink; }
};

// The file system's own word on whether a folder is a package (a bundle shown as one item).
// Linux keeps no such flag, so the platform answers no; tests stand in a system that does.
using PackageFlag = std::function<bool(const std::string& path)>;
void setPackageFlag(PackageFlag flag);  // an empty function restores "no"

// The 34 lower-case extensions of folders that are never entered.
const std::unordered_set<std::string>& packageExtensions();
// Whether the name's extension, lower-cased, is a package extension.
bool isPackageName(std::string_view name);
// A known package extension, else (for a name with an extension) the file system's flag.
bool isPackage(const std::string& path);

EntryKind entryKind(const std::string& path, platform::FileManager& files);

// The folders a rule walks: its folder, or with a child root each child's child-root folder.
std::vector<std::string> roots(const FileIndexRule& rule, platform::FileManager& files);

// The whole walk: rules in order, roots in order, each root depth first with every entry before
// the contents of its folder and siblings in sorted order; a path at most once. Folders are
// opened relative to their parent and entries asked about within their open folder.
ScannedPaths scan(const std::vector<FileIndexRule>& rules, platform::FileManager& files, std::string_view home);

}  // namespace FileIndexScanner
}  // namespace kivo
