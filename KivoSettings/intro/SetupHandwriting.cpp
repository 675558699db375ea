/*
 * Turns text into pen strokes that look handwritten, from a table of letter outlines. Each
 * character is looked up, slanted, resized, turned and nudged by amounts chosen from its index,
 * then set at a running pen position. Nothing is random, so the same text gives the same strokes
 * every time. penPositions() and paths() step the pen by the same rule and return one entry per
 * character, so their results can be matched by index.
 */
#include "KivoSettings/intro/SetupHandwriting.h"

#include <array>
#include <cmath>
#include <numbers>

#include "platform/foundation/TextServices.h"
#include "shared/SetupDoodle.h"

namespace kivo::SetupHandwriting {

namespace {

// Vertical nudges in glyph units, tilts in degrees and size factors. Each table wraps at its own
// length: characters 2 and 20 share a nudge of 0.2 and a tilt of -1.5, but their sizes are 1.0 and
// 1.02. All three coincide again only after 90 characters.
constexpr std::array<double, 18> jitter{0.5, -0.4, 0.2, -0.6, 0.3, 0, -0.5, 0.6, -0.2,
                                        0.4, -0.3, 0.1, -0.5, 0.3, 0.6, -0.1, -0.4, 0.2};
constexpr std::array<double, 18> tilt{-3, 2, -1.5, 3.5, -0.5, 1.5, -3.5, 1, 2.5, -2, 1.5, -1, 3, -2.5, 0.5, -1.5, 2, -3};
constexpr std::array<double, 15> sizes{1.04, 0.97, 1.0, 1.06, 0.96, 1.02, 0.98, 1.05,
                                       0.95, 1.01, 1.03, 0.97, 1.0, 0.96, 1.04};
constexpr double slant = 0.10510423526567646;  // tan 6°
// Added to each advance before `shrink` is applied, so the gap comes out as 1.14.
constexpr double spacing = 1.2;
constexpr double shrink = 0.95;

std::u32string characters(std::string_view text) { return platform::TextServices::scalars(text); }

double advanceOf(char32_t c) {
  auto it = glyphs().find(c);
  return it == glyphs().end() ? 0 : it->second.advance;
}

}  // namespace

// Each entry holds a character's strokes and its advance, in units where y grows downward and
// letters stand near y = 20; g, j and p reach to about 26. There are no capitals and no q, v, w,
// x, y or z. Add an entry before using a new character, or paths() draws nothing for it.
const std::map<char32_t, Glyph>& glyphs() {
  static const std::map<char32_t, Glyph> table{
      {U'a', {{"M7.5 12.4 C6.6 10.2 3.6 9.6 1.9 11.6 C0.4 13.4 0.6 17.6 2.8 19.4 C4.6 20.8 7 19.4 7.5 16.6",
               "M7.7 10.4 C7.5 13.6 7.4 16.4 7.8 18.6 Q8.2 20.2 9.4 19.6"},
              10.2}},
      {U'b', {{"M1.6 3.8 C1.4 9 1.4 14.8 1.6 20",
               "M1.6 13.2 C2.6 10.8 5 9.8 6.8 10.8 C8.6 11.8 8.8 15.6 7.6 18 C6.4 20.4 3.4 20.6 1.7 18.6"},
              10.0}},
      {U'c', {{"M7.4 12 C6.2 9.8 3 9.8 1.6 12 C0.2 14.2 0.6 18 2.8 19.6 C4.6 20.8 6.8 20 7.8 18.4"}, 9.2}},
      {U'd', {{"M7.6 12.8 C6.6 10.4 3.6 9.8 1.9 11.8 C0.4 13.6 0.6 17.8 2.8 19.4 C4.6 20.8 7 19.4 7.6 16.8",
               "M8 3.8 C7.8 9 7.6 14.6 7.9 18.4 Q8.2 20.2 9.6 19.8"},
              10.6}},
      {U'e', {{"M1.2 15.2 L7.6 14.6 C7.8 11.6 5.8 9.8 3.8 10.2 C1.6 10.6 0.6 13.4 0.9 15.8 C1.2 18.6 3.4 20.4 5.6 20 "
               "C6.6 19.8 7.4 19.2 8 18.4"},
              9.4}},
      {U'f', {{"M6.8 5.4 C6 3.6 3.8 3.4 3 4.8 C2.4 6 2.4 9 2.4 12.4 C2.4 15.2 2.4 17.6 2.6 20", "M0.2 10.9 L6.2 10.2"},
              7.2}},
      {U'g', {{"M7.4 12.4 C6.4 10.2 3.4 9.8 1.8 11.8 C0.4 13.6 0.8 17.4 3 18.6 C4.8 19.6 6.8 18.4 7.4 16.2",
               "M7.6 10.2 C7.6 14 7.8 19 7.4 22.4 C7 25.2 4.2 26 1.6 24.4"},
              10.0}},
      {U'h', {{"M1.6 3.8 C1.4 9 1.4 14.8 1.6 20",
               "M1.6 14.6 C2.4 11.6 4.4 10.2 6 10.4 C7.8 10.6 8.2 12.4 8.2 14.6 C8.2 16.6 8.2 18.6 8.6 20"},
              10.4}},
      {U'i', {{"M1.8 10.6 C1.6 13.8 1.6 17 1.9 20", "M2 5.8 L2.1 6.4"}, 4.4}},
      {U'j', {{"M3.6 10.6 C3.8 15 3.8 19.6 3.4 22.6 C3 25.2 0.8 26 -0.8 24.6", "M3.8 5.8 L3.9 6.4"}, 6.0}},
      {U'k', {{"M1.6 3.8 C1.4 9 1.4 14.8 1.6 20", "M7.8 10 L1.8 15.6", "M3.8 13.8 L8.4 20.4"}, 9.4}},
      {U'l', {{"M1.8 3.8 C1.6 9 1.5 14.6 1.8 18.4 Q2.1 20.2 3.4 19.8"}, 5.0}},
      {U'm', {{"M1.4 10.6 C1.4 14 1.4 17 1.6 20", "M1.5 13.6 C2 11.4 3.4 10.2 4.8 10.4 C6.2 10.6 6.6 12 6.6 14 L6.6 20",
               "M6.6 13.8 C7.2 11.4 8.6 10.2 10 10.4 C11.4 10.6 11.8 12 11.8 14 C11.8 16.2 11.8 18 12.2 20"},
              14.0}},
      {U'n', {{"M1.4 10.6 C1.4 14 1.4 17 1.6 20",
               "M1.5 13.8 C2.2 11.4 3.8 10.2 5.4 10.4 C7.2 10.6 7.6 12.2 7.6 14.4 C7.6 16.6 7.6 18.4 8 20"},
              10.0}},
      {U'o', {{"M4.4 10.2 C1.8 10.2 0.6 13 0.8 15.6 C1 18.4 2.8 20.2 4.8 20.1 C7.2 20 8.4 17.6 8.2 14.8 C8 12 6.4 10 "
               "4.2 10.3 L3.4 10.8"},
              9.6}},
      {U'p', {{"M1.6 10.4 C1.6 15 1.6 20.4 1.4 25.6",
               "M1.6 13.2 C2.6 10.8 5 9.8 6.8 10.8 C8.6 11.8 8.8 15.6 7.6 18 C6.4 20.4 3.4 20.6 1.7 18.6"},
              10.0}},
      {U'r', {{"M1.4 10.6 C1.4 14 1.4 17 1.6 20", "M1.5 14.2 C2.2 11.6 4 10.2 6.6 10.6"}, 7.4}},
      {U's', {{"M7 11.6 C5.8 10 2.8 9.8 2 11.6 C1.2 13.4 2.8 14.4 4.6 15 C6.6 15.6 7.8 16.8 7 18.6 C6.2 20.4 2.6 20.6 "
               "0.8 18.6"},
              8.6}},
      {U't', {{"M3.6 5.6 C3.4 9.6 3.2 14.4 3.4 17.6 C3.6 19.8 5.2 20.4 6.6 19.4", "M0.2 11 L7 9.9"}, 7.4}},
      {U'u', {{"M1.4 10.4 C1.2 13 1.2 15.8 1.6 17.6 C2.2 20 4.6 20.4 6 19 C7 18 7.4 16.4 7.6 14.6",
               "M7.6 10.4 C7.6 13.6 7.6 16.8 8 20"},
              10.0}},
      {U'1', {{"M0.8 7.8 Q2.8 6.4 4.4 4.4 C4.2 9.6 4.2 15 4.4 20"}, 6.6}},
      {U'2', {{"M0.9 8.2 C1.4 5.2 4.4 3.8 6.2 5.2 C8 6.6 7.4 9.4 5.8 11.6 C4.2 13.8 2.2 16.4 0.8 19.8 C3.2 19.4 5.8 "
               "19.4 8.6 19.8"},
              9.6}},
      {U',', {{"M1.6 18.8 C1.8 20.4 1.4 22 0.2 23"}, 4.4}},
      {U'.', {{"M1.4 19.4 L1.6 19.8"}, 4.0}},
      {U' ', {{}, 4.2}},
  };
  return table;
}

std::vector<double> penPositions(std::string_view text) {
  std::vector<double> out;
  double x = 0;
  for (char32_t c : characters(text)) {
    // Recorded before the lookup, so a character missing from the table still gets an entry. It
    // doesn't move the pen, and the next one starts at the same x. For "ab" the result is 0 and
    // 10.83, from (10.2 + 1.2) * 0.95.
    out.push_back(x);
    auto it = glyphs().find(c);
    if (it == glyphs().end()) continue;
    x += (it->second.advance + spacing) * shrink;
  }
  return out;
}

std::vector<std::vector<platform::Path>> paths(std::string_view text) {
  using platform::AffineTransform;
  std::vector<std::vector<platform::Path>> out;
  double x = 0;
  std::size_t p = 0;
  for (char32_t c : characters(text)) {
    auto it = glyphs().find(c);
    if (it == glyphs().end()) {
      // An empty stroke list keeps the result in step with the text. The index moves on too, so
      // the letters after it take the next nudge, tilt and size.
      out.emplace_back();
      ++p;
      continue;
    }
    const Glyph& g = it->second;
    double a = g.advance;
    double j = jitter[p % jitter.size()];
    double t = tilt[p % tilt.size()] * std::numbers::pi / 180;
    double s = sizes[p % sizes.size()];
    // The order matters: slant, size and tilt must act about the letter's middle, so it is first
    // moved to the origin and afterwards moved back with its nudge. The slant shifts points above
    // the middle to the right: one at y = 3.8 lies 11.2 above it and moves by about 1.18. The last
    // step puts the baseline at zero, as 20 * 0.95 - 19 = 0, so letters rise into negative y.
    AffineTransform m = AffineTransform::translation(-a / 2, -15)
                            .then(AffineTransform{1, 0, -slant, 1, 0, 0})
                            .then(AffineTransform::scaling(s, s))
                            .then(AffineTransform::rotation(t))
                            .then(AffineTransform::translation(a / 2, j + 15))
                            .then(AffineTransform::scaling(shrink, shrink))
                            .then(AffineTransform::translation(x, -19));
    std::vector<platform::Path> strokes;
    for (auto stroke : g.paths) {
      auto path = SetupDoodles::parsePath(stroke);
      // Skipped strokes leave no gap, so a letter may return fewer strokes than its entry lists. A
      // space has none at all but still moves the pen by 5.13.
      if (path.isEmpty()) continue;
      strokes.push_back(path.transformed(m));
    }
    out.push_back(std::move(strokes));
    x += (a + spacing) * shrink;
    ++p;
  }
  return out;
}

// Includes the gap after the last letter: "a" alone measures 10.83, and "am" 10.83 + 14.44 =
// 25.27. Nudges, tilts and sizes are not counted, so ink may reach slightly past this.
double width(std::string_view text) {
  double w = 0;
  for (char32_t c : characters(text)) w += (advanceOf(c) + spacing) * shrink;
  return w;
}

}  // namespace kivo::SetupHandwriting
