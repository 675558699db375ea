#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/graphics/Image.h"

namespace kivo {

// What the intro orb and the tour aura share: their five colour tones, the grain tile and the
// per-pixel blend. There is no GPU shading on this system's display, so the fragment functions
// run on the CPU over a pixel buffer (see IntroOrb and IntroAuraView), spread over the cores, at
// a fraction of the drawable's pixels, since both glows are soft.
namespace IntroShading {

using Tone = std::array<float, 4>;  // sRGB r, g, b, 1

// The five intro tones: base, then the four blobs.
const std::array<Tone, 5>& tones();
// The 256 × 256 grain tile, one grey byte per texel, made once.
const std::vector<std::uint8_t>& grainTile();

inline constexpr float grainStrength = 94.0f / 255.0f;

float smoothstep(float x);
float smoothstep(float edge0, float edge1, float x);
// The W3C soft-light blend of one channel: backdrop b, source s.
float softLight(float b, float s);

// The blobs' colour over the base: four Gaussian blobs at the given centres and sigma.
struct Blobs {
  float c[4][2];
  float sigma;
};
std::array<float, 3> blobColor(float px, float py, const Blobs& blobs);
// The colour with the grain texel of pixel (x, y) soft-lit over it.
std::array<float, 3> withGrain(std::array<float, 3> color, int x, int y, float strength);

// A premultiplied BGRA buffer of width × height pixels; `shade` answers each pixel's straight
// colour and alpha. None when the size is empty.
template <typename Shade>
std::optional<platform::Image> render(int width, int height, double scale, Shade&& shade);

std::optional<platform::Image> imageFromPixels(int width, int height, const std::vector<std::uint8_t>& bgra,
                                               double scale);

template <typename Shade>
std::optional<platform::Image> render(int width, int height, double scale, Shade&& shade) {
  if (width <= 0 || height <= 0) return std::nullopt;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Bands of rows on the machine's cores: each pixel depends on nothing but its position, and each
  // band writes only its own rows.
  constexpr int band = 16;
  // The shared tables are made here, on the calling thread, before the bands read them.
  (void)tones();
  (void)grainTile();
  std::size_t bands = static_cast<std::size_t>((height + band - 1) / band);
  platform::Dispatch::concurrentPerform(bands, [&](std::size_t b) {
  int first = static_cast<int>(b) * band, last = std::min(height, first + band);
  for (int y = first; y < last; ++y) {
    for (int x = 0; x < width; ++x) {
      std::array<float, 4> c = shade(x, y);  // r, g, b, alpha (straight)
      float a = c[3] < 0 ? 0 : (c[3] > 1 ? 1 : c[3]);
      auto byte = [a](float v) {
        float p = (v < 0 ? 0 : (v > 1 ? 1 : v)) * a;
        return static_cast<std::uint8_t>(p * 255.0f + 0.5f);
      };
      std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
      bgra[i] = byte(c[2]);
      bgra[i + 1] = byte(c[1]);
      bgra[i + 2] = byte(c[0]);
      bgra[i + 3] = static_cast<std::uint8_t>(a * 255.0f + 0.5f);
    }
  }
  });
  return imageFromPixels(width, height, bgra, scale);
}

}  // namespace IntroShading
}  // namespace kivo
