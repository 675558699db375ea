/*
 * Decides by name and kind which entries of a folder a rule lets through, and moves such rules to
 * and from property lists. A rule enters through a constructor call, the default set or
 * fromDictionary, and each route trims the folder's trailing slashes, because later checks compare
 * folders as plain text. Name checks run the skip list first and then the type collection. The
 * depth in subfolderLevels is stored and copied here, but only isWatchable tests it, and only for
 * zero.
 */
#include "core/files/FileIndexRule.h"

#include <cmath>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "platform/foundation/Folders.h"
#include "platform/foundation/UserFolders.h"

namespace kivo {
namespace {

bool isASCII(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // Plain ASCII on both sides, the usual case, needs no Unicode case folding.
  if (isASCII(a) && isASCII(b)) {
    // Unequal byte lengths settle the matter only for ASCII. Full case folding can match texts of
    // different length, such as "Straße" and "STRASSE", so the Unicode branch has no such
    // shortcut.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
  }
  auto ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
  auto ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
  return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace

// The root survives: "/a//" becomes "/a", while "/" and "///" both end as "/". Empty text stays
// empty.
std::string trimmingTrailingSlashes(std::string_view path) {
  std::string out(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Works on the last component and returns the text after its last dot, without the dot and in its
// original case: "/a/b.tar.gz/" gives "gz".
std::string pathExtension(std::string_view name) {
  std::string_view last = name;
  while (last.size() > 1 && last.back() == '/') last.remove_suffix(1);
  if (std::size_t slash = last.rfind('/'); slash != std::string_view::npos && last.size() > 1) {
    last = last.substr(slash + 1);
  }
  std::size_t dot = last.rfind('.');
  // A leading dot marks a hidden name, not an extension, so ".profile" gives nothing, and neither
  // does "name." with nothing after its dot.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return {};
  return std::string(last.substr(dot + 1));
}

std::string ruleHome() { return trimmingTrailingSlashes(platform::Folders::home().string()); }

FileIndexRule::FileIndexRule(std::string_view folder, std::int64_t subfolderLevels, FileTypeCollection types,
                             std::set<std::string> skip, std::optional<std::string> childRoot)
    : folder(trimmingTrailingSlashes(folder)),
      subfolderLevels(subfolderLevels),
      types(types),
      skip(std::move(skip)),
      childRoot(std::move(childRoot)) {}

// Walks the whole set because its ordering is case-sensitive: a direct lookup of "Build" would
// miss the entry "build".
bool FileIndexRule::skips(std::string_view name) const {
  for (const std::string& s : skip) {
    if (equalIgnoringCase(s, name)) return true;
  }
  return false;
}

bool FileIndexRule::accepts(std::string_view name, bool isDirectory) const {
  return !skips(name) && acceptsUnskipped(name, isDirectory);
}

// Leaves out the skip list, so a caller must have asked skips() itself or use accepts().
bool FileIndexRule::acceptsUnskipped(std::string_view name, bool isDirectory) const {
  if (isDirectory) return FileTypeCollections::matchesFolders(types);
  if (types == FileTypeCollection::folders) return false;
  const auto& wanted = FileTypeCollections::extensions(types);
  // An empty extension set puts no limit on files, so even a name without an extension passes.
  if (wanted.empty()) return true;
  std::string ext = pathExtension(name);
  // "Photo.JPG" is looked up as "jpg". The cast matters because an extension may hold UTF-8 bytes
  // above 0x7F, and a negative value passed to tolower is undefined.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return wanted.contains(ext);
}

// Refuses the home's Library folder and every folder above it. With home "/home/u", the folder
// "/home/u" gives the prefix "/home/u/", which begins "/home/u/Library", so the answer is false.
// The added slash keeps a sibling such as "/home/u/Lib" watchable, and root gets none because "//"
// would match nothing. The home must come without a trailing slash.
bool FileIndexRule::isWatchable(std::string_view home) const {
  if (subfolderLevels == 0) return false;
  std::string library = std::string(home) + "/Library";
  if (folder == library) return false;
  std::string prefix = folder == "/" ? folder : folder + "/";
  return !library.starts_with(prefix);
}

bool FileIndexRule::isWatchable() const { return isWatchable(ruleHome()); }

const std::set<std::string>& FileIndexRule::standardSkips() {
  static const std::set<std::string> names = {"build", "obj", "bin", "node_modules", "DerivedData",
                                              "Pods", "target", "dist", "__pycache__", "venv"};
  return names;
}

std::string FileIndexRule::iCloudDrivePath(std::string_view home) {
  return std::string(home) + "/" + std::string(iCloudDriveSubpath);
}

std::string FileIndexRule::iCloudAppFolders(std::string_view home) {
  return std::string(home) + "/" + std::string(mobileDocumentsSubpath);
}

std::vector<FileIndexRule> FileIndexRule::defaults(std::string_view home) {
  // The person's own desktop names its folders in user-dirs.dirs; a home other than the
  // process's (a fixture's) is read with its own configuration folder.
  return defaults(home, platform::Folders::configHomeFor(std::filesystem::path(home)));
}

std::vector<FileIndexRule> FileIndexRule::defaults(std::string_view home, const std::filesystem::path& configHome) {
  std::string h(home);
  auto folders = platform::Folders::fileFolders(h, configHome);
  // The desktop's own folders for files, and the home's first two levels of folders.
  return {
      FileIndexRule(folders[0].string(), unlimited, FileTypeCollection::everything, standardSkips()),
      FileIndexRule(folders[1].string(), unlimited, FileTypeCollection::everything, standardSkips()),
      FileIndexRule(folders[2].string(), unlimited, FileTypeCollection::everything, standardSkips()),
      FileIndexRule(h, 2, FileTypeCollection::folders, standardSkips()),
  };
}

std::vector<FileIndexRule> FileIndexRule::defaults() { return defaults(ruleHome()); }

FileIndexRule FileIndexRule::forFolder(std::string_view path, std::string_view home) {
  std::string trimmed = trimmingTrailingSlashes(path);
  // The first match wins: if one of the three file folders is the home itself, its unlimited rule
  // is returned before the two-level one.
  for (FileIndexRule& rule : defaults(home)) {
    if (rule.folder == trimmed) return rule;
  }
  return FileIndexRule(trimmed, unlimited, FileTypeCollection::everything, standardSkips());
}

FileIndexRule FileIndexRule::forFolder(std::string_view path) { return forFolder(path, ruleHome()); }

platform::PlistDictionary FileIndexRule::dictionary() const {
  platform::PlistArray names;
  for (const std::string& s : skip) names.emplace_back(s);  // std::set keeps them sorted
  platform::PlistDictionary d;
  d["folder"] = folder;
  d["subfolderLevels"] = subfolderLevels;
  d["types"] = std::string(FileTypeCollections::rawValue(types));
  d["skip"] = std::move(names);
  if (hasChildRoot()) d["childRoot"] = *childRoot;
  return d;
}

platform::PlistArray FileIndexRule::dictionaries(const std::vector<FileIndexRule>& rules) {
  platform::PlistArray out;
  out.reserve(rules.size());
  for (const FileIndexRule& r : rules) out.emplace_back(r.dictionary());
  return out;
}

// Only a missing, non-text or empty folder rejects the dictionary. Other absent or mistyped keys
// leave the default-constructed rule's values in place.
std::optional<FileIndexRule> FileIndexRule::fromDictionary(const platform::PlistDictionary& d) {
  auto folder = d.find("folder");
  if (folder == d.end() || !folder->second.string() || folder->second.string()->empty()) return std::nullopt;
  FileIndexRule rule;
  rule.folder = trimmingTrailingSlashes(*folder->second.string());
  // A real is cut toward zero, so 2.7 becomes 2. The bounds lie just inside the 64-bit range,
  // since converting a larger value would be undefined.
  if (auto it = d.find("subfolderLevels"); it != d.end()) {
    if (const auto* i = it->second.integer()) rule.subfolderLevels = *i;
    // A real read from outside counts only inside the integer range; anything else is absent.
    else if (const auto* r = it->second.real(); r && std::isfinite(*r) && *r > -9.2e18 && *r < 9.2e18)
      rule.subfolderLevels = static_cast<std::int64_t>(*r);
  }
  if (auto it = d.find("types"); it != d.end() && it->second.string()) {
    rule.types = FileTypeCollections::fromRawValue(*it->second.string()).value_or(FileTypeCollection::everything);
  }
  if (auto it = d.find("skip"); it != d.end() && it->second.array()) {
    std::set<std::string> names;
    // One entry that is not text discards the whole list and keeps the default, whereas an empty
    // array is valid and clears the skips.
    bool allText = true;
    for (const platform::PlistValue& v : *it->second.array()) {
      if (!v.string()) {
        allText = false;
        break;
      }
      names.insert(*v.string());
    }
    if (allText) rule.skip = std::move(names);
  }
  if (auto it = d.find("childRoot"); it != d.end() && it->second.string() && !it->second.string()->empty()) {
    rule.childRoot = *it->second.string();
  }
  return rule;
}

// The first pass makes the list all or nothing: a single non-dictionary yields no rules. The
// second is lenient, so of three dictionaries with one lacking a folder, two rules remain in
// order.
std::vector<FileIndexRule> FileSearchRules::fromPropertyList(const platform::PlistValue& value) {
  std::vector<FileIndexRule> rules;
  const platform::PlistArray* array = value.array();
  if (!array) return rules;
  for (const platform::PlistValue& v : *array) {
    if (!v.dictionary()) return {};  // not an array of dictionaries
  }
  for (const platform::PlistValue& v : *array) {
    if (auto rule = FileIndexRule::fromDictionary(*v.dictionary())) rules.push_back(std::move(*rule));
  }
  return rules;
}

}  // namespace kivo
