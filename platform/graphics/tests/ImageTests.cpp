#include "platform/graphics/Image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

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

// An 8 x 8 picture of one colour in one of the formats gdk-pixbuf writes.
std::vector<std::uint8_t> pixbufBytes(const char* type) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
  gdk_pixbuf_fill(pixbuf, 0x2080c0ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr));
  std::vector<std::uint8_t> out(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

std::vector<std::uint8_t> jpegBytes() { return pixbufBytes("jpeg"); }

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The smallest GIF: one transparent pixel.
const std::vector<std::uint8_t> kGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                        0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00,
                                        0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                        0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

// An image whose every pixel is opaque can be had as an RGB image of the same pixels, size
// and scale, which drawing copies rather than blends; one translucent pixel anywhere refuses it.
TEST(Image, AnOpaqueCopyKeepsThePixelsAndOnlyAnOpaqueImageHasOne) {
  auto bitmap = BitmapContext::make(5, 3, 2);
  ASSERT_TRUE(bitmap);
  bitmap->context().setFillColor(Color::rgb255(10, 120, 230));
  bitmap->context().fillRect({0, 0, 2.5, 1.5});
  bitmap->context().setFillColor(Color::rgb255(200, 30, 40));
  bitmap->context().fillRect({1, 0.5, 1, 0.5});
  auto opaque = bitmap->makeImage();
  ASSERT_TRUE(opaque);
  auto copy = opaque->withSize({7, 4}).opaqueCopy();
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isOpaque());
  EXPECT_EQ(copy->size(), (Size{7, 4}));
  EXPECT_EQ(copy->scale(), 2);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(copy->pixel(x, y), opaque->pixel(x, y)) << x << "," << y;
  EXPECT_EQ(copy->opaqueCopy()->identity(), copy->identity());

  for (double alpha : {0.0, 0.5, 254.0 / 255}) {
    bitmap->context().clearRect({2, 1, 0.5, 0.5});
    bitmap->context().setFillColor(Color::sRGB(1, 1, 1, alpha));
    bitmap->context().fillRect({2, 1, 0.5, 0.5});
    EXPECT_FALSE(bitmap->makeImage()->opaqueCopy()) << alpha;
  }
}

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
  auto tiff = Image::fromBytes(pixbufBytes("tiff"));
  ASSERT_TRUE(tiff);
  EXPECT_NEAR(tiff->pixel(2, 2).blue, 0xc0, 2);
}

// Formats gdk-pixbuf could read but that nothing of ours uses are refused by their first bytes,
// so that a forged header of one of them never reaches its loader: an 18-byte PNM header once
// asked for a 495 MB image, a 1.3 KB SVG for seconds of drawing.
TEST(Image, RefusesEveryOtherFormat) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"pnm", bytesOf("P6\n12000 12000\n255\n")},
      {"svg", bytesOf(R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)")},
      {"xpm", bytesOf("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n")},
      {"bmp", pixbufBytes("bmp")},
      {"ico", pixbufBytes("ico")},
  };
  for (const auto& c : cases) EXPECT_EQ(Image::fromBytes(c.bytes).error(), Image::DecodeError::unsupported) << c.name;
  // The signature picks the loader: PNM behind a GIF signature is a broken GIF, never a PNM.
  EXPECT_FALSE(Image::fromBytes(bytesOf("GIF89aP6\n12000 12000\n255\n")));
}

std::vector<std::uint8_t> svgDocument(std::string_view attributes, std::string_view body) {
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ";
  text += attributes;
  text += ">";
  text += body;
  text += "</svg>";
  return bytesOf(text);
}

TEST(Image, IconSVGIsDrawnAtTheAskedSize) {
  // A document that claims 100000 pixels a side is drawn into the icon's square, not at its own
  // size; a wide one keeps its aspect, centred.
  auto huge = Image::decodeIconSVG(
      svgDocument(R"(width="100000" height="100000" viewBox="0 0 10 10")", R"(<rect width="10" height="10" fill="#f00"/>)"),
      32, 2);
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->pixelWidth(), 32);
  EXPECT_EQ(huge->size(), (Size{16, 16}));
  EXPECT_EQ(huge->pixel(16, 16), (Rgba8{255, 0, 0, 255}));
  auto wide = Image::decodeIconSVG(svgDocument(R"(viewBox="0 0 20 10")", R"(<rect width="20" height="10" fill="#00f"/>)"), 20);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->pixel(10, 2).alpha, 0);
  EXPECT_EQ(wide->pixel(10, 10), (Rgba8{0, 0, 255, 255}));
}

TEST(Image, IconSVGRefusals) {
  auto square = svgDocument(R"(viewBox="0 0 1 1")", R"(<rect width="1" height="1"/>)");
  std::vector<std::uint8_t> oversized = square;
  oversized.insert(oversized.end() - 6, Image::kMaxIconSVGBytes, ' ');
  std::vector<std::uint8_t> gzip = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int size;
    Image::DecodeError error;
  } cases[] = {
      {"nothing", {}, 16, Image::DecodeError::empty},
      {"no size", square, 0, Image::DecodeError::unsupported},
      {"size over the bound", square, Image::kMaxIconPixelSize + 1, Image::DecodeError::tooLarge},
      {"document over the bound", oversized, 16, Image::DecodeError::tooLarge},
      {"compressed", gzip, 16, Image::DecodeError::unsupported},
      {"not SVG", bytesOf("hello"), 16, Image::DecodeError::malformed},
      {"cut short", std::vector<std::uint8_t>(square.begin(), square.begin() + 30), 16, Image::DecodeError::malformed},
  };
  for (const auto& c : cases) EXPECT_EQ(Image::decodeIconSVG(c.bytes, c.size).error(), c.error) << c.name;
  EXPECT_TRUE(Image::decodeIconSVG(square, Image::kMaxIconPixelSize));
}

// A kilobyte of groups that each reuse the one before four times stands for 4^levels shapes:
// at nine levels librsvg draws all 262,144 of them (seconds of CPU at any icon size). The
// references are followed and counted before anything is drawn, through each way of pointing.
std::vector<std::uint8_t> fanOut(int levels, std::string_view pointer) {
  std::string body = R"(<rect id="g0" width="1" height="1"/>)";
  std::string defs;
  for (int level = 1; level <= levels; ++level) {
    std::string previous = "g" + std::to_string(level - 1), here = "g" + std::to_string(level);
    std::string once;
    if (pointer == "use") once = "<use xlink:href=\"#" + previous + "\"/>";
    if (pointer == "pattern") once = "<rect width=\"1\" height=\"1\" fill=\"url(#" + previous + ")\"/>";
    if (pointer == "entity") once = "&e" + std::to_string(level - 1) + ";";
    if (pointer == "entity") defs += "<!ENTITY e" + std::to_string(level - 1) + " '<use xlink:href=\"#" + previous + "\"/>'>";
    std::string tag = pointer == "pattern" ? "pattern" : "g";
    body += "<" + tag + " id=\"" + here + "\">" + once + once + once + once + "</" + tag + ">";
  }
  std::string top = pointer == "pattern" ? "<rect width=\"1\" height=\"1\" fill=\"url(#g" + std::to_string(levels) + ")\"/>"
                                         : "<use xlink:href=\"#g" + std::to_string(levels) + "\"/>";
  auto document = svgDocument(R"(viewBox="0 0 1 1")", body + top);
  if (!defs.empty()) {
    std::string prolog = "<!DOCTYPE svg [" + defs + "]>";
    document.insert(document.begin(), prolog.begin(), prolog.end());
  }
  return document;
}

TEST(Image, IconSVGThatFansOutIsRefused) {
  for (const char* pointer : {"use", "pattern", "entity"}) {
    EXPECT_TRUE(Image::decodeIconSVG(fanOut(3, pointer), 16)) << pointer;
    EXPECT_EQ(Image::decodeIconSVG(fanOut(9, pointer), 16).error(), Image::DecodeError::tooLarge) << pointer;
  }
  // A group that contains a use of itself never ends.
  EXPECT_FALSE(Image::decodeIconSVG(
      svgDocument(R"(viewBox="0 0 1 1")", R"(<g id="loop"><rect width="1" height="1"/><use xlink:href="#loop"/></g>)"), 16));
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
  std::vector<std::vector<std::uint8_t>> corpus = {*sampleImage().pngData(), jpegBytes(), kGif,
                                                    pixbufBytes("tiff")};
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
