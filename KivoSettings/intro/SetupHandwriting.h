#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Path.h"

namespace kivo {

// The setup window's hand-lettering: a small table of glyphs, each a few pen strokes in a
// y-down box (x-height near 10, baseline at 20), and the layout that writes a text with them,
// every character slanted, tilted, sized and lifted a little differently.
namespace SetupHandwriting {

struct Glyph {
  std::vector<std::string_view> paths;
  double advance = 0;
};

// The glyphs by character: "a" to "p", "r" to "u", "1", "2", ",", "." and the space.
const std::map<char32_t, Glyph>& glyphs();

// The pen paths of each character of `text` (UTF-8), one list per character; empty for a
// character without a glyph and for the space.
std::vector<std::vector<platform::Path>> paths(std::string_view text);
// The text's layout width in points; a character without a glyph counts as advance 0.
double width(std::string_view text);
// Where the pen stands before each character.
std::vector<double> penPositions(std::string_view text);

}  // namespace SetupHandwriting
}  // namespace kivo
