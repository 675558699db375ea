/*
 * Converts one browser's bookmark state to a property-list dictionary and back, and hashes it. The
 * writer and the reader name their keys separately, so a key changed on one side must be changed
 * on the other. The hash covers the same fields as the defaulted equality, which keeps equal
 * values on equal hashes.
 */
#include "core/sources/BookmarkSource.h"

#include "core/search/Hashing.h"

namespace kivo {

platform::PlistDictionary BookmarkSource::dictionary() const {
  platform::PlistDictionary form{{"name", name},
                                 {"bundleIdentifier", bundleIdentifier},
                                 {"isEnabled", isEnabled},
                                 {"isReadable", isReadable},
                                 {"needsFullDiskAccess", needsFullDiskAccess}};
  // Leaving the key out keeps "no count" distinct from a count of 0.
  if (count) form["count"] = *count;
  return form;
}

std::optional<BookmarkSource> BookmarkSource::fromDictionary(const platform::PlistValue& value) {
  if (value.dictionary() == nullptr) return std::nullopt;
  auto text = [&](std::string_view key) -> const std::string* {
    const platform::PlistValue* member = value.find(key);
    return member ? member->string() : nullptr;
  };
  auto flag = [&](std::string_view key) -> const bool* {
    const platform::PlistValue* member = value.find(key);
    return member ? member->boolean() : nullptr;
  };
  const std::string* name = text("name");
  const std::string* identifier = text("bundleIdentifier");
  const bool* enabled = flag("isEnabled");
  const bool* readable = flag("isReadable");
  const bool* fullDiskAccess = flag("needsFullDiskAccess");
  // A missing key and a value of the wrong type both arrive here as null, so either one refuses
  // the whole record.
  if (!name || !identifier || !enabled || !readable || !fullDiskAccess) return std::nullopt;
  BookmarkSource source{*name, *identifier, *enabled, std::nullopt, *readable, *fullDiskAccess};
  if (const platform::PlistValue* count = value.find("count"); count && count->integer()) {
    source.count = *count->integer();
  }
  return source;
}

std::size_t BookmarkSource::hash() const {
  std::size_t seed = std::hash<std::string>{}(name);
  hashAppend(seed, bundleIdentifier);
  hashAppend(seed, isEnabled);
  // Hashing the presence first makes an absent count and a count of 0 feed different input.
  hashAppend(seed, count.has_value());
  if (count) hashAppend(seed, *count);
  hashAppend(seed, isReadable);
  hashAppend(seed, needsFullDiskAccess);
  return seed;
}

}  // namespace kivo
