/*
 * Reads colour emoji images out of a big-endian byte table. A table is built through make, which
 * checks that each strike's offset array fits in the data, so bitmap can read those offsets
 * unchecked. Image records are checked only when a lookup reaches them. The byte range bitmap
 * returns is turned into a view by bitmapData, valid while the table's data lives.
 */
#include "core/sources/SbixTable.h"

#include <algorithm>

namespace kivo {

namespace {

// A missing glyph sends the search on to the next larger strike; a failed one ends it.
enum class Lookup { found, missing, failed };

}  // namespace

std::uint32_t SbixTable::readUInt16(std::size_t offset) const {
  return static_cast<std::uint32_t>(data[offset]) << 8 | data[offset + 1];
}

std::uint32_t SbixTable::readUInt32(std::size_t offset) const { return readUInt16(offset) << 16 | readUInt16(offset + 2); }

std::string SbixTable::readTag(std::size_t offset) const {
  std::string tag;
  for (std::size_t i = 0; i < 4; ++i) {
    // Only ASCII is kept as it is: any other byte can never spell a known tag.
    tag += data[offset + i] < 0x80 ? static_cast<char>(data[offset + i]) : '?';
  }
  return tag;
}

std::optional<SbixTable> SbixTable::make(std::vector<std::uint8_t> bytes, int glyphCount) {
  if (glyphCount < 1 || bytes.size() < 8) return std::nullopt;
  SbixTable table{std::move(bytes), glyphCount, {}};
  const std::uint64_t size = table.data.size();
  const std::uint64_t count = table.readUInt32(4);
  if (count == 0 || size < 8 + 4 * count) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t strike = table.readUInt32(8 + 4 * i);
    // Four header bytes, then one offset more than there are glyphs: 3 glyphs need 4 + 16 = 20
    // bytes. The 64-bit sum cannot wrap on a huge strike offset.
    if (strike + 4 + 4 * (static_cast<std::uint64_t>(glyphCount) + 1) > size) return std::nullopt;
    table.strikes.push_back({static_cast<int>(table.readUInt16(strike)), static_cast<std::size_t>(strike)});
  }
  std::ranges::stable_sort(table.strikes, {}, &Strike::pixelsPerEm);
  return table;
}

std::optional<SbixTable::Bitmap> SbixTable::bitmap(int glyph, int pixelsPerEm) const {
  if (glyph < 0 || glyph >= glyphCount) return std::nullopt;
  for (const auto& strike : strikes) {
    if (strike.pixelsPerEm < pixelsPerEm) continue;
    int current = glyph;
    bool mirrored = false;
    int redirections = 0;
    Lookup result = Lookup::failed;
    Bitmap found;
    while (true) {
      const std::uint64_t start = strike.offset + static_cast<std::uint64_t>(readUInt32(strike.offset + 4 + 4 * current));
      const std::uint64_t end = strike.offset + static_cast<std::uint64_t>(readUInt32(strike.offset + 8 + 4 * current));
      // Eight bytes are the record's header alone. No image here means missing for the glyph asked
      // for, but failed for one reached by a redirection.
      if (start + 8 >= end) {
        result = redirections == 0 ? Lookup::missing : Lookup::failed;
        break;
      }
      if (end > data.size() || readUInt16(start) != 0 || readUInt16(start + 2) != 0) break;
      std::string type = readTag(start + 4);
      if (type == "png ") {
        found = {static_cast<std::size_t>(start + 8), static_cast<std::size_t>(end), strike.pixelsPerEm, mirrored};
        result = Lookup::found;
        break;
      }
      if (type == "flip") {
        mirrored = !mirrored;
      } else if (type != "dupe") {
        break;
      }
      if (start + 10 > end) break;
      const int target = static_cast<int>(readUInt16(start + 8));
      // Two redirections at most, so records that point at each other cannot loop for ever.
      if (target >= glyphCount || redirections == 2) break;
      ++redirections;
      current = target;
    }
    if (result == Lookup::found) return found;
    if (result == Lookup::failed) return std::nullopt;
  }
  return std::nullopt;
}

std::span<const std::uint8_t> SbixTable::bitmapData(const Bitmap& bitmap) const {
  return std::span<const std::uint8_t>(data).subspan(bitmap.lower, bitmap.upper - bitmap.lower);
}

}  // namespace kivo
