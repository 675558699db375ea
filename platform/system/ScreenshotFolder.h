#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Languages.h"

namespace platform {

// Where the desktop's screenshot tools save, read from their own settings: KDE's Spectacle
// ("spectaclerc"), Xfce's screenshooter ("xfce4/xfce4-screenshooter"), Flameshot
// ("flameshot/flameshot.ini") and gnome-screenshot (its GSettings "auto-save-directory"). Where
// none names a folder, the tools save to the Screenshots folder inside the user's pictures folder
// (XDG_PICTURES_DIR of "user-dirs.dirs", else ~/Pictures), as GNOME's own and Spectacle do.
namespace ScreenshotFolder {

struct Sources {
  Languages::Environment environment = Languages::processEnvironment();
  // gnome-screenshot's folder setting; none: read through GSettings when its schema is installed.
  std::function<std::optional<std::string>()> gnomeScreenshot;
};

// The folder a tool's settings name (a path, or a file URL), "~" and "$HOME" expanded; none when
// no tool names one.
std::optional<std::filesystem::path> configured(const Sources& sources = {});
// The pictures folder's Screenshots.
std::filesystem::path fallback(const Sources& sources = {});
// The first of the two.
std::filesystem::path folder(const Sources& sources = {});

}  // namespace ScreenshotFolder
}  // namespace platform
