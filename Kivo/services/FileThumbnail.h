#pragma once

#include <optional>
#include <string>

#include "platform/graphics/Image.h"

namespace kivo::FileThumbnail {

// The picture of an image file, at most `side` points on its longer edge; none for a file
// that is not an image we decode, that is missing or that does not decode.
std::optional<platform::Image> make(const std::string& path, double side);

}  // namespace kivo::FileThumbnail
