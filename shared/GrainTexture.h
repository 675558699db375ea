#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

namespace kivo {

// The film grain laid over the launcher's and the switcher's panel backgrounds: one fixed
// 256 × 256 tile of Gaussian grey noise, the same on every launch. Its values (64 KB) are made
// once for the process; the image drawn from them is made again each time a tinted tile is
// drawn (only when the appearance, scale or setting changes) rather than kept: what stays is
// the tile drawn from it.
namespace GrainTexture {

inline constexpr int noiseSide = 256;

// The noise values, one grey level per pixel, rows top first (65,536 bytes).
std::vector<std::uint8_t> makeGrainNoise();
// One noise value from two uniform numbers in [0, 1): Box-Muller's cosine branch around mid-grey.
std::uint8_t noiseByte(double u1, double u2);

// The noise as an opaque image, each pixel (n, n, n) at scale 1; none when the pixels cannot be
// made into an image, and then the grain is simply left out.
std::optional<platform::Image> makeGrainNoiseImage();

// Starts making the noise values on a thread of their own, so that the panel's first drawing
// finds them made (or waits for the rest); once made, or asked for, this does nothing.
void prepareNoise();

// An image of width × height points at `scale`, filled with `fill` and covered with tinted
// grain; the appearance name decides dark or light (a name we cannot resolve counts as light).
// None when a context cannot be made; the caller then keeps what it had.
std::optional<platform::Image> makeGrainImage(const platform::Color& fill, std::string_view appearanceName,
                                              platform::ColorSpace colorSpace, double width, double height,
                                              double scale);

// The tile's side in points: 256 pixels at the given scale, a scale below 1 counting as 1.
double tileSide(double scale);

// The layer alpha of one soft-light noise pass for the panel's grain setting (0 to 150 percent in
// steps of 10). Light 140 and 150 fall because the panel draws three light passes there.
double grainAlpha(int percent, bool dark);
// How many passes the panel draws at that setting: none at alpha 0, one in dark, two in light,
// three in light above 130 percent.
int grainPasses(int percent, bool dark);

}  // namespace GrainTexture

}  // namespace kivo
