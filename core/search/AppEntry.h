#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/Haystack.h"
#include "core/search/NameKey.h"
#include "core/search/Opening.h"
#include "platform/foundation/Dates.h"

namespace kivo {

// The product name, given as an alias to the launcher's own rows so that typing it finds them.
inline constexpr std::string_view productAlias = "Kivo";

// The one item type the launcher searches, shows and runs. Identity is the path, the opening
// and the modification date: a new localized name leaves an entry the same entry.
struct AppEntry {
  std::string name;
  std::string path;  // the key of the launch history, the habits and the marks
  Opening opens;
  Haystack haystack;              // of `name`
  NameKey nameKey;                // of `name`, made when names first tie
  std::vector<Haystack> aliases;  // of the alias texts, in order
  platform::PlistDate modified = platform::Dates::distantPast;
  std::optional<std::string> iconType;  // a uniform type identifier whose system icon the row shows

  AppEntry() = default;
  // Without an opening the entry opens its path.
  AppEntry(std::string name, std::string path, std::optional<Opening> opens = std::nullopt,
           platform::PlistDate modified = platform::Dates::distantPast,
           const std::vector<std::string>& aliasTexts = {}, std::optional<std::string> iconType = std::nullopt);

  // The entry for an app or file from its location alone: named after the bundle or file.
  static AppEntry forFile(const std::string& path, platform::PlistDate modified);

  // The path, when the opening takes part in the user's memories.
  std::optional<std::string> rankingKey() const;

  std::size_t hash() const;
  friend bool operator==(const AppEntry& a, const AppEntry& b) {
    return a.path == b.path && a.opens == b.opens && a.modified == b.modified;
  }

  // "Safari" for "Safari.app" (exact case); none otherwise.
  static std::optional<std::string> appBundleName(std::string_view fileName);
  static bool isAppBundle(std::string_view path);
  // The path with symbolic links resolved; unchanged where nothing resolves.
  static std::string resolvedPath(const std::string& path);
  static std::string lastPathComponent(std::string_view path);
};

}  // namespace kivo

template <>
struct std::hash<kivo::AppEntry> {
  std::size_t operator()(const kivo::AppEntry& entry) const { return entry.hash(); }
};
