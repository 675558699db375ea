/*
 * Supplies the colour arithmetic for the glows, one pixel at a time. `blobColor` mixes the tones
 * by distance from the blob centres, and `withGrain` lays a repeating noise texel over a colour
 * through `softLight`. The tone table and grain tile are built on first use and only read
 * afterwards, so pixels can be shaded in parallel.
 */
#include "KivoSettings/intro/IntroShading.h"

#include <cmath>

#include "shared/GrainTexture.h"

namespace kivo::IntroShading {

namespace {
// Hue, saturation and brightness to sRGB, as the platform's colour picker converts them.
Tone fromHSB(double h, double s, double v) {
  double r = v, g = v, b = v;
  if (s > 0) {
    // The hue picks one of six sectors and `f` is the place within it. Hue 0.6611111 gives 3.967,
    // so sector 3: with saturation 0.55 and brightness 0.86 the result is about (0.387, 0.403,
    // 0.86).
    double hh = std::fmod(h, 1.0) * 6;
    int i = static_cast<int>(std::floor(hh));
    double f = hh - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i % 6) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1};
}
}  // namespace

const std::array<Tone, 5>& tones() {
  static const std::array<Tone, 5> all{
      Tone{0.22745098f, 0.37287582f, 0.57647059f, 1},
      Tone{0.3375f, 0.509375f, 0.75f, 1},
      fromHSB(0.6611111, 0.55, 0.86),
      fromHSB(0.8333333, 0.22, 0.64),
      Tone{0.8448f, 0.8928f, 0.96f, 1},
  };
  return all;
}

const std::vector<std::uint8_t>& grainTile() {
  static const std::vector<std::uint8_t> tile = GrainTexture::makeGrainNoise();
  return tile;
}

float smoothstep(float x) {
  x = x < 0 ? 0 : (x > 1 ? 1 : x);
  return x * x * (3 - 2 * x);
}

float smoothstep(float e0, float e1, float x) {
  // Equal edges would divide by zero, so they make a hard step instead. Reversed edges give a
  // falling curve: edges 1 and 0 at x = 0.25 yield about 0.84.
  if (e1 == e0) return x < e0 ? 0.0f : 1.0f;
  return smoothstep((x - e0) / (e1 - e0));
}

float softLight(float b, float s) {
  if (s <= 0.5f) return b - (1 - 2 * s) * b * (1 - b);
  // The two curves meet at b = 0.25, where both give 0.5. A source of 0.5 leaves the backdrop
  // unchanged.
  float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
  return b + (2 * s - 1) * (d - b);
}

std::array<float, 3> blobColor(float px, float py, const Blobs& blobs) {
  const auto& t = tones();
  static constexpr float weights[4] = {0.95f, 0.90f, 0.85f, 0.90f};
  static constexpr float spreads[4] = {1.0f, 0.9f, 0.8f, 0.85f};
  std::array<float, 3> color{t[0][0], t[0][1], t[0][2]};
  for (int i = 0; i < 4; ++i) {
    float s = blobs.sigma * spreads[i];
    float dx = px - blobs.c[i][0], dy = py - blobs.c[i][1];
    float k = s > 0 ? std::exp(-(dx * dx + dy * dy) / (2 * s * s)) * weights[i] : 0.0f;
    // Blobs are mixed in turn, each over the result so far, so their order affects the colour. A
    // sigma of 0 leaves the base tone.
    for (int ch = 0; ch < 3; ++ch) color[ch] += (t[i + 1][ch] - color[ch]) * k;
  }
  return color;
}

std::array<float, 3> withGrain(std::array<float, 3> color, int x, int y, float strength) {
  const auto& tile = grainTile();
  int side = GrainTexture::noiseSide;
  // The second modulo brings negative positions into the tile: on a side of 256, x = -1 reads
  // column 255.
  int cx = ((x % side) + side) % side, cy = ((y % side) + side) % side;
  float s = tile[static_cast<std::size_t>(cy * side + cx)] / 255.0f;
  for (auto& c : color) c += (softLight(c, s) - c) * strength;
  return color;
}

std::optional<platform::Image> imageFromPixels(int width, int height, const std::vector<std::uint8_t>& bgra,
                                               double scale) {
  return platform::Image::fromPixels(width, height, bgra, width * 4, scale);
}

}  // namespace kivo::IntroShading
