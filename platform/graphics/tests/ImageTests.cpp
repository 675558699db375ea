#include "platform/graphics/Image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/foundation/tests/FuzzRun.h"
#include "platform/graphics/BitmapContext.h"

namespace platform {
namespace {

Image sampleImage() {
  auto b = BitmapContext::make(8, 6);
  b->context().setFillColor(Color::sRGB(0, 0.5, 1, 1));
  b->context().fillRect({0, 0, 4, 6});
  b->context().setFillColor(Color::sRGB(1, 0, 0, 0.5));
  b->context().fillRect({4, 0, 4, 6});
  return *b->makeImage();
}

std::vector<std::uint8_t> jpegBytes() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
  gdk_pixbuf_fill(pixbuf, 0x2080c0ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr));
  std::vector<std::uint8_t> out(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

// The smallest GIF: one transparent pixel.
const std::vector<std::uint8_t> kGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                        0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00,
                                        0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                        0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

TEST(Image, PNGRoundTripKeepsPixelsAndScale) {
  Image original = sampleImage();
  auto png = original.pngData();
  ASSERT_TRUE(png);
  auto decoded = Image::fromBytes(*png, 2);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixelWidth(), 8);
  EXPECT_EQ(decoded->size(), (Size{4, 3}));
  EXPECT_EQ(decoded->pixel(1, 1), original.pixel(1, 1));
  EXPECT_EQ(decoded->pixel(6, 5), (Rgba8{255, 0, 0, 128}));
  EXPECT_EQ(decoded->withSize({16, 16}).size(), (Size{16, 16}));
  EXPECT_EQ(decoded->withSize({16, 16}).identity(), decoded->identity());
}

TEST(Image, OtherFormatsDecodeThroughPixbuf) {
  auto jpeg = Image::fromBytes(jpegBytes());
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->pixelWidth(), 8);
  EXPECT_TRUE(jpeg->isOpaque());
  Rgba8 p = jpeg->pixel(3, 3);
  EXPECT_NEAR(p.red, 0x20, 6);
  EXPECT_NEAR(p.green, 0x80, 6);
  EXPECT_NEAR(p.blue, 0xc0, 6);
  auto gif = Image::fromBytes(kGif);
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->pixelWidth(), 1);
}

TEST(Image, BadBytesGiveTypedFailures) {
  EXPECT_EQ(Image::fromBytes({}).error(), Image::DecodeError::empty);
  const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  EXPECT_EQ(Image::fromBytes(text).error(), Image::DecodeError::unsupported);
  auto png = *sampleImage().pngData();
  std::vector<std::uint8_t> cut(png.begin(), png.begin() + 40);
  EXPECT_EQ(Image::fromBytes(cut).error(), Image::DecodeError::malformed);
  // A header that claims a 100000-pixel-wide image is refused before anything is allocated.
  std::vector<std::uint8_t> huge = png;
  huge[16] = 0, huge[17] = 0x01, huge[18] = 0x86, huge[19] = 0xa0;
  EXPECT_EQ(Image::fromBytes(huge).error(), Image::DecodeError::tooLarge);
  EXPECT_FALSE(Image::fromPixels(2, 2, std::vector<std::uint8_t>(15), 8));
}

TEST(Image, WritesPNGAtomically) {
  auto folder = std::filesystem::temp_directory_path() / ("kivo-image-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto path = folder / "out.png";
  ASSERT_TRUE(sampleImage().writePNG(path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  EXPECT_FALSE(sampleImage().writePNG(folder / "missing" / "out.png"));
  std::filesystem::remove_all(folder);
}

// Truncated, bit-flipped and spliced variants of a small corpus must decode or fail cleanly.
TEST(Image, SurvivesMutatedInput) {
  std::vector<std::vector<std::uint8_t>> corpus = {*sampleImage().pngData(), jpegBytes(), kGif};
  const auto run = platform::testing::FuzzRun::fromEnvironment(3000, 0x1ab5);
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  int decoded = 0;
  for (std::uint64_t i = 0; i < run.iterations; ++i) {
    std::vector<std::uint8_t> bytes = corpus[random() % corpus.size()];
    switch (random() % 3) {
      case 0: bytes.resize(random() % (bytes.size() + 1)); break;
      case 1:
        for (int f = 0, n = 1 + static_cast<int>(random() % 4); f < n; ++f)
          bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      default: {
        const auto& other = corpus[random() % corpus.size()];
        size_t at = random() % bytes.size(), from = random() % other.size();
        bytes.resize(at);
        bytes.insert(bytes.end(), other.begin() + static_cast<long>(from), other.end());
      }
    }
    auto image = Image::fromBytes(bytes);
    if (image) {
      ++decoded;
      EXPECT_LE(image->pixelWidth(), Image::kMaxSide);
      (void)image->pixel(0, 0);
    }
  }
  EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace platform
