/*
 * Checks the icon loader's caching by counting how often it turns to its sources. The fixture
 * gives each test a fresh loader, with the card's sides and two lambdas that count a request and
 * answer a flat picture, blue for a file and green for a type. Tests ask for icons or prune the
 * cache, then compare the counters with the loader's own count, bytes and order of use, so a
 * needless lookup shows up as a wrong number. Emoji are the exception: they are drawn without
 * either source.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include <unistd.h>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Appearance.h"
#include "shared/IconLoader.h"

namespace kivo {
namespace {

constexpr std::string_view aqua = platform::Appearance::aqua;

// One colour fills the whole bitmap, so a single pixel tells which source a picture came from.
platform::Image solid(int side, platform::Color color) {
  auto bitmap = platform::BitmapContext::make(side, side, 1);
  bitmap->context().setFillColor(color);
  bitmap->context().fillAll();
  return *bitmap->makeImage();
}

// A workspace stand-in that counts what it is asked for, so the tests see every drawing.
struct CountingSources {
  // Keyed by the path the loader asks with, which need not be the path in the request.
  std::map<std::string, int> fileLookUps;
  std::map<std::string, int> typeLookUps;
  int total() const {
    int n = 0;
    for (auto& [_, count] : fileLookUps) n += count;
    for (auto& [_, count] : typeLookUps) n += count;
    return n;
  }
  // Both lambdas hold this, so the object must stay in place and outlive the loader that is given
  // them.
  IconLoader::Sources sources() {
    return {[this](const std::string& path) -> std::optional<platform::Image> {
              ++fileLookUps[path];
              // Lets a test name a file that has no picture.
              if (path.ends_with("missing")) return std::nullopt;
              return solid(32, platform::Color::sRGB(0, 0, 1));
            },
            [this](const std::string& type) -> std::optional<platform::Image> {
              ++typeLookUps[type];
              return solid(32, platform::Color::sRGB(0, 1, 0));
            }};
  }
};

// A file's modified date is part of its cache key, so passing another date makes the same path a
// new entry.
IconRequest file(std::string path, double points = 32, double modified = 0) {
  return IconRequest{IconSubject{std::move(path), IconSubject::Kind::file, {}, platform::PlistDate{modified}, {}}, points};
}

class IconLoaderTests : public ::testing::Test {
 protected:
  // The main bundle is shared by the whole process. Resetting it here also covers a test that an
  // ASSERT ended early.
  void TearDown() override { platform::Bundle::setMain(std::nullopt); }
  // Has to be declared before loader: members are initialised in this order, and the loader's
  // sources point into it.
  CountingSources counting;
  IconLoader loader{IconLoader::cardIconSides(), counting.sources()};
};

TEST_F(IconLoaderTests, CardSidesFollowTheCardHeights) {
  EXPECT_EQ(IconLoader::cardIconSides(), (std::set<double>{58, 70, 80, 92, 104}));
}

TEST_F(IconLoaderTests, ASecondAskIsServedFromTheCacheAndBecomesMostRecent) {
  auto first = loader.icon(file("/apps/a.desktop"), aqua, 2);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixelWidth(), 64);
  EXPECT_EQ(first->pixelHeight(), 64);
  ASSERT_TRUE(loader.icon(file("/apps/b.desktop"), aqua, 2));
  auto again = loader.icon(file("/apps/a.desktop"), aqua, 2);
  ASSERT_TRUE(again);
  // The same identity means the very same bitmap, where comparing pixels would also pass for a
  // second drawing.
  EXPECT_EQ(again->identity(), first->identity());
  EXPECT_EQ(counting.fileLookUps["/apps/a.desktop"], 1);
  auto order = loader.recentlyUsed();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order.back().identity.path, "/apps/a.desktop");
  // Two bitmaps of 32 points at scale 2: 64 pixels × 4 bytes a row × 64 rows is 16,384 bytes each.
  EXPECT_EQ(loader.cachedBytes(), 2 * 64 * 4 * 64);
  // Another scale or appearance is another bitmap.
  ASSERT_TRUE(loader.icon(file("/apps/a.desktop"), aqua, 1));
  ASSERT_TRUE(loader.icon(file("/apps/a.desktop"), platform::Appearance::darkAqua, 2));
  // a and b at scale 2, a at scale 1, and a in the dark appearance.
  EXPECT_EQ(loader.cachedCount(), 4u);
}

TEST_F(IconLoaderTests, RowsThatShowTheSamePictureShareOneKey) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto tmp = std::filesystem::temp_directory_path() / ("kivo-icons-" + std::to_string(::getpid())) / "Kivo.app";
  std::filesystem::create_directories(tmp);
  platform::Bundle::setMain(platform::Bundle::open(tmp));
  auto subject = [](IconSubject::Kind kind, std::string path, std::string text, double modified) {
    return IconRequest{IconSubject{std::move(path), kind, std::move(text), platform::PlistDate{modified}, {}}, 32};
  };
  using Kind = IconSubject::Kind;
  struct Case {
    const char* what;
    IconRequest a, b;
    bool sameKey;
  };
  for (const auto& c : {
           Case{"two shortcuts", subject(Kind::appleShortcut, "shortcut://one", {}, 0),
                subject(Kind::appleShortcut, "shortcut://two", {}, 0), true},
           Case{"two bookmarks of one browser", subject(Kind::bookmark, "https://a.dk", "/apps/firefox.desktop", 1),
                subject(Kind::bookmark, "https://b.dk", "/apps/firefox.desktop", 1), true},
           Case{"bookmarks of two browsers", subject(Kind::bookmark, "https://a.dk", "/apps/firefox.desktop", 1),
                subject(Kind::bookmark, "https://a.dk", "/apps/chromium.desktop", 1), false},
           Case{"own bundle rebuilt", subject(Kind::file, tmp.string(), {}, 10), subject(Kind::file, tmp.string(), {}, 20),
                true},
           Case{"another file changed", subject(Kind::file, "/apps/a.desktop", {}, 10),
                subject(Kind::file, "/apps/a.desktop", {}, 20), false},
       }) {
    // Scale and appearance are the same on both sides, so only the subjects can make the keys
    // differ.
    EXPECT_EQ(loader.cacheKey(c.a, 2, aqua) == loader.cacheKey(c.b, 2, aqua), c.sameKey) << c.what;
  }
  // The key holds the app's path in place of the shortcut's own, which is why any two shortcuts
  // match.
  EXPECT_EQ(loader.cacheKey(subject(Kind::appleShortcut, "x", {}, 0), 2, aqua).identity.path,
            "/System/Applications/Shortcuts.app");

  // Two shortcut rows draw once; the own icon is looked up from the workspace once for good.
  ASSERT_TRUE(loader.icon(subject(Kind::appleShortcut, "shortcut://one", {}, 0), aqua, 2));
  ASSERT_TRUE(loader.icon(subject(Kind::appleShortcut, "shortcut://two", {}, 0), aqua, 2));
  EXPECT_EQ(loader.cachedCount(), 1u);
  ASSERT_TRUE(loader.icon(subject(Kind::file, tmp.string(), {}, 10), aqua, 2));
  // Scale 3 needs a new bitmap, yet the count below stays at 1: the workspace's picture is reused
  // across scales.
  ASSERT_TRUE(loader.icon(subject(Kind::file, tmp.string(), {}, 10), aqua, 3));
  // The lookup is counted under the canonical path, which differs from tmp where the temporary
  // folder is a symbolic link. This must run before the removal, because canonical fails on a path
  // that does not exist.
  EXPECT_EQ(counting.fileLookUps[std::filesystem::canonical(tmp).string()], 1);
  std::filesystem::remove_all(tmp.parent_path());
}

TEST_F(IconLoaderTests, TheCardKeepsOnlyItsLatestIconPerSideAndScale) {
  ASSERT_TRUE(loader.icon(file("/apps/a.desktop", 104), aqua, 2));
  // 104 is one of the card's sides, so this takes the place of a's bitmap at the same scale.
  ASSERT_TRUE(loader.icon(file("/apps/b.desktop", 104), aqua, 2));
  EXPECT_FALSE(loader.isCached(loader.cacheKey(file("/apps/a.desktop", 104), 2, aqua)));
  EXPECT_TRUE(loader.isCached(loader.cacheKey(file("/apps/b.desktop", 104), 2, aqua)));
  // 104 points at scale 2 are 208 pixels a side: 173,056 bytes, for one bitmap and not two.
  EXPECT_EQ(loader.cachedBytes(), 208 * 4 * 208);
  EXPECT_EQ(loader.singleSlot(104, 2)->identity.path, "/apps/b.desktop");
  // Other sizes (the rows') are not single slots.
  ASSERT_TRUE(loader.icon(file("/apps/a.desktop", 32), aqua, 2));
  ASSERT_TRUE(loader.icon(file("/apps/b.desktop", 32), aqua, 2));
  // b in the card's slot, plus a and b at 32 points.
  EXPECT_EQ(loader.cachedCount(), 3u);
}

TEST_F(IconLoaderTests, PastTheBoundTheLeastRecentlyUsedGoFirst) {
  // 64 points at scale 2: 128 × 128 pixels, 65,536 bytes; 32 of them fill the bound exactly.
  auto row = [](int i) { return file("/apps/" + std::to_string(i), 64); };
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(loader.icon(row(i), aqua, 2));
  EXPECT_EQ(loader.cachedBytes(), IconLoader::byteBound);
  EXPECT_EQ(loader.cachedCount(), 32u);
  ASSERT_TRUE(loader.icon(row(0), aqua, 2));  // asked again: now the most recent
  ASSERT_TRUE(loader.icon(row(32), aqua, 2));
  EXPECT_EQ(loader.cachedCount(), 32u);  // one out, and no more than needed
  EXPECT_EQ(loader.cachedBytes(), IconLoader::byteBound);
  EXPECT_TRUE(loader.isCached(loader.cacheKey(row(0), 2, aqua)));
  // Row 0 was the oldest until it was asked for again, which leaves row 1 as the one to go.
  EXPECT_FALSE(loader.isCached(loader.cacheKey(row(1), 2, aqua)));
  EXPECT_TRUE(loader.isCached(loader.cacheKey(row(2), 2, aqua)));

  // A bitmap larger than the whole bound stays, alone.
  ASSERT_TRUE(loader.icon(file("/apps/huge", 400), aqua, 2));
  EXPECT_EQ(loader.cachedCount(), 1u);
  EXPECT_EQ(loader.cachedBytes(), 800 * 4 * 800);
}

TEST_F(IconLoaderTests, NothingIsDrawnOrCachedWithoutAnAppearanceOrAPicture) {
  EXPECT_FALSE(loader.icon(file("/apps/a.desktop"), "NoSuchAppearance", 2));
  // Checked before the next requests, to show that an unknown appearance is turned down without
  // asking a source.
  EXPECT_EQ(counting.total(), 0);
  // 0.2 points at scale 2 are 0.4 pixels.
  EXPECT_FALSE(loader.icon(file("/apps/a.desktop", 0.2), aqua, 2));  // rounds to no pixels
  EXPECT_FALSE(loader.icon(file("/apps/missing"), aqua, 2));
  EXPECT_EQ(loader.cachedCount(), 0u);
  EXPECT_EQ(loader.cachedBytes(), 0);
}

// A row without a picture is asked for on every frame that draws it: the workspace is asked
// once per key, until the cache is pruned past it.
TEST_F(IconLoaderTests, AnEntryWithoutAPictureIsLookedUpOncePerKey) {
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(loader.icon(file("/apps/missing"), aqua, 2));
  EXPECT_EQ(counting.fileLookUps["/apps/missing"], 1);
  // Another scale is another key, so this asks again, as does the changed date below: 1 + 2 makes
  // the 3 lookups.
  EXPECT_FALSE(loader.icon(file("/apps/missing"), aqua, 1));
  EXPECT_FALSE(loader.icon(file("/apps/missing", 32, 5), aqua, 2));  // the entry changed
  EXPECT_EQ(counting.fileLookUps["/apps/missing"], 3);
  // A remembered miss does not count as a cached icon.
  EXPECT_EQ(loader.cachedCount(), 0u);

  // The row is still wanted at this scale, so its miss is remembered and the count stays at 3. The
  // empty list further down forgets it, which brings the fourth lookup.
  loader.keepOnly({file("/apps/missing")}, {2}, aqua);
  EXPECT_FALSE(loader.icon(file("/apps/missing"), aqua, 2));
  EXPECT_EQ(counting.fileLookUps["/apps/missing"], 3);
  loader.keepOnly({}, {2}, aqua);
  EXPECT_FALSE(loader.icon(file("/apps/missing"), aqua, 2));
  EXPECT_EQ(counting.fileLookUps["/apps/missing"], 4);
}

TEST_F(IconLoaderTests, KeepOnlyPrunesToTheWantedRowsAndRecounts) {
  std::vector<IconRequest> rows{file("/apps/a.desktop"), file("/apps/b.desktop"), file("/apps/c.desktop", 104)};
  loader.prepare(rows, {1, 2}, aqua);
  // Three rows at two scales. The 104-point row keeps both of its bitmaps because a card slot is
  // per side and scale.
  EXPECT_EQ(loader.cachedCount(), 6u);
  EXPECT_EQ(counting.total(), 6);
  loader.prepare(rows, {1, 2}, aqua);
  // The second prepare finds all six in the cache and asks for nothing.
  EXPECT_EQ(counting.total(), 6);

  loader.keepOnly({rows[0], rows[2]}, {2}, aqua);
  EXPECT_EQ(loader.cachedCount(), 2u);
  // One row icon of 16,384 bytes and one card icon of 173,056; what was pruned must leave the
  // total too.
  EXPECT_EQ(loader.cachedBytes(), 64 * 4 * 64 + 208 * 4 * 208);
  EXPECT_EQ(loader.recentlyUsed().size(), 2u);
  EXPECT_TRUE(loader.singleSlot(104, 2));
  // Scale 1 is not among the scales kept, so its card slot is emptied although the row itself
  // stays.
  EXPECT_FALSE(loader.singleSlot(104, 1));

  loader.keepOnly({}, {2}, aqua);
  EXPECT_EQ(loader.cachedCount(), 0u);
  EXPECT_EQ(loader.cachedBytes(), 0);
  EXPECT_TRUE(loader.recentlyUsed().empty());
  EXPECT_FALSE(loader.singleSlot(104, 2));
}

TEST_F(IconLoaderTests, ATypeIconWinsWheneverTheTypeIsValid) {
  IconRequest typed = file("/data/report.bin");
  typed.entry.iconType = "application/pdf";
  auto image = loader.icon(typed, aqua, 1);
  ASSERT_TRUE(image);
  // Green is the type source's colour, so the picture did not come from the file.
  EXPECT_EQ(image->pixel(16, 16), (platform::Rgba8{0, 255, 0, 255}));
  EXPECT_EQ(counting.typeLookUps["application/pdf"], 1);
  EXPECT_TRUE(counting.fileLookUps.empty());

  IconRequest malformed = file("/data/other.bin");
  malformed.entry.iconType = "not a type";
  ASSERT_TRUE(loader.icon(malformed, aqua, 1));
  // The text is no valid type, so the loader falls back to the file's own icon.
  EXPECT_EQ(counting.fileLookUps["/data/other.bin"], 1);
}

TEST_F(IconLoaderTests, EmojiAreDrawnFromTheirText) {
  IconRequest emoji{IconSubject{"emoji:1F600", IconSubject::Kind::emoji, "😀", {}, {}}, 32};
  auto image = loader.icon(emoji, aqua, 2);
  ASSERT_TRUE(image);
  // Neither source was asked, so the picture comes from the subject's text.
  EXPECT_EQ(counting.total(), 0);
  EXPECT_EQ(image->pixelWidth(), 64);
  // The face fills the middle with colour; the corners stay clear.
  auto centre = image->pixel(32, 32);
  EXPECT_GT(centre.alpha, 200);
  EXPECT_GT(centre.red, centre.blue);  // a yellow face, not a black glyph
  EXPECT_EQ(image->pixel(0, 0).alpha, 0);
  // Writes the picture out for looking at, only when the variable names a folder; the checks above
  // do not depend on it.
  if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
    std::filesystem::create_directories(folder);
    (void)image->writePNG(std::filesystem::path(folder) / "icon-loader-emoji-32@2x.png");
  }
}

}  // namespace
}  // namespace kivo
