#include "design/QorSidebarGrain.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/graphics/BitmapContext.h"

namespace qor::QorSidebarGrain {
namespace {

// SplitMix64, from its published seed increment.
struct SplitMix64 {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  double next() {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z = z ^ (z >> 31);
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }
};

struct CacheKey {
  double red, green, blue, alpha, strength;
  int passes;
  double scale;
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

struct CacheEntry {
  CacheKey key;
  platform::Color pattern;
};

std::optional<CacheEntry>& cache() {
  static std::optional<CacheEntry> entry;
  return entry;
}

}  // namespace

std::vector<std::uint8_t> noiseBytes() {
  std::vector<std::uint8_t> bytes(static_cast<size_t>(noiseSide) * noiseSide * 4);
  SplitMix64 random;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    double u1 = random.next();
    double u2 = random.next();
    double g = std::sqrt(-2 * std::log(std::max(u1, 1e-12))) * std::cos(6.283185307179586 * u2);
    double v = 0.5 + g * 0.24313725490196078;
    std::uint8_t grey =
        v >= 1 ? 255 : static_cast<std::uint8_t>(std::min(255.0, std::round(std::max(v, 0.0) * 255)));
    bytes[i] = bytes[i + 1] = bytes[i + 2] = grey;
    bytes[i + 3] = 255;
  }
  return bytes;
}

std::optional<platform::Image> noiseImage() {
  // Grey and opaque, so the red-first byte order reads the same as the image's own.
  return platform::Image::fromPixels(noiseSide, noiseSide, noiseBytes(), noiseSide * 4);
}

platform::Color tinted(const platform::Color& color, int passes, double strength, double scale) {
  if (strength <= 0 || passes <= 0) return color;
  auto noise = noiseImage();
  auto bitmap = platform::BitmapContext::make(noiseSide, noiseSide, 1, platform::Origin::bottomLeft);
  if (!noise || !bitmap) return color;
  platform::GraphicsContext& g = bitmap->context();
  const platform::Rect square{0, 0, noiseSide, noiseSide};
  g.setFillColor(color);
  g.fillRect(square);
  g.save();
  g.setBlendMode(platform::BlendMode::softLight);
  g.setAlpha(strength);
  g.setInterpolationQuality(platform::InterpolationQuality::none);
  for (int pass = 0; pass < passes; ++pass) g.drawImage(*noise, square);
  g.restore();
  auto pattern = bitmap->makeImage();
  if (!pattern) return color;
  double side = noiseSide / scale;
  return platform::Color::withPattern(pattern->withSize({side, side}));
}

platform::Color image(const platform::Color& color, bool dark, std::optional<double> strength,
                      std::optional<int> passes, double scale) {
  auto srgb = color.converted(platform::ColorSpace::sRGB);
  if (!srgb) return color;
  double s = strength.value_or(dark ? darkStrength : lightStrength);
  int p = passes.value_or(dark ? darkPasses : lightPasses);
  scale = std::max(scale, 1.0);
  // The whole colour is the key, alpha included: two colours that differ only in alpha give
  // different patterns, and must not be answered each other's.
  CacheKey key{srgb->red, srgb->green, srgb->blue, srgb->alpha, s, p, scale};
  auto& entry = cache();
  if (entry && entry->key == key) return entry->pattern;
  // The pattern is made from the colour the key holds, so a colour given in another space
  // (Display P3) answers exactly what its sRGB twin answers, the plain colour included.
  platform::Color made = tinted(*srgb, p, s, scale);
  entry = CacheEntry{key, made};
  return made;
}

platform::Color image(const platform::DynamicColor& color, bool dark, std::optional<double> strength,
                      std::optional<int> passes, double scale) {
  return image(color.resolved(), dark, strength, passes, scale);
}

}  // namespace qor::QorSidebarGrain
