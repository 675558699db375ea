#include "platform/system/ThumbnailCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/tests/FuzzRun.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

Image picture(int width, int height) {
  auto bitmap = BitmapContext::make(width, height);
  bitmap->context().setFillColor(Color::rgb255(200, 40, 20));
  bitmap->context().fill(Path::rect({0, 0, static_cast<double>(width), static_cast<double>(height)}));
  return *bitmap->makeImage();
}

unsigned modeOf(const fs::path& path) {
  struct stat facts {};
  ::lstat(path.c_str(), &facts);
  return facts.st_mode & 07777;
}

// The names are the ones every other program of the desktop computes, or the cache would be
// ours alone: the rules' own example, and GLib's escaping of the path.
TEST(ThumbnailCache, NamesAndSizesFollowTheSharedRules) {
  EXPECT_EQ(ThumbnailCache::fileNameFor("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
  EXPECT_EQ(ThumbnailCache::uriFor("/tmp/a b/\xC3\xA6 #1.pdf"), "file:///tmp/a%20b/%C3%A6%20%231.pdf");
  EXPECT_EQ(ThumbnailCache::uriFor("relative/x.pdf"), std::nullopt);
  ThumbnailCache cache("/cache/thumbnails");
  EXPECT_EQ(cache.pathFor("file:///home/jens/photos/me.png", ThumbnailCache::Size::xLarge),
            "/cache/thumbnails/x-large/c6ee772d9e49320e97ec29a7eb5b1697.png");
  using enum ThumbnailCache::Size;
  const std::pair<int, ThumbnailCache::Size> sizes[] = {{1, normal},   {128, normal},  {129, large},
                                                        {256, large},  {300, xLarge},  {512, xLarge},
                                                        {513, xxLarge}, {5000, xxLarge}};
  for (auto [pixels, size] : sizes) EXPECT_EQ(ThumbnailCache::sizeFor(pixels), size) << pixels;
  auto environment = [](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_CACHE_HOME") return "relative";  // not absolute: passed over
    if (name == "HOME") return "/home/jens";
    return std::nullopt;
  };
  EXPECT_EQ(ThumbnailCache::standardRoot(environment), "/home/jens/.cache/thumbnails");
}

// A stored thumbnail is private, complete and says which file and version it shows; it serves
// that version only, from its own size or a larger one, and a failure record likewise.
TEST(ThumbnailCache, AThumbnailServesOnlyItsFileAndVersion) {
  fs::path root = *defaultFileManager().makeTemporaryDirectory("kivo-thumbcache");
  ThumbnailCache cache(root / "thumbnails");
  const std::string uri = "file:///data/report.pdf";
  ASSERT_TRUE(cache.store(uri, 1700000000, 4242, ThumbnailCache::Size::large, picture(256, 128)));
  fs::path stored = cache.pathFor(uri, ThumbnailCache::Size::large);
  EXPECT_EQ(modeOf(stored), 0600u);
  EXPECT_EQ(modeOf(stored.parent_path()), 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(stored.parent_path()), fs::directory_iterator()), 1)
      << "no temporary left behind";
  auto bytes = ThumbnailCache::readPNG(stored);
  ASSERT_TRUE(bytes);
  auto text = ThumbnailCache::textOf(*bytes);
  EXPECT_EQ(text["Thumb::URI"], uri);
  EXPECT_EQ(text["Thumb::MTime"], "1700000000");
  EXPECT_EQ(text["Thumb::Size"], "4242");
  ASSERT_TRUE(Image::fromBytes(*bytes)) << "the chunks keep the PNG valid";

  auto served = cache.lookup(uri, 1700000000, ThumbnailCache::Size::normal);
  ASSERT_TRUE(served) << "a larger size serves a smaller request";
  EXPECT_EQ(served->pixelWidth(), 256);
  EXPECT_FALSE(cache.lookup(uri, 1700000000, ThumbnailCache::Size::xLarge)) << "a smaller one never serves a larger";
  EXPECT_FALSE(cache.lookup(uri, 1700000001, ThumbnailCache::Size::large)) << "the file changed since";
  // Another program's thumbnail under the same name but for another file (a collision, or a
  // file planted there) is not this file's.
  fs::copy_file(stored, cache.pathFor("file:///data/other.pdf", ThumbnailCache::Size::large));
  EXPECT_FALSE(cache.lookup("file:///data/other.pdf", 1700000000, ThumbnailCache::Size::large));

  EXPECT_FALSE(cache.hasFailed(uri, 1700000000));
  ASSERT_TRUE(cache.recordFailure(uri, 1700000000));
  EXPECT_TRUE(cache.hasFailed(uri, 1700000000));
  EXPECT_FALSE(cache.hasFailed(uri, 1700000005));
  EXPECT_EQ(cache.failurePathFor(uri).parent_path().parent_path(), root / "thumbnails/fail");
  EXPECT_EQ(modeOf(cache.failurePathFor(uri)), 0600u);
  fs::remove_all(root);
}

// Thumbnail files are anyone's bytes: only a regular PNG within the bound is read, never a
// pipe (which would block) or a link, and the chunk walk stays inside whatever it is given.
TEST(ThumbnailCache, OutsideFilesAreReadWithinBounds) {
  fs::path root = *defaultFileManager().makeTemporaryDirectory("kivo-thumbread");
  fs::path good = root / "good.png";
  auto png = picture(8, 8).pngData();
  ASSERT_TRUE(png);
  auto tagged = ThumbnailCache::withText(*png, {{"Thumb::URI", "file:///x"}, {"Thumb::MTime", "7"}});
  ASSERT_TRUE(tagged);
  {
    std::ofstream out(good, std::ios::binary);
    out.write(reinterpret_cast<const char*>(tagged->data()), static_cast<std::streamsize>(tagged->size()));
  }
  ASSERT_TRUE(ThumbnailCache::readPNG(good));
  ASSERT_EQ(::mkfifo((root / "pipe.png").c_str(), 0600), 0);
  fs::create_symlink(good, root / "link.png");
  fs::copy_file(good, root / "huge.png");
  fs::resize_file(root / "huge.png", ThumbnailCache::largestFile + 1);
  { std::ofstream(root / "text.png") << "not a picture"; }
  for (const char* refused : {"pipe.png", "link.png", "huge.png", "text.png", "missing.png"}) {
    EXPECT_FALSE(ThumbnailCache::readPNG(root / refused)) << refused;
  }

  // A real thumbnail and a failure record as the corpus; every variant is walked within its
  // bytes and can take new chunks or refuse them, and nothing else.
  auto failure = ThumbnailCache(root).recordFailure("file:///x", 7);
  ASSERT_TRUE(failure);
  auto record = ThumbnailCache::readPNG(ThumbnailCache(root).failurePathFor("file:///x"));
  ASSERT_TRUE(record);
  const std::vector<std::vector<std::uint8_t>> corpus{*tagged, *record};
  auto run = testing::FuzzRun::fromEnvironment(3000, 11106);
  std::mt19937_64 random(run.seed);
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    auto variant = testing::mutatedInput(corpus, random);
    for (const auto& [keyword, value] : ThumbnailCache::textOf(variant)) {
      EXPECT_LE(keyword.size() + value.size(), variant.size()) << "seed " << run.seed;
    }
    (void)ThumbnailCache::withText(variant, {{"Thumb::URI", "file:///y"}});
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace platform
