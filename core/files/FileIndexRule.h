#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileTypeCollection.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// While the path is longer than one character and ends with "/", drops the last character.
std::string trimmingTrailingSlashes(std::string_view path);

// The last path component's extension (after its last "." that is neither first nor last),
// or the empty text.
std::string pathExtension(std::string_view name);

// One indexed folder: which folder, how deep, which entries, which names to leave out, and
// whether it is a parent of several roots.
struct FileIndexRule {
  static constexpr std::int64_t unlimited = -1;
  static constexpr std::string_view iCloudDriveSubpath = "Library/Mobile Documents/com~apple~CloudDocs";
  static constexpr std::string_view mobileDocumentsSubpath = "Library/Mobile Documents";

  std::string folder;  // absolute, never with a trailing "/"
  std::int64_t subfolderLevels = unlimited;
  FileTypeCollection types = FileTypeCollection::everything;
  std::set<std::string> skip;
  std::optional<std::string> childRoot;

  FileIndexRule() = default;
  FileIndexRule(std::string_view folder, std::int64_t subfolderLevels, FileTypeCollection types,
                std::set<std::string> skip, std::optional<std::string> childRoot = std::nullopt);

  friend bool operator==(const FileIndexRule&, const FileIndexRule&) = default;

  bool hasChildRoot() const { return childRoot && !childRoot->empty(); }

  // The name is one of `skip`, compared without regard to case. Names only, never paths.
  bool skips(std::string_view name) const;
  // Whether an entry of that name goes into the index.
  bool accepts(std::string_view name, bool isDirectory) const;
  // The same for a name already known not to be skipped (the scanner drops those first).
  bool acceptsUnskipped(std::string_view name, bool isDirectory) const;
  // Walks subfolders and is neither the user's Library folder nor one of its ancestors.
  bool isWatchable(std::string_view home) const;
  bool isWatchable() const;

  static const std::set<std::string>& standardSkips();
  static std::vector<FileIndexRule> defaults(std::string_view home);
  // With the desktop's folder names read from `configHome`/user-dirs.dirs.
  static std::vector<FileIndexRule> defaults(std::string_view home, const std::filesystem::path& configHome);
  static std::vector<FileIndexRule> defaults();
  static std::string iCloudDrivePath(std::string_view home);
  static std::string iCloudAppFolders(std::string_view home);
  static FileIndexRule forFolder(std::string_view path, std::string_view home);
  static FileIndexRule forFolder(std::string_view path);

  // The property-list form kept in user defaults, the index stamp and the settings bridge.
  platform::PlistDictionary dictionary() const;
  static platform::PlistArray dictionaries(const std::vector<FileIndexRule>& rules);
  static std::optional<FileIndexRule> fromDictionary(const platform::PlistDictionary& dictionary);
};

// The user's home folder as the rules use it: without trailing "/".
std::string ruleHome();

// The ordered rule list; the first rule that reaches a path wins it.
struct FileSearchRules {
  std::vector<FileIndexRule> rules;

  friend bool operator==(const FileSearchRules&, const FileSearchRules&) = default;

  // Any property-list value: an array of dictionaries, the invalid ones dropped; anything
  // else is the empty list.
  static std::vector<FileIndexRule> fromPropertyList(const platform::PlistValue& value);
};

}  // namespace kivo
