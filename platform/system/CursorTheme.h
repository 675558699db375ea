#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

namespace platform {

// One cursor picture of the user's cursor theme, as X cursor files hold them.
struct CursorPicture {
  Image image;
  Point hotSpot;  // pixels from the picture's top-left corner
};

namespace CursorTheme {

// The folders themes are looked for in, in order: $XDG_DATA_HOME/icons, ~/.icons, each of
// $XDG_DATA_DIRS' icons, /usr/share/pixmaps.
std::vector<std::filesystem::path> searchPath();

// The first of `names` (a cursor's names, newest first) that the theme or a theme it inherits
// from has, at the nominal size nearest `size`; none when no theme along the way has any.
std::optional<CursorPicture> load(std::span<const std::string> names, const std::string& theme, int size,
                                  const std::vector<std::filesystem::path>& folders = searchPath());

// The still picture of an X cursor file nearest the size (an animation's first frame); none for
// bytes that are no cursor file.
std::optional<CursorPicture> decode(std::span<const std::uint8_t> file, int size);

}  // namespace CursorTheme
}  // namespace platform
