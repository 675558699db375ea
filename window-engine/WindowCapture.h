#pragma once

#include <optional>

#include "platform/graphics/Image.h"
#include "platform/system/WindowServer.h"

namespace vrel::WindowCapture {

// One window's image; none when the capture call is missing, the window has gone or the server
// gives no image. Captures run one at a time in the process.
std::optional<platform::Image> capture(platform::WindowID window);
bool isAvailable();

}  // namespace vrel::WindowCapture
