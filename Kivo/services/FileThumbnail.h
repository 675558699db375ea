#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/foundation/Languages.h"
#include "platform/graphics/Image.h"
#include "platform/system/ThumbnailCache.h"
#include "platform/system/Thumbnailers.h"

namespace kivo::FileThumbnail {

// The largest file our own decoder reads for a picture: a bigger one is not read at all.
inline constexpr std::int64_t largestFile = 32 * 1024 * 1024;

// Where pictures of files come from: the desktop's shared thumbnail cache first, then the
// thumbnailer installed for the file's type (whose picture then goes into the cache for every
// program), then our own decoder for the picture formats it reads.
struct Source {
  platform::ThumbnailCache cache;
  std::vector<platform::Thumbnailer> thumbnailers;
  std::chrono::milliseconds timeout = platform::Thumbnailers::standardTimeout;

  // The user's cache folder and the thumbnailers installed, as the environment names them.
  static Source standard(const platform::Languages::Environment& environment = platform::Languages::processEnvironment());
};

// The picture of a file, at most `side` points on its longer edge with `scale` pixels to a
// point; none for a file that no thumbnailer and no decoder of ours makes a picture of, that is
// missing, and for anything but a regular file (a pipe or device is never waited on, nor handed
// to a thumbnailer). Our own decoder reads only files of at most `largestFile` bytes. A stop
// requested on `stop` ends the work at its next step and gives none; a running thumbnailer is
// killed at once.
std::optional<platform::Image> make(const Source& source, const std::string& path, double side, double scale = 1,
                                    std::stop_token stop = {});
// The same from the standard source, looked up anew for each picture so that a thumbnailer
// installed meanwhile serves.
std::optional<platform::Image> make(const std::string& path, double side, double scale = 1,
                                    std::stop_token stop = {});

}  // namespace kivo::FileThumbnail
