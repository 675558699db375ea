/*
 * Checks X11Displays on a live X screen, and the record it keeps of the gamma tables it replaces.
 * The first change of a table puts the original on file; when the object ends, the original is
 * written back and the file removed. A file still present when a new object starts means that the
 * last run did not finish, and its tables are restored then. The tests therefore make several
 * objects one after another, with scopes marking where each one ends.
 */
#include "platform/system/X11Displays.h"

#include "platform/foundation/FileManager.h"
#include "platform/system/tests/x11/X11SystemFixture.h"

namespace platform {
namespace {

// Gives each test a folder of its own for the record, so a file left by one test is not taken for
// an unfinished run by the next.
class X11DisplaysTests : public X11SystemFixture {
 protected:
  void SetUp() override {
    X11SystemFixture::SetUp();
    auto folder = defaultFileManager().makeTemporaryDirectory("kivo-gamma");
    ASSERT_TRUE(folder);
    // The local result has the same name as the field, hence the this.
    this->folder = *folder;
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    X11SystemFixture::TearDown();
  }

  // Scales a ramp that ends at 1, so the last values are 1.0 for red, 0.8 for green and 0.5 for
  // blue: a different number for each channel, which shows up any mix-up.
  static GammaChannels warm(std::size_t n) {
    GammaChannels table = GammaChannels::identity(n);
    for (auto& v : table.blue) v *= 0.5f;
    for (auto& v : table.green) v *= 0.8f;
    return table;
  }

  std::filesystem::path folder;
};

TEST_F(X11DisplaysTests, TheScreenIsListedAndThePointerFoundOnIt) {
  X11Displays displays(*connection, folder / "gamma.plist");
  auto all = displays.displays();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].frame, (Rect{0, 0, 1280, 800}));
  EXPECT_TRUE(all[0].isMain);
  // The length of a UUID as text: 32 digits and 4 hyphens.
  EXPECT_EQ(all[0].uuid.size(), 36u);
  EXPECT_EQ(displays.mainDisplay(), all[0].id);
  tool("xdotool", {"mousemove", "300", "200"});
  EXPECT_EQ(displays.cursorLocation(), (Point{300, 200}));
  EXPECT_EQ(displays.displaysContaining({300, 200}, 1), std::vector{all[0].id});
  // The screen is 1280 wide, so 2000 lies to the right of it.
  EXPECT_TRUE(displays.displaysContaining({2000, 200}, 1).empty());
}

TEST_F(X11DisplaysTests, AGammaTableIsWrittenReadBackAndRestoredWhenTheAreaEnds) {
  GammaChannels original;
  DisplayID id = 0;
  {
    // The scope matters: its end destroys the object, and that is what restores the table.
    X11Displays displays(*connection, folder / "gamma.plist");
    id = displays.displays().front().id;
    std::uint32_t capacity = displays.gammaTableCapacity(id);
    ASSERT_GT(capacity, 1u);
    ASSERT_EQ(displays.transferTable(id, original), 0);
    ASSERT_EQ(original.size(), capacity);

    ASSERT_EQ(displays.setTransferTable(id, warm(capacity)), 0);
    GammaChannels now;
    ASSERT_EQ(displays.transferTable(id, now), 0);
    // X keeps ramps as 16-bit numbers, so 0.5 comes back off by about 0.000008, well within the
    // tolerance.
    EXPECT_NEAR(now.blue.back(), 0.5f, 1e-4);
    EXPECT_NEAR(now.green.back(), 0.8f, 1e-4);
    EXPECT_NEAR(now.red.back(), 1.0f, 1e-4);
    EXPECT_TRUE(std::filesystem::exists(folder / "gamma.plist")) << "the original is on record while changed";

    // A second change still keeps the first original.
    ASSERT_EQ(displays.setTransferTable(id, GammaChannels::identity(2)), 0);
    EXPECT_NE(displays.setTransferTable(id, GammaChannels{}), 0) << "an empty table is refused";
    EXPECT_NE(displays.setTransferTable(0xDEAD, warm(4)), 0) << "an unknown display is refused";
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "gamma.plist"));
  // No record is left for this object to restore from, so it reads the table as the first one left
  // it.
  X11Displays again(*connection, folder / "gamma.plist");
  GammaChannels after;
  ASSERT_EQ(again.transferTable(id, after), 0);
  ASSERT_EQ(after.size(), original.size());
  // Every seventh entry is compared, enough to tell the original curve from a changed one.
  for (std::size_t i = 0; i < after.size(); i += 7) EXPECT_NEAR(after.blue[i], original.blue[i], 1e-4);
}

TEST_F(X11DisplaysTests, TablesLeftBehindByARunThatDiedArePutBackAtTheNextStart) {
  GammaChannels original;
  DisplayID id = 0;
  {
    X11Displays displays(*connection, folder / "gamma.plist");
    id = displays.displays().front().id;
    ASSERT_EQ(displays.transferTable(id, original), 0);
    ASSERT_EQ(displays.setTransferTable(id, warm(original.size())), 0);
    // The process dies here: what stays is the file and the changed table.
    std::filesystem::copy_file(folder / "gamma.plist", folder / "kept.plist");
  }
  // The end of the scope restored the original table, unlike a real crash. A second object with
  // its own record changes it again, so that the screen looks as the dead run would have left it.
  X11Displays writer(*connection, folder / "other.plist");
  ASSERT_EQ(writer.setTransferTable(id, warm(original.size())), 0);
  // Puts the saved record where the next object looks for it.
  std::filesystem::rename(folder / "kept.plist", folder / "gamma.plist");
  std::filesystem::remove(folder / "other.plist");

  X11Displays next(*connection, folder / "gamma.plist");
  GammaChannels now;
  ASSERT_EQ(next.transferTable(id, now), 0);
  // The changed table would give half of this value, so a match shows that the start restored it.
  EXPECT_NEAR(now.blue.back(), original.blue.back(), 1e-4);
  EXPECT_FALSE(std::filesystem::exists(folder / "gamma.plist"));
}

TEST(GammaOriginalsTests, AFileOfAnotherSessionOrThatDoesNotDecodeRestoresNothing) {
  auto folder = *defaultFileManager().makeTemporaryDirectory("kivo-gamma");
  {
    GammaOriginals kept(folder / "g.plist", ":7");
    // The two tables differ in length, 4 and 8, so the size alone tells below which one was kept.
    kept.keep(63, GammaChannels::identity(4));
    kept.keep(63, GammaChannels::identity(8));
  }
  // Each check makes a new object, so the answer comes from the file and not from memory.
  EXPECT_EQ(GammaOriginals(folder / "g.plist", ":7").leftBehind().at(63).size(), 4u) << "the first original stays";
  EXPECT_TRUE(GammaOriginals(folder / "g.plist", ":8").leftBehind().empty());
  // Replaces the record with text that cannot be decoded; the result must be an empty set, not a
  // failure.
  ASSERT_TRUE(defaultFileManager().writeAtomically(folder / "g.plist", std::string_view("not a property list")));
  EXPECT_TRUE(GammaOriginals(folder / "g.plist", ":7").leftBehind().empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace platform
