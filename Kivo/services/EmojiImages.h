#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/sources/SbixTable.h"

namespace kivo {

// Ready bitmaps of emoji from the colour emoji font's own PNG strikes (its "sbix" table), for
// the emoji grid. Where the font has no such table, there is no EmojiImages and the grid draws
// every emoji as text through the font. Debian's Noto Color Emoji keeps its bitmaps in the
// CBDT/CBLC tables instead, so on Linux the grid draws text.
struct EmojiImages {
  static constexpr double pointSize = 24;
  // The colour emoji font of our private font set.
  static std::filesystem::path fontPath();

  std::filesystem::path font;
  SbixTable table;

  // The font's strikes, with the glyph count of its "maxp" table; none for a file that cannot
  // be read, is no font, or has no readable "sbix" table.
  static std::optional<EmojiImages> make(const std::filesystem::path& font = fontPath());
};

}  // namespace kivo
