/*
 * Decides which files in the screenshot folder count as new screenshots, and reads and writes the
 * related settings. A ScreenshotWatch is built for one folder and start time, then asked about one
 * path at a time. Its judge method learns about the file through the two probes it is handed and
 * combines isImage, isScreenCapture and hasScreenshotName. The inodes it remembers between calls
 * keep an accepted file from being reported again.
 */
#include "core/models/ScreenshotsSettings.h"

#include <algorithm>
#include <array>
#include <cctype>
// GCC 12 warns of std::function members inside <regex>'s own matcher states as maybe used
// uninitialised where it inlines them (the sanitizer build): a false positive in the library.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

// The size check keeps the root folder: "///" becomes "/", not an empty path.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string_view rawValue(ScreenshotsSettings::Destination destination) {
  return destination == ScreenshotsSettings::Destination::history ? "history" : "clipboard";
}

platform::PlistDictionary ScreenshotsSettings::propertyList() const {
  return {{"destination", std::string(rawValue(destination))}};
}

// Stricter than destination(), which reads an unknown text as clipboard: here it gives none.
std::optional<ScreenshotsSettings> ScreenshotsSettings::initFromPropertyList(
    const std::optional<platform::PlistValue>& value) {
  if (!value || !value->dictionary()) return std::nullopt;
  const platform::PlistValue* member = value->find("destination");
  if (!member || !member->string()) return std::nullopt;
  if (*member->string() == "clipboard") return ScreenshotsSettings{Destination::clipboard};
  if (*member->string() == "history") return ScreenshotsSettings{Destination::history};
  return std::nullopt;
}

ScreenshotWatch::ScreenshotWatch(std::string folder, platform::PlistDate started, std::int64_t limit)
    : folder(withoutTrailingSlashes(std::move(folder))), started(started), limit(limit) {}

// The path tests come before the probes, so unrelated files cost no status call. A file that is
// ignored is not remembered, so a later call can still accept it, for instance once its attribute
// is there.
ScreenshotVerdict ScreenshotWatch::judge(const std::string& path, const StatusProbe& status,
                                         const AttributeProbe& attribute) {
  auto slash = path.rfind('/');
  // "/Shots/a.png" gives "/Shots", while a file right under the root keeps "/" as its parent,
  // matching the form the constructor stores.
  std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  if (parent != folder) return ScreenshotVerdict::ignore;
  if (!Screenshots::isImage(path)) return ScreenshotVerdict::ignore;
  auto file = status(path);
  if (!file || !file->isRegular) return ScreenshotVerdict::ignore;
  if (file->born.secondsSinceReferenceDate < started.secondsSinceReferenceDate) return ScreenshotVerdict::ignore;
  // Compared by inode, not by path, so a renamed file is not copied twice.
  if (std::find(inodes.begin(), inodes.end(), file->inode) != inodes.end()) return ScreenshotVerdict::ignore;
  if (!Screenshots::isScreenCapture(attribute(*file)) && !Screenshots::hasScreenshotName(path)) {
    return ScreenshotVerdict::ignore;
  }
  // The oldest inode makes room for the new one, which bounds the list. A file that is too large
  // is remembered too, so later events do not report it again.
  if (inodes.size() >= rememberedInodes) inodes.erase(inodes.begin());
  inodes.push_back(file->inode);
  return file->size <= limit ? ScreenshotVerdict::copy : ScreenshotVerdict::tooLarge;
}

namespace Screenshots {

bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(false); }
void setEnabled(bool enabled, platform::UserDefaults& defaults) { defaults.set(enabledKey, enabled); }

ScreenshotsSettings::Destination destination(const platform::UserDefaults& defaults) {
  return defaults.string(destinationKey) == "history" ? ScreenshotsSettings::Destination::history
                                                      : ScreenshotsSettings::Destination::clipboard;
}

void setDestination(ScreenshotsSettings::Destination value, platform::UserDefaults& defaults) {
  defaults.set(destinationKey, std::string(rawValue(value)));
}

// With home "/home/u", "~/Shots/" gives "/home/u/Shots". A relative path, or another tilde form
// such as "~other/Shots", falls back to the Desktop folder.
std::string folderPath(const std::optional<std::string>& location, const std::string& home) {
  std::string fallback = home + "/Desktop";
  if (!location || location->empty()) return fallback;
  std::string path = *location;
  if (path == "~") {
    path = home;
  } else if (path.starts_with("~/")) {
    path = home + path.substr(1);
  }
  if (!path.starts_with("/")) return fallback;
  return withoutTrailingSlashes(path);
}

bool showsThumbnail(const platform::UserDefaults& captureDefaults) {
  auto stored = captureDefaults.object(thumbnailKey);
  if (!stored) return true;
  if (const bool* flag = stored->boolean()) return *flag;
  if (const auto* integer = stored->integer()) return *integer != 0;
  if (const auto* real = stored->real()) return *real != 0;
  if (const auto* text = stored->string()) {
    // The platform's Boolean read of a text: "YES"/"true"/a non-zero number read as true.
    std::string lower = platform::TextServices::lowercased(*text);
    // Past the two words, the first character decides: "10" reads as true, "0" and "no" as false.
    return lower == "yes" || lower == "true" || (!lower.empty() && lower[0] >= '1' && lower[0] <= '9');
  }
  return false;
}

void setShowsThumbnail(bool shows, platform::UserDefaults& captureDefaults) {
  if (shows) {
    // An absent key already reads as shown, so the default is restored by removing it.
    captureDefaults.remove(thumbnailKey);
  } else {
    captureDefaults.set(thumbnailKey, false);
  }
}

// The attribute's bytes are themselves a property list. Missing, undecodable or non-Boolean
// content counts as no, even the number 1.
bool isScreenCapture(const std::optional<platform::PlistData>& value) {
  if (!value) return false;
  auto decoded = platform::PropertyList::decode(*value);
  return decoded && decoded->boolean() && *decoded->boolean();
}

bool isImage(std::string_view path) {
  // The image file types the system knows by extension.
  static constexpr std::array<std::string_view, 18> extensions = {
      "png", "jpg", "jpeg", "jpe", "gif", "tif", "tiff", "heic", "heif", "bmp",
      "webp", "ico", "icns", "jp2", "psd", "tga", "avif", "svg"};
  auto name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  auto dot = name.rfind('.');
  // A name such as ".png" is a hidden file without an extension, and "shot." has nothing after its
  // dot; neither is an image.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
  std::string extension = platform::TextServices::lowercased(name.substr(dot + 1));
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

bool hasScreenshotName(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  std::string lower;
  // The cast matters for non-ASCII names: a plain char may be negative, which tolower does not
  // accept.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.starts_with("screenshot") || lower.ends_with("_scrot")) return true;
  // A date and a time: "2025-03-14 09-26-53", "2025-03-14_09-26", "20250314_092653".
  static const std::regex stamp(R"((^|[^0-9])[0-9]{4}-?[0-9]{2}-?[0-9]{2}[ _T-][0-9]{2}[-:.]?[0-9]{2})");
  // Text may stand on either side of the stamp, but the year must follow the start or a non-digit,
  // so "120250314_092653" does not match. The pattern is static, so it is compiled once.
  return std::regex_search(lower, stamp);
}

}  // namespace Screenshots
}  // namespace kivo
