#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace platform::testing {

// One picture of an X cursor file: a nominal size, its side in pixels, its hot spot and one
// premultiplied ARGB colour for every pixel.
struct XcursorPicture {
  std::uint32_t nominal = 24, side = 24, hotX = 0, hotY = 0, argb = 0xff000000;
};

// The bytes of an X cursor file holding these pictures, as cursor themes ship them.
inline std::vector<std::uint8_t> xcursorFile(const std::vector<XcursorPicture>& pictures) {
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put(0x72756358);  // "Xcur"
  put(16);
  put(0x10000);
  put(static_cast<std::uint32_t>(pictures.size()));
  std::uint32_t position = 16 + 12 * static_cast<std::uint32_t>(pictures.size());
  for (const auto& picture : pictures) {
    put(0xfffd0002);
    put(picture.nominal);
    put(position);
    position += 36 + picture.side * picture.side * 4;
  }
  for (const auto& picture : pictures) {
    for (std::uint32_t v : {36u, 0xfffd0002u, picture.nominal, 1u, picture.side, picture.side, picture.hotX,
                            picture.hotY, 0u}) {
      put(v);
    }
    for (std::uint32_t i = 0; i < picture.side * picture.side; ++i) put(picture.argb);
  }
  return out;
}

inline void writeXcursorFile(const std::filesystem::path& path, const std::vector<XcursorPicture>& pictures) {
  std::filesystem::create_directories(path.parent_path());
  auto bytes = xcursorFile(pictures);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace platform::testing
