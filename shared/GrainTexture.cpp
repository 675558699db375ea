/*
 * Makes the grain tile and the numbers that go with it. A generator with a fixed seed feeds
 * noiseByte, the resulting values are held in one shared future for the whole process, and
 * makeGrainImage turns them into an image, blends it over the fill colour and repeats the tile
 * across the requested size. prepareNoise may be called ahead to start the work on another thread;
 * without it the first drawing computes the values itself. grainAlpha and grainPasses are plain
 * lookups that must agree with each other.
 */
#include "shared/GrainTexture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <mutex>
#include <numbers>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Appearance.h"
#include "shared/RenderKey.h"
#include "shared/ScreenHelpers.h"

namespace kivo::GrainTexture {

namespace {

// SplitMix64: tiny, fast and fully determined by its seed, so the tile never changes.
struct SplitMix64 {
  static constexpr std::uint64_t increment = 0x9E3779B97F4A7C15ULL;
  std::uint64_t state = increment;

  // Unsigned arithmetic wraps on overflow by definition, and the sequence depends on that.
  std::uint64_t next() {
    state += increment;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53, so the
  // result can be 0 but never 1.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

// Numerators over 255; light 100 is the one value set directly.
constexpr std::array<int, 16> darkAlphas{0, 5, 8, 13, 18, 24, 28, 33, 38, 43, 47, 52, 57, 61, 66, 71};
// The index is percent / 10. The -1 at index 10 marks the setting that takes lightHundred instead
// of a fraction of 255.
constexpr std::array<int, 16> lightAlphas{0, 19, 35, 58, 80, 98, 117, 139, 156, 177, -1, 214, 233, 250, 167, 178};
constexpr double lightHundred = 0.7645;

constexpr double darkTintAlpha = 47.0 / 255;
constexpr double lightTintAlpha = 0.7645;

}  // namespace

std::uint8_t noiseByte(double u1, double u2) {
  // The lower bound keeps log away from 0, where the radius would be infinite.
  double radius = std::sqrt(-2 * std::log(std::max(u1, 1e-12)));
  double z = radius * std::cos(2 * std::numbers::pi * u2);
  // One standard deviation is 62 grey levels around 127.5: z = 0 gives 128, z = 2 about 251, and
  // beyond roughly ±2.06 the value is held at 0 or 255.
  double v = 0.5 + z * (62.0 / 255);
  if (v >= 1) return 255;
  return static_cast<std::uint8_t>(std::min(std::round(std::max(v, 0.0) * 255), 255.0));
}

std::vector<std::uint8_t> makeGrainNoise() {
  SplitMix64 generator;
  std::vector<std::uint8_t> values(noiseSide * noiseSide);
  for (auto& value : values) {
    // The two draws are separate statements because the order in which call arguments are
    // evaluated is unspecified; inside the call, the tile could differ between compilers.
    double u1 = generator.uniform();
    double u2 = generator.uniform();
    value = noiseByte(u1, u2);
  }
  return values;
}

namespace {

// The noise values, made once for the process (on their own thread when asked for ahead) and
// shared by every drawing after: the panel draws its grain at least twice during the start.
struct SharedNoise {
  std::mutex mutex;
  std::shared_future<std::vector<std::uint8_t>> values;
};

SharedNoise& sharedNoise() {
  static SharedNoise noise;
  return noise;
}

std::shared_future<std::vector<std::uint8_t>> noiseValues() {
  auto& noise = sharedNoise();
  std::lock_guard lock(noise.mutex);
  // A deferred task runs on the thread that first calls get(), so the lock covers only the
  // creation of the future and not the making of the noise.
  if (!noise.values.valid()) noise.values = std::async(std::launch::deferred, makeGrainNoise).share();
  return noise.values;
}

}  // namespace

void prepareNoise() {
  auto& noise = sharedNoise();
  std::lock_guard lock(noise.mutex);
  // The future has to be stored: dropping the last reference to a std::async result waits for its
  // thread, and this call would then block.
  if (!noise.values.valid()) noise.values = std::async(std::launch::async, makeGrainNoise).share();
}

std::optional<platform::Image> makeGrainNoiseImage() {
  std::shared_future<std::vector<std::uint8_t>> made = noiseValues();
  // The reference points into the future's shared state, which the local copy keeps alive.
  const std::vector<std::uint8_t>& values = made.get();
  std::vector<std::uint8_t> pixels(values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    pixels[i * 4 + 0] = values[i];
    pixels[i * 4 + 1] = values[i];
    pixels[i * 4 + 2] = values[i];
    pixels[i * 4 + 3] = 255;
  }
  return platform::Image::fromPixels(noiseSide, noiseSide, pixels, noiseSide * 4, 1);
}

double tileSide(double scale) { return noiseSide / std::max(scale, 1.0); }

std::optional<platform::Image> makeGrainImage(const platform::Color& fill, std::string_view appearanceName,
                                              platform::ColorSpace colorSpace, double width, double height,
                                              double scale) {
  // At scale 2 the side is 128 points, which is 256 pixels again, so each noise value covers one
  // pixel.
  double side = tileSide(scale);
  auto tile = makeBitmapContext(colorSpace, side, side, scale);
  if (!tile) return std::nullopt;
  platform::AppearanceRef appearance = platform::Appearance::named(appearanceName);
  bool dark = appearance && isDark(*appearance);

  platform::GraphicsContext& context = tile->context();
  context.setFillColor(fill);
  context.fillRect(platform::Rect(0, 0, side, side));
  if (auto noise = makeGrainNoiseImage()) {
    // The saved state keeps the blend mode and alpha to the noise passes.
    context.save();
    context.setBlendMode(platform::BlendMode::softLight);
    context.setAlpha(dark ? darkTintAlpha : lightTintAlpha);
    for (int pass = 0; pass < (dark ? 1 : 2); ++pass) context.drawImage(*noise, platform::Rect(0, 0, side, side));
    context.restore();
  }
  auto tileImage = tile->makeImage();
  if (!tileImage) return std::nullopt;

  auto output = makeBitmapContext(colorSpace, width, height, scale);
  if (!output) return std::nullopt;
  // The tile is given its size in points, so the pattern repeats every `side` points and not every
  // 256.
  output->context().setFillColor(platform::Color::withPattern(tileImage->withSize(platform::Size{side, side})));
  output->context().fillAll();
  return output->makeImage();
}

double grainAlpha(int percent, bool dark) {
  // The last index is 150 / 10 = 15. Settings outside the range or between the steps, such as 125,
  // get no grain.
  if (percent < 0 || percent > 150 || percent % 10 != 0) return 0;
  std::size_t index = static_cast<std::size_t>(percent / 10);
  if (dark) return darkAlphas[index] / 255.0;
  if (lightAlphas[index] < 0) return lightHundred;
  return lightAlphas[index] / 255.0;
}

int grainPasses(int percent, bool dark) {
  // Covers 0 percent as well as settings that grainAlpha does not know.
  if (!(grainAlpha(percent, dark) > 0)) return 0;
  if (dark) return 1;
  return percent > 130 ? 3 : 2;
}

}  // namespace kivo::GrainTexture
