#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform::Blur {

// The half-width of the box whose three passes each way approximate a Gaussian of standard
// deviation `sigma` pixels; 0 when the blur is too small to show.
int boxRadius(double sigma);

// Three passes of a running box average of width 2·radius + 1 along each row and then each
// column, in place, over `width` × `height` values stored row after row; what falls outside
// counts as zero. Linear and symmetric, so the blur of a sum is the sum of the blurs and a
// mirrored picture blurs to the mirrored blur.
void boxBlur(std::span<float> values, int width, int height, int radius);
// The same along one line.
void boxBlurLine(std::span<float> values, int radius);

// The alpha bytes of an 8-bit picture (rows `stride` apart) blurred as a Gaussian of `sigma`
// pixels, rounded back to bytes.
void blurAlpha(std::uint8_t* data, int width, int height, int stride, double sigma);

}  // namespace platform::Blur
