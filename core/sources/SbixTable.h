#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kivo {

// The colour emoji font's table of ready-made PNG images, one set per pixel size. Checked once;
// a lookup follows duplicate and mirror records and copies no image bytes.
struct SbixTable {
  struct Strike {
    int pixelsPerEm = 0;
    std::size_t offset = 0;
    friend bool operator==(const Strike&, const Strike&) = default;
  };
  struct Bitmap {
    std::size_t lower = 0;  // byte range of the PNG in `data`, upper excluded
    std::size_t upper = 0;
    int pixelsPerEm = 0;
    bool mirrored = false;
    friend bool operator==(const Bitmap&, const Bitmap&) = default;
  };

  std::vector<std::uint8_t> data;
  int glyphCount = 0;
  std::vector<Strike> strikes;  // ascending by size

  // None for any table that is short, empty or whose strikes run past its end.
  static std::optional<SbixTable> make(std::vector<std::uint8_t> data, int glyphCount);
  // From the smallest strike of at least the wanted size that has the glyph.
  std::optional<Bitmap> bitmap(int glyph, int pixelsPerEm) const;
  std::span<const std::uint8_t> bitmapData(const Bitmap& bitmap) const;

  std::uint32_t readUInt16(std::size_t offset) const;
  std::uint32_t readUInt32(std::size_t offset) const;
  std::string readTag(std::size_t offset) const;
};

}  // namespace kivo
