#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/files/FileEnding.h"
#include "core/files/FolderBrowsing.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The stored one-character prefix under `key` when it is acceptable, else the default.
std::string storedPrefix(std::string_view key, std::string_view fallback, const platform::UserDefaults& defaults);
// Writes an acceptable prefix under `key`; false (nothing written) otherwise.
bool storePrefix(std::string_view text, std::string_view key, platform::UserDefaults& defaults);
// The query after a leading prefix character (leading white space skipped), trimmed; none when
// the query does not start with the prefix. The prefix alone gives the empty text.
std::optional<std::string> textAfterPrefix(std::string_view prefix, std::string_view query);

// What the launcher consults about file search on every keystroke.
struct FileSearchSettings {
  bool showsFilesInList = true;
  std::optional<std::string> prefix;  // one character
  bool filtersByExtension = true;

  friend bool operator==(const FileSearchSettings&, const FileSearchSettings&) = default;

  static FileSearchSettings load(const platform::UserDefaults& defaults);
  // File search is on and something uses it: the list, the prefix or the file-ending filter.
  static bool isActive(const platform::UserDefaults& defaults);
  // Exactly one character that is no letter, number or white space.
  static bool isAcceptablePrefix(std::string_view text);
  // The folder-browsing option a prefix would shadow.
  static std::optional<FolderBrowsingOption> conflictingOption(std::string_view text);

  std::optional<std::string> textAfterPrefix(std::string_view query) const;
  std::optional<FileEnding> fileEnding(std::string_view query) const;
};

}  // namespace kivo
