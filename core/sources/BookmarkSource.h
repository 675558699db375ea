#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace kivo {

// One installed browser as the bookmarks settings page shows it.
struct BookmarkSource {
  std::string name;
  std::string bundleIdentifier;
  bool isEnabled = true;
  std::optional<std::int64_t> count;  // none when switched off or a file was refused
  bool isReadable = true;
  bool needsFullDiskAccess = false;

  // {"name", "bundleIdentifier", "isEnabled", "isReadable", "needsFullDiskAccess", "count" when present}.
  platform::PlistDictionary dictionary() const;
  // None unless the five required keys are there with their types; a mistyped count is absent.
  static std::optional<BookmarkSource> fromDictionary(const platform::PlistValue& value);

  std::size_t hash() const;
  friend bool operator==(const BookmarkSource&, const BookmarkSource&) = default;
};

}  // namespace kivo
