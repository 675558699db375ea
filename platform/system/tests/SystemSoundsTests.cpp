/*
 * Checks how sound files turn into sound ids in two implementations. The Canberra one gets a
 * temporary folder laid out like a data directory, with a freedesktop theme inside, and must
 * resolve either a platform path or a plain file. The simulated one knows just the paths a test
 * has added, and keeps what was played.
 */
#include "platform/system/CanberraSystemSounds.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/FileManager.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class CanberraSoundsTest : public ::testing::Test {
 protected:
  CanberraSoundsTest() { root = *defaultFileManager().makeTemporaryDirectory("kivo-sounds"); }
  ~CanberraSoundsTest() override { fs::remove_all(root); }
  // Writes four bytes, not a playable sound: the tests need the file to exist, not to decode. The
  // folders come first because ofstream creates none.
  void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "RIFF";
  }
  fs::path root;
};

TEST_F(CanberraSoundsTest, APlatformSoundPlaysItsThemeCounterpartAndAFileItself) {
  touch(root / "second/sounds/freedesktop/stereo/complete.oga");
  touch(root / "own.wav");
  // Nothing was created under "first", so the search has to go on to the second folder.
  CanberraSystemSounds sounds({root / "first", root / "second"});
  auto glass = sounds.create("/System/Library/Sounds/Glass.aiff");
  ASSERT_TRUE(glass);
  EXPECT_EQ(sounds.fileOf(*glass), root / "second/sounds/freedesktop/stereo/complete.oga");
  auto own = sounds.create(root / "own.wav");
  ASSERT_TRUE(own);
  EXPECT_NE(*own, *glass);
  sounds.play(*own);  // with no sound device this is silence, not a failure
  EXPECT_EQ(sounds.dispose(*glass), SystemSoundStatus::noErr);
  EXPECT_EQ(sounds.dispose(*glass), SystemSoundStatus::badSpecifier);
  EXPECT_FALSE(sounds.fileOf(*glass));
}

TEST_F(CanberraSoundsTest, WithoutAThemeThePlatformsSoundsCannotBeMade) {
  CanberraSystemSounds sounds({root});
  for (const char* missing : {"/System/Library/Sounds/Glass.aiff", "/Library/Sounds/Unknown.aiff", "/nowhere.wav"}) {
    EXPECT_EQ(sounds.create(missing).error(), SystemSoundStatus::unspecified) << missing;
  }
}

TEST(SimulatedSoundsTests, OnlyAddedFilesBecomeSoundsAndPlaysAreKept) {
  SimulatedSystemSounds sounds;
  sounds.addSoundFile("/System/Library/Sounds/Glass.aiff");
  // Same file name, other folder: the whole path has to match.
  EXPECT_FALSE(sounds.create("/Library/Sounds/Glass.aiff"));
  auto id = sounds.create("/System/Library/Sounds/Glass.aiff");
  ASSERT_TRUE(id);
  sounds.play(*id);
  EXPECT_EQ(sounds.played(), std::vector<fs::path>{"/System/Library/Sounds/Glass.aiff"});
  EXPECT_EQ(sounds.tried().size(), 2u);
}

}  // namespace
}  // namespace platform
