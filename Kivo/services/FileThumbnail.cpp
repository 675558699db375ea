#include "Kivo/services/FileThumbnail.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/foundation/Log.h"

namespace kivo::FileThumbnail {

std::optional<platform::Image> make(const std::string& path, double side) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = platform::Image::fromBytes(bytes);
  if (!image) {
    static const platform::Logger log("dk.brenvald.kivo", "launcher");
    log.notice("miniaturen kunne ikke laves: " + path);
    return std::nullopt;
  }
  platform::Size size = image->size();
  if (size.width <= 0 || size.height <= 0) return std::nullopt;
  double factor = std::min(1.0, side / std::max(size.width, size.height));
  return image->withSize({size.width * factor, size.height * factor});
}

}  // namespace kivo::FileThumbnail
