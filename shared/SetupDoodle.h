#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/graphics/Path.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MediaTiming.h"

namespace kivo {

// The small hand-drawn pictures of first-run setup and the result card: a few strokes each, kept
// as compact path strings on a 24-unit grid, drawn in list order.
enum class SetupDoodle { star, rocket, smiley, heart, spark, cup, sad };

inline constexpr std::array<SetupDoodle, 7> allSetupDoodles{SetupDoodle::star,  SetupDoodle::rocket, SetupDoodle::smiley,
                                                            SetupDoodle::heart, SetupDoodle::spark,  SetupDoodle::cup,
                                                            SetupDoodle::sad};

namespace SetupDoodles {

// The side of the grid the strings are written on.
inline constexpr double gridSide = 24;

const std::vector<std::string_view>& strokes(SetupDoodle doodle);
double tilt(SetupDoodle doodle);

// Absolute M, L, Q, C and Z only. Malformed input never fails: parsing stops at the first token
// it cannot use and the path built so far is answered.
platform::Path parsePath(std::string_view text);

// One path per stroke, the grid scaled to a square of `side` points and turned by `degrees`
// about the square's centre.
std::vector<platform::Path> paths(SetupDoodle doodle, double side, double degrees);

// Each stroke's share of the drawing animation, by its length: together 0.7, or all 0 when the
// doodle has no length.
std::vector<double> strokeFractions(SetupDoodle doodle);

// The pace of a stroke drawing itself.
inline platform::TimingFunction drawTiming() { return {0.4, 0, 0.2, 1}; }

// A stroke layer drawing itself from nothing between `begin` (media time) and `begin` plus
// `duration`, hidden until it starts, under the key "setupDraw".
void drawStroke(platform::Layer& layer, double begin, double duration);

// The length of a path: lines exactly, curves as 32 chords each.
double length(const platform::Path& path);

}  // namespace SetupDoodles
}  // namespace kivo
