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

struct Listed {
  std::string name;
  platform::FileType type;  // the listing's own word: a link is a link
};

// Entries sorted by name as Unicode text after canonical normalisation, scalar by scalar: the
// byte order of the normalised UTF-8, which puts capitals before small letters.
std::vector<Listed> sortedEntries(const std::string& folder, platform::FileManager& files) {
  auto listing = files.list(folder);
  if (!listing) return {};
  struct Keyed {
    std::string key;
    Listed entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(listing->size());
  for (platform::DirectoryEntry& e : *listing) {
    std::string key = isASCII(e.name) ? std::string() : platform::TextServices::nfc(e.name);
    keyed.push_back({std::move(key), Listed{std::move(e.name), e.type}});
  }
  // An ASCII name is its own key; only the others carry a normalised copy.
  auto keyOf = [](const Keyed& k) -> const std::string& { return k.key.empty() ? k.entry.name : k.key; };
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    const std::string& x = keyOf(a);
    const std::string& y = keyOf(b);
    return x != y ? x < y : a.entry.name < b.entry.name;
  });
  std::vector<Listed> entries;
  entries.reserve(keyed.size());
  for (Keyed& k : keyed) entries.push_back(std::move(k.entry));
  return entries;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

// What an entry is, from the listing's type where it says enough: only a link (for its target)
// and an entry of unknown type cost a status call.
EntryKind kindOf(const Listed& entry, const std::string& path, platform::FileManager& files) {
  switch (entry.type) {
    case platform::FileType::regular:
      return {true, false, false};
    case platform::FileType::directory:
      return {true, true, false};
    default:
      return entryKind(path, files);
  }
}

// Whether `path` lies inside `folder` (or is it).
bool within(std::string_view path, std::string_view folder) {
  if (folder == "/") return path.starts_with('/');
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

struct Walk {
  const FileIndexRule& rule;
  const std::vector<std::string>& mediaLibraries;
  // Paths an earlier root already gave inside this root, sorted; empty when no earlier root
  // nests with this one, which is the usual case, so nothing else is kept to drop repeats.
  const std::vector<std::string>& earlier;
  std::vector<std::string>& result;
  platform::FileManager& files;

  void walk(const std::string& folder, std::int64_t levels) {
    std::vector<Listed> entries = sortedEntries(folder, files);
    if (entries.empty()) return;
    const bool entersFurther = levels == FileIndexRule::unlimited || levels >= 1;
    const std::int64_t below = levels == FileIndexRule::unlimited ? FileIndexRule::unlimited : levels - 1;
    for (const Listed& entry : entries) {
      const std::string& name = entry.name;
      if (name.starts_with(".")) continue;
      if (rule.skips(name)) continue;
      std::string path = join(folder, name);
      EntryKind kind = kindOf(entry, path, files);
      if (!kind.readable) continue;
      const bool enters = kind.isRealDirectory() && entersFurther && !isPackage(path) &&
                          std::find(mediaLibraries.begin(), mediaLibraries.end(), path) == mediaLibraries.end();
      const bool accepted =
          rule.accepts(name, kind.isDirectory) && !std::binary_search(earlier.begin(), earlier.end(), path);
      if (!enters) {
        if (accepted) result.push_back(std::move(path));
        continue;
      }
      if (accepted) result.push_back(path);
      walk(path, below);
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
  for (const Listed& entry : sortedEntries(rule.folder, files)) {
    const std::string& child = entry.name;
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
  std::vector<std::string> result;
  // A walk never gives a path twice, as links to folders are not entered; a repeat can only come
  // from two roots inside one another, so each root's range of the result is remembered.
  struct Walked {
    std::string root;
    std::size_t begin, end;
  };
  std::vector<Walked> walked;
  for (const FileIndexRule& rule : rules) {
    for (const std::string& root : roots(rule, files)) {
      std::vector<std::string> earlier;
      for (const Walked& w : walked) {
        if (!within(root, w.root) && !within(w.root, root)) continue;
        for (std::size_t i = w.begin; i < w.end; ++i) {
          if (within(result[i], root)) earlier.push_back(result[i]);
        }
      }
      std::sort(earlier.begin(), earlier.end());
      Walk walk{rule, mediaLibraries, earlier, result, files};
      const std::size_t begin = result.size();
      walk.walk(root, rule.subfolderLevels);
      walked.push_back({root, begin, result.size()});
    }
  }
  return result;
}

}  // namespace kivo::FileIndexScanner
