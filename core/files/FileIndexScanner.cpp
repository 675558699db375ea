#include "core/files/FileIndexScanner.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/TextServices.h"

namespace kivo::FileIndexScanner {
namespace {

std::mutex packageFlagMutex;
PackageFlag& packageFlagSlot() {
  static PackageFlag flag;
  return flag;
}

bool isASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Names sorted as Unicode text after canonical normalisation, scalar by scalar: the byte order
// of the normalised UTF-8, which puts capitals before small letters.
std::vector<std::string> sortedNames(const std::string& folder, platform::FileManager& files) {
  auto listing = files.list(folder);
  if (!listing) return {};
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(listing->size());
  for (platform::DirectoryEntry& e : *listing) {
    std::string key = isASCII(e.name) ? e.name : platform::TextServices::nfc(e.name);
    keyed.emplace_back(std::move(key), std::move(e.name));
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& [key, name] : keyed) names.push_back(std::move(name));
  return names;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

struct Walk {
  const FileIndexRule& rule;
  const std::vector<std::string>& mediaLibraries;
  std::unordered_set<std::string>& emitted;
  std::vector<std::string>& result;
  platform::FileManager& files;

  void walk(const std::string& folder, std::int64_t levels) {
    std::vector<std::string> names = sortedNames(folder, files);
    if (names.empty()) return;
    const bool entersFurther = levels == FileIndexRule::unlimited || levels >= 1;
    const std::int64_t below = levels == FileIndexRule::unlimited ? FileIndexRule::unlimited : levels - 1;
    for (const std::string& name : names) {
      if (name.starts_with(".")) continue;
      if (rule.skips(name)) continue;
      std::string path = join(folder, name);
      EntryKind kind = entryKind(path, files);
      if (!kind.readable) continue;
      if (rule.accepts(name, kind.isDirectory) && !emitted.contains(path)) {
        emitted.insert(path);
        result.push_back(path);
      }
      if (kind.isRealDirectory() && entersFurther && !isPackage(path) &&
          std::find(mediaLibraries.begin(), mediaLibraries.end(), path) == mediaLibraries.end()) {
        walk(path, below);
      }
    }
  }
};

}  // namespace

void setPackageFlag(PackageFlag flag) {
  std::lock_guard lock(packageFlagMutex);
  packageFlagSlot() = std::move(flag);
}

const std::unordered_set<std::string>& packageExtensions() {
  static const std::unordered_set<std::string> extensions = {
      "app", "bundle", "framework", "kext", "plugin", "xpc", "appex", "photoslibrary", "musiclibrary",
      "tvlibrary", "imovielibrary", "fcpbundle", "logicx", "band", "sparsebundle", "rtfd", "pages", "numbers",
      "key", "xcodeproj", "xcworkspace", "playground", "scptd", "download", "lproj", "docset", "qlgenerator",
      "prefpane", "mdimporter", "dsym", "epub", "nbn", "ulysses", "ito"};
  return extensions;
}

bool isPackageName(std::string_view name) {
  std::string ext = pathExtension(name);
  if (ext.empty()) return false;
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return packageExtensions().contains(ext);
}

bool isPackage(const std::string& path) {
  if (isPackageName(path)) return true;
  if (pathExtension(path).empty()) return false;
  PackageFlag flag;
  {
    std::lock_guard lock(packageFlagMutex);
    flag = packageFlagSlot();
  }
  return flag && flag(path);
}

EntryKind entryKind(const std::string& path, platform::FileManager& files) {
  auto own = files.linkStatus(path);
  if (!own) return {};
  if (!own->isSymbolicLink()) return {true, own->isDirectory(), false};
  auto target = files.status(path);
  if (!target) return {};
  return {true, target->isDirectory(), true};
}

std::vector<std::string> roots(const FileIndexRule& rule, platform::FileManager& files) {
  if (!rule.hasChildRoot()) return {rule.folder};
  std::vector<std::string> out;
  for (const std::string& child : sortedNames(rule.folder, files)) {
    if (child.starts_with(".") || rule.skips(child)) continue;
    std::string container = join(rule.folder, child);
    if (!entryKind(container, files).isRealDirectory()) continue;
    std::string root = container + "/" + *rule.childRoot;
    if (entryKind(root, files).isRealDirectory()) out.push_back(root);
  }
  return out;
}

std::vector<std::string> scan(const std::vector<FileIndexRule>& rules, platform::FileManager& files,
                              std::string_view home) {
  const std::vector<std::string> mediaLibraries = {std::string(home) + "/Music/Music", std::string(home) + "/Movies/TV"};
  std::unordered_set<std::string> emitted;
  std::vector<std::string> result;
  for (const FileIndexRule& rule : rules) {
    Walk walk{rule, mediaLibraries, emitted, result, files};
    for (const std::string& root : roots(rule, files)) walk.walk(root, rule.subfolderLevels);
  }
  return result;
}

}  // namespace kivo::FileIndexScanner
