#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

struct ScreenshotsSettings {
  enum class Destination { clipboard, history };
  Destination destination = Destination::clipboard;

  // {"destination": "clipboard" or "history"}.
  platform::PlistDictionary propertyList() const;
  static std::optional<ScreenshotsSettings> initFromPropertyList(const std::optional<platform::PlistValue>& value);

  friend bool operator==(const ScreenshotsSettings&, const ScreenshotsSettings&) = default;
};

std::string_view rawValue(ScreenshotsSettings::Destination destination);

// What the copier learns of a file.
struct ScreenshotFile {
  std::uint64_t inode = 0;
  platform::PlistDate born;
  std::int64_t size = 0;
  bool isRegular = false;
  friend bool operator==(const ScreenshotFile&, const ScreenshotFile&) = default;
};

enum class ScreenshotVerdict { ignore, tooLarge, copy };

// One watch of the screenshot folder: which new files are screenshots to copy.
struct ScreenshotWatch {
  static constexpr std::size_t rememberedInodes = 32;

  std::string folder;  // without trailing "/"
  platform::PlistDate started;
  std::int64_t limit = 0;
  std::vector<std::uint64_t> inodes;  // accepted ones, oldest first

  ScreenshotWatch(std::string folder, platform::PlistDate started, std::int64_t limit);

  using StatusProbe = std::function<std::optional<ScreenshotFile>(const std::string& path)>;
  using AttributeProbe = std::function<std::optional<platform::PlistData>(const ScreenshotFile& file)>;
  ScreenshotVerdict judge(const std::string& path, const StatusProbe& status, const AttributeProbe& attribute);
};

namespace Screenshots {

inline constexpr std::string_view title = "Copy screenshots";
inline constexpr std::string_view sourceApp = "com.apple.screenshot.launcher";
inline constexpr std::string_view captureDomain = "com.apple.screencapture";
inline constexpr std::string_view locationKey = "location";
inline constexpr std::string_view thumbnailKey = "show-thumbnail";
inline constexpr std::string_view captureAttribute = "com.apple.metadata:kMDItemIsScreenCapture";
inline constexpr std::int64_t defaultLimit = 52428800;
inline constexpr double latency = 0.1;
inline constexpr std::string_view enabledKey = "screenshotsEnabled";
inline constexpr std::string_view destinationKey = "screenshotsDestination";

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool enabled, platform::UserDefaults& defaults);
ScreenshotsSettings::Destination destination(const platform::UserDefaults& defaults);
void setDestination(ScreenshotsSettings::Destination destination, platform::UserDefaults& defaults);

// The save folder from the system preference: "~" expanded, trailing "/" removed; the Desktop
// for anything that is not an absolute path.
std::string folderPath(const std::optional<std::string>& location, const std::string& home);

bool showsThumbnail(const platform::UserDefaults& captureDefaults);
void setShowsThumbnail(bool shows, platform::UserDefaults& captureDefaults);

// The attribute holds a property list whose value is the Boolean true.
bool isScreenCapture(const std::optional<platform::PlistData>& value);
// Whether the path's extension names an image type.
bool isImage(std::string_view path);
// Whether a file's name is one the desktop's screenshot tools give their files: "Screenshot…"
// (GNOME, Spectacle, Xfce), "…_scrot", or a name holding the date and time of the capture as the
// tools write it ("Skærmbillede fra 2025-03-14 09-26-53", Flameshot's "2025-03-14_09-26"). The
// tools set no mark on the file, so the name is what tells their screenshots from other
// pictures saved in the same folder.
bool hasScreenshotName(std::string_view path);

}  // namespace Screenshots
}  // namespace kivo
