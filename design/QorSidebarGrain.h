#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/DynamicColor.h"

namespace qor {

// A flat colour turned into a pattern colour with a fixed grey film grain laid over it by
// soft-light blending. Main thread only: the tuning values and the one-entry cache are plain
// shared state.
namespace QorSidebarGrain {

// Blend alpha and passes of the noise in the light and dark appearances: the defaults of
// `image`, which a program may change at any time (they affect the next call).
inline double lightStrength = 0.7647;
inline int lightPasses = 2;
inline double darkStrength = 96.0 / 255;
inline int darkPasses = 2;
// The settings chrome's grain in the dark appearance when no top grain is set.
inline constexpr double chromeDarkStrength = 48.0 / 255;
inline constexpr int chromeDarkPasses = 1;

inline constexpr int noiseSide = 256;

// The noise: 256 × 256 grey pixels as red, green, blue and an unused 255, rows top first,
// 1024 bytes a row. The same on every run.
std::vector<std::uint8_t> noiseBytes();
std::optional<platform::Image> noiseImage();

// `color` with the noise laid over it `passes` times at `strength`, as a pattern that repeats
// every 256 pixels (256 / scale points). The colour itself when strength or passes is not
// positive, or when anything cannot be made.
platform::Color tinted(const platform::Color& color, int passes, double strength, double scale);

// `tinted` with the appearance's defaults for whatever is not given (each falls back by
// itself) and a scale of at least 1. The last answer is kept and answered again for the same
// colour and settings. A colour without components (a pattern) is answered unchanged.
platform::Color image(const platform::Color& color, bool dark, std::optional<double> strength = std::nullopt,
                      std::optional<int> passes = std::nullopt, double scale = 1);
// The same for a platform colour, resolved in the current drawing appearance.
platform::Color image(const platform::DynamicColor& color, bool dark, std::optional<double> strength = std::nullopt,
                      std::optional<int> passes = std::nullopt, double scale = 1);

}  // namespace QorSidebarGrain
}  // namespace qor
