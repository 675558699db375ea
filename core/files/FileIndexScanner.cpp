#include "core/files/FileIndexScanner.h"

#include <algorithm>
#include <deque>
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

// Whether `path` lies inside `folder` (or is it).
bool within(std::string_view path, std::string_view folder) {
  if (folder == "/") return path.starts_with('/');
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

PackageFlag currentPackageFlag() {
  std::lock_guard lock(packageFlagMutex);
  return packageFlagSlot();
}

// The rule's skip test with a cheap first look: when every skipped name is ASCII, a plain ASCII
// name can only match one of the same length, so most names need no comparison at all.
class SkipTest final {
 public:
  explicit SkipTest(const FileIndexRule& rule) : rule_(rule) {
    for (const std::string& s : rule.skip) {
      if (!isASCII(s)) asciiOnly_ = false;
      if (s.size() < 64) lengths_ |= std::uint64_t{1} << s.size();
      else asciiOnly_ = false;
    }
  }
  bool skips(std::string_view name) const {
    if (asciiOnly_ && name.size() < 64 && !(lengths_ >> name.size() & 1) && isASCII(name)) return false;
    return rule_.skips(name);
  }

 private:
  const FileIndexRule& rule_;
  std::uint64_t lengths_ = 0;
  bool asciiOnly_ = true;
};

// One folder's listing, kept per depth of the walk so that its storage is reused from folder to
// folder: the entries, the normalised names of those that are not ASCII, and the sorted order.
struct Level {
  platform::FolderEntries listing;
  std::string keys;
  struct Sorted {
    std::string_view key;
    std::string_view name;
    platform::FileType type;
  };
  std::vector<Sorted> order;
};

struct Walk {
  // Folders this deep and deeper are listed by whole path and closed at once, so that a tree of
  // any depth holds no more than this many folders open.
  static constexpr std::size_t heldFolders = 96;

  const FileIndexRule& rule;
  const std::vector<std::string>& mediaLibraries;
  // Paths an earlier root already gave inside this root, sorted; empty when no earlier root
  // nests with this one, which is the usual case, so nothing else is kept to drop repeats.
  const std::vector<std::string>& earlier;
  ScannedPaths& result;
  platform::FileManager& files;
  const PackageFlag& packageFlag;
  SkipTest skipTest{rule};
  std::deque<Level> levels{};  // a deque: a deeper level added never moves the ones in use
  struct Pending {
    std::size_t keyAt;  // in a level's keys, or npos for an ASCII name, which is its own key
    std::size_t keyLength;
  };
  std::vector<Pending> pending{};
  std::string path{};        // the whole path of the folder being read, then of its entry

  void walkRoot(const std::string& root, std::int64_t levelsBelow) {
    auto folder = files.openFolder(platform::FileManager::wholePath, root.c_str(), root, true);
    if (!folder) return;
    path = root;
    walk(*folder, result.addRoot(root), levelsBelow, 0);
  }

  // Sorted by name as Unicode text after canonical normalisation, scalar by scalar: the byte
  // order of the normalised UTF-8, which puts capitals before small letters. Hidden and skipped
  // names are dropped first; they are neither listed nor entered.
  void sortLevel(Level& level) {
    level.keys.clear();
    level.order.clear();
    pending.clear();
    for (const platform::FolderEntries::Entry& e : level.listing.entries) {
      std::string_view name = level.listing.name(e);
      if (name.starts_with('.') || skipTest.skips(name)) continue;
      if (isASCII(name)) {
        pending.push_back({std::string::npos, 0});
      } else {
        std::string key = platform::TextServices::nfc(name);
        pending.push_back({level.keys.size(), key.size()});
        level.keys.append(key);
      }
      level.order.push_back({{}, name, e.type});
    }
    for (std::size_t i = 0; i < level.order.size(); ++i) {
      Level::Sorted& entry = level.order[i];
      entry.key = pending[i].keyAt == std::string::npos ? entry.name
                                                         : std::string_view(level.keys).substr(pending[i].keyAt,
                                                                                               pending[i].keyLength);
    }
    std::sort(level.order.begin(), level.order.end(), [](const Level::Sorted& a, const Level::Sorted& b) {
      return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
  }

  // What an entry is, from the listing's type where it says enough: only a link (for its target)
  // and an entry of another or unknown type cost a status call, made within the open folder.
  EntryKind kindAt(int folder, const char* name, const Level::Sorted& entry) {
    switch (entry.type) {
      case platform::FileType::regular:
        return {true, false, false};
      case platform::FileType::directory:
        return {true, true, false};
      case platform::FileType::symbolicLink: {
        auto target = files.statusAt(folder, name, path, true);
        if (!target) return {};
        return {true, target->isDirectory(), true};
      }
      case platform::FileType::other:
        break;
    }
    auto own = files.statusAt(folder, name, path, false);
    if (!own) return {};
    if (!own->isSymbolicLink()) return {true, own->isDirectory(), false};
    auto target = files.statusAt(folder, name, path, true);
    if (!target) return {};
    return {true, target->isDirectory(), true};
  }

  // The package test of the walk, allocation-free for the usual names.
  bool isPackageFolder(std::string_view name) const {
    if (isPackageName(name)) return true;
    if (!packageFlag) return false;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    return packageFlag(path);
  }

  bool isMediaLibrary() const {
    return std::find(mediaLibraries.begin(), mediaLibraries.end(), path) != mediaLibraries.end();
  }

  // Reads the open folder `folder` (whose path is `path`) and walks it; closes it.
  void walk(int folder, ScannedPaths::Folder node, std::int64_t levelsBelow, std::size_t depth) {
    if (levels.size() <= depth) levels.emplace_back();
    Level& level = levels[depth];
    level.listing.clear();
    const bool read = files.readFolder(folder, path, level.listing).has_value();
    // Deep down, the folder is let go before its entries are looked at: they are then reached
    // by their whole paths.
    const bool held = depth < heldFolders;
    if (!read || !held) {
      files.close(folder);
      if (!read) return;
      folder = platform::FileManager::wholePath;
    }
    sortLevel(level);
    const bool entersFurther = levelsBelow == FileIndexRule::unlimited || levelsBelow >= 1;
    const std::int64_t below = levelsBelow == FileIndexRule::unlimited ? FileIndexRule::unlimited : levelsBelow - 1;
    const std::size_t folderLength = path.size();
    for (const Level::Sorted& entry : level.order) {
      if (path != "/") path.push_back('/');
      path.append(entry.name);
      // The names are NUL-ended in the listing, so they go to the system as they are.
      const char* name = held ? entry.name.data() : path.c_str();
      EntryKind kind = kindAt(folder, name, entry);
      if (kind.readable) {
        if (rule.acceptsUnskipped(entry.name, kind.isDirectory) &&
            (earlier.empty() || !std::binary_search(earlier.begin(), earlier.end(), path))) {
          result.append(node, entry.name);
        }
        if (kind.isRealDirectory() && entersFurther && !isPackageFolder(entry.name) && !isMediaLibrary()) {
          // Opened without following a link: one that replaced the folder since it was listed
          // is not walked through.
          if (auto child = files.openFolder(folder, name, path, false)) {
            walk(*child, result.addFolder(node, entry.name), below, depth + 1);
          }
        }
      }
      path.resize(folderLength);
    }
    if (held) files.close(folder);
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

ScannedPaths scan(const std::vector<FileIndexRule>& rules, platform::FileManager& files, std::string_view home) {
  const std::vector<std::string> mediaLibraries = {std::string(home) + "/Music/Music", std::string(home) + "/Movies/TV"};
  const PackageFlag packageFlag = currentPackageFlag();
  ScannedPaths result;
  // A walk never gives a path twice, as links to folders are not entered; a repeat can only come
  // from two roots inside one another, so each root's range of the result is remembered.
  struct Walked {
    std::string root;
    ScannedPaths::Mark begin, end;
  };
  std::vector<Walked> walked;
  for (const FileIndexRule& rule : rules) {
    for (const std::string& root : roots(rule, files)) {
      std::vector<std::string> earlier;
      for (const Walked& w : walked) {
        if (!within(root, w.root) && !within(w.root, root)) continue;
        for (auto it = result.from(w.begin), end = result.from(w.end); it != end; ++it) {
          if (within(*it, root)) earlier.emplace_back(*it);
        }
      }
      std::sort(earlier.begin(), earlier.end());
      Walk walk{rule, mediaLibraries, earlier, result, files, packageFlag};
      const ScannedPaths::Mark begin = result.mark();
      walk.walkRoot(root, rule.subfolderLevels);
      walked.push_back({root, begin, result.mark()});
    }
  }
  return result;
}

}  // namespace kivo::FileIndexScanner
