#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "platform/ui/Appearance.h"
#include "shared/GrainTexture.h"

namespace kivo {
namespace {

namespace Grain = GrainTexture;

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (auto b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
  return hash;
}

void writeArtifact(const platform::Image& image, const std::string& name) {
  const char* folder = std::getenv("KIVO_ARTIFACTS");
  if (!folder || !*folder) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  (void)image.writePNG(std::filesystem::path(folder) / (name + ".png"));
}

// Golden values from an independent implementation of the same generator and transform: any
// change to the generator, its seed, the draw order of u1/u2 or the rounding shows here.
TEST(GrainTextureTests, TheNoiseTileIsFixedAcrossRuns) {
  auto noise = Grain::makeGrainNoise();
  ASSERT_EQ(noise.size(), 65536u);
  EXPECT_EQ(noise, Grain::makeGrainNoise());
  std::vector<std::uint8_t> head(noise.begin(), noise.begin() + 16);
  EXPECT_EQ(head, (std::vector<std::uint8_t>{207, 139, 170, 129, 112, 82, 110, 57, 140, 150, 179, 189, 72, 60, 149, 231}));
  std::vector<std::uint8_t> tail(noise.end() - 8, noise.end());
  EXPECT_EQ(tail, (std::vector<std::uint8_t>{119, 233, 59, 113, 112, 129, 230, 11}));
  EXPECT_EQ(std::accumulate(noise.begin(), noise.end(), std::uint64_t{0}), 8329265u);
  EXPECT_EQ(std::count(noise.begin(), noise.end(), 0), 1257);
  EXPECT_EQ(std::count(noise.begin(), noise.end(), 255), 1286);
  EXPECT_EQ(fnv1a(noise), 0x07f04ef8d99ad500ULL);
}

TEST(GrainTextureTests, SamplesAtTheEdgesStayInRange) {
  // u1 = 0 would be an infinite radius: clamped to 1e-12 it is a large but finite one.
  EXPECT_EQ(Grain::noiseByte(0, 0), 255);  // cos 0 = 1: far above white
  EXPECT_EQ(Grain::noiseByte(0, 0.5), 0);  // cos π = -1: far below black
  // u1 = 1 gives radius 0, v = 0.5 exactly: 127.5 rounds away from zero.
  EXPECT_EQ(Grain::noiseByte(1, 0.3), 128);
  // A radius that lands v exactly on 1 (z = 255/124) is white, not past it.
  double z = 255.0 / 124;
  double u1 = std::exp(-z * z / 2);
  EXPECT_EQ(Grain::noiseByte(u1, 0), 255);
}

TEST(GrainTextureTests, TheNoiseImageIsOpaqueGrey) {
  auto image = Grain::makeGrainNoiseImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 256);
  EXPECT_EQ(image->pixelHeight(), 256);
  auto noise = Grain::makeGrainNoise();
  EXPECT_EQ(image->pixel(0, 0), (platform::Rgba8{207, 207, 207, 255}));
  EXPECT_EQ(image->pixel(3, 1), (platform::Rgba8{noise[259], noise[259], noise[259], 255}));
}

// The noise made ahead on its own thread is the noise: every drawing lays the same tile.
TEST(GrainTextureTests, TheNoiseMadeAheadIsTheSameTile) {
  Grain::prepareNoise();
  Grain::prepareNoise();
  auto ahead = Grain::makeGrainNoiseImage();
  auto later = Grain::makeGrainNoiseImage();
  ASSERT_TRUE(ahead && later);
  auto noise = Grain::makeGrainNoise();
  for (int y = 0; y < 256; y += 17) {
    for (int x = 0; x < 256; x += 13) {
      std::uint8_t n = noise[static_cast<std::size_t>(y * 256 + x)];
      EXPECT_EQ(ahead->pixel(x, y), (platform::Rgba8{n, n, n, 255})) << x << "," << y;
      EXPECT_EQ(later->pixel(x, y), ahead->pixel(x, y)) << x << "," << y;
    }
  }
}

TEST(GrainTextureTests, AlphaTableFollowsTheSettingAndAppearance) {
  struct Case {
    int percent;
    double dark, light;
    int darkPasses, lightPasses;
  };
  for (auto c : {Case{0, 0, 0, 0, 0}, Case{10, 5 / 255.0, 19 / 255.0, 1, 2}, Case{100, 47 / 255.0, 0.7645, 1, 2},
                 Case{130, 61 / 255.0, 250 / 255.0, 1, 2}, Case{140, 66 / 255.0, 167 / 255.0, 1, 3},
                 Case{150, 71 / 255.0, 178 / 255.0, 1, 3}}) {
    EXPECT_DOUBLE_EQ(Grain::grainAlpha(c.percent, true), c.dark) << c.percent;
    EXPECT_DOUBLE_EQ(Grain::grainAlpha(c.percent, false), c.light) << c.percent;
    EXPECT_EQ(Grain::grainPasses(c.percent, true), c.darkPasses) << c.percent;
    EXPECT_EQ(Grain::grainPasses(c.percent, false), c.lightPasses) << c.percent;
  }
}

TEST(GrainTextureTests, TheTileIs256PixelsWhateverTheScale) {
  EXPECT_DOUBLE_EQ(Grain::tileSide(2), 128);
  EXPECT_DOUBLE_EQ(Grain::tileSide(1), 256);
  EXPECT_DOUBLE_EQ(Grain::tileSide(0.5), 256);
}

TEST(GrainTextureTests, GrainImagesRepeatTheTileOverTheFill) {
  auto fill = platform::Color::rgb255(40, 60, 90);
  auto dark = Grain::makeGrainImage(fill, platform::Appearance::darkAqua, platform::ColorSpace::sRGB, 300, 100, 2);
  ASSERT_TRUE(dark);
  EXPECT_EQ(dark->pixelWidth(), 600);
  EXPECT_EQ(dark->pixelHeight(), 200);
  // The tile is 256 pixels wide: the same noise repeats one tile to the right.
  EXPECT_EQ(dark->pixel(10, 10), dark->pixel(266, 10));
  // Soft light over mid-grey noise keeps the fill's hue and is opaque.
  EXPECT_EQ(dark->pixel(10, 10).alpha, 255);
  double meanBlue = 0;
  for (int x = 0; x < 256; ++x) meanBlue += dark->pixel(x, 20).blue;
  EXPECT_NEAR(meanBlue / 256, 90, 8);

  // Light lays the noise twice and much stronger: the pixels spread further from the fill.
  auto light = Grain::makeGrainImage(fill, "NoSuchAppearance", platform::ColorSpace::sRGB, 300, 100, 2);
  ASSERT_TRUE(light);
  auto spread = [](const platform::Image& image) {
    int low = 255, high = 0;
    for (int x = 0; x < 256; ++x) {
      low = std::min<int>(low, image.pixel(x, 30).blue);
      high = std::max<int>(high, image.pixel(x, 30).blue);
    }
    return high - low;
  };
  EXPECT_GT(spread(*dark), 2);  // the grain is there, faintly
  EXPECT_GT(spread(*light), spread(*dark));
  writeArtifact(*dark, "grain-dark-300x100@2x");
  writeArtifact(*light, "grain-light-300x100@2x");

  EXPECT_FALSE(Grain::makeGrainImage(fill, platform::Appearance::aqua, platform::ColorSpace::sRGB, 0.2, 10, 2));
}

}  // namespace
}  // namespace kivo
