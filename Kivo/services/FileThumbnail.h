#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"

namespace kivo::FileThumbnail {

// The largest file read for a picture: a bigger one is not read at all.
inline constexpr std::int64_t largestFile = 32 * 1024 * 1024;

// The picture of an image file, at most `side` points on its longer edge; none for a file
// that is not an image we decode, that is missing or that does not decode, and for anything
// but a regular file of at most `largestFile` bytes (a pipe or device named like a picture is
// never waited on).
std::optional<platform::Image> make(const std::string& path, double side);

}  // namespace kivo::FileThumbnail
