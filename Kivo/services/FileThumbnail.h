#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/graphics/Image.h"

namespace kivo::FileThumbnail {

// The largest file read for a picture: a bigger one is not read at all.
inline constexpr std::int64_t largestFile = 32 * 1024 * 1024;

// The picture of an image file, at most `side` points on its longer edge with `scale` pixels to
// a point; none for a file that is not an image we decode, that is missing or that does not
// decode, and for anything but a regular file of at most `largestFile` bytes (a pipe or device
// named like a picture is never waited on). A stop requested on `stop` ends the work at its next
// step (between chunks of the read, before the decode, before the scaling) and gives none.
std::optional<platform::Image> make(const std::string& path, double side, double scale = 1,
                                    std::stop_token stop = {});

}  // namespace kivo::FileThumbnail
