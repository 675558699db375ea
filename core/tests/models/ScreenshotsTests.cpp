/*
 * Checks the rules that decide which files count as new screenshots: the stored settings, the
 * folder path, the thumbnail switch, the watch that judges one file at a time, and the file-name
 * patterns. Preferences live in in-memory defaults and files in two maps, so nothing here depends
 * on the disk. The watch gets two callbacks, one giving a file's facts by path and one giving its
 * attribute by inode, and it remembers inodes it has judged. The order of the judge calls
 * therefore matters.
 */
#include "core/models/ScreenshotsSettings.h"

#include <gtest/gtest.h>

namespace {

using kivo::ScreenshotFile;
using kivo::ScreenshotsSettings;
using kivo::ScreenshotVerdict;
using kivo::ScreenshotWatch;
namespace Screenshots = kivo::Screenshots;

// Gives the bytes a file's attribute would hold. The encoded result is dereferenced directly, so
// pass only values that can be encoded.
platform::PlistData plist(platform::PlistValue value) {
  return *platform::PropertyList::encode(value, platform::PropertyList::Format::binary);
}

TEST(Screenshots, SettingsFoldersAndThumbnails) {
  // "History" with a capital is not accepted as a stored destination, so the read falls back to
  // the clipboard.
  auto defaults = platform::makeMemoryDefaults({{"screenshotsDestination", "History"}});
  EXPECT_FALSE(Screenshots::isEnabled(*defaults));
  EXPECT_EQ(Screenshots::destination(*defaults), ScreenshotsSettings::Destination::clipboard);
  Screenshots::setDestination(ScreenshotsSettings::Destination::history, *defaults);
  EXPECT_EQ(Screenshots::destination(*defaults), ScreenshotsSettings::Destination::history);

  EXPECT_EQ(ScreenshotsSettings::initFromPropertyList(platform::PlistValue(ScreenshotsSettings{
                ScreenshotsSettings::Destination::history}.propertyList())),
            ScreenshotsSettings{ScreenshotsSettings::Destination::history});
  // The value must be a dictionary with a usable destination: a number in its place, or a bare
  // string instead of the dictionary, gives no settings at all.
  EXPECT_FALSE(ScreenshotsSettings::initFromPropertyList(
      platform::PlistValue(platform::PlistDictionary{{"destination", 1}})));
  EXPECT_FALSE(ScreenshotsSettings::initFromPropertyList(platform::PlistValue("history")));

  const std::string home = "/Users/me";
  // A missing, empty or relative location and another user's "~bob" fall back to the Desktop under
  // home. "~" alone or before a slash expands to home, and trailing slashes are dropped, except
  // that "/" stays whole.
  for (auto [location, expected] : std::initializer_list<std::pair<std::optional<std::string>, std::string>>{
           {std::nullopt, "/Users/me/Desktop"}, {"", "/Users/me/Desktop"}, {"Pictures/Shots", "/Users/me/Desktop"},
           {"~", "/Users/me"}, {"~/Pictures/Shots/", "/Users/me/Pictures/Shots"}, {"~bob/x", "/Users/me/Desktop"},
           {"/Volumes/Shots//", "/Volumes/Shots"}, {"/", "/"}}) {
    EXPECT_EQ(Screenshots::folderPath(location, home), expected) << location.value_or("<none>");
  }

  auto capture = platform::makeMemoryDefaults();
  EXPECT_TRUE(Screenshots::showsThumbnail(*capture));
  Screenshots::setShowsThumbnail(false, *capture);
  EXPECT_FALSE(Screenshots::showsThumbnail(*capture));
  Screenshots::setShowsThumbnail(true, *capture);
  // Showing the thumbnail is the default, so switching it back on removes the key instead of
  // storing true.
  EXPECT_FALSE(capture->hasObject(Screenshots::thumbnailKey));
}

TEST(ScreenshotWatch, CopiesOnlyNewScreenCapturesOfTheFolder) {
  platform::PlistDate started{1000};
  ScreenshotWatch watch("/Users/me/Desktop/", started, Screenshots::defaultLimit);
  EXPECT_EQ(watch.folder, "/Users/me/Desktop");

  std::map<std::string, ScreenshotFile> files;
  // Keyed by inode because the watch asks for the attribute by file, not by path; nullopt stands
  // for a file without the attribute.
  std::map<std::uint64_t, std::optional<platform::PlistData>> attributes;
  auto add = [&](const std::string& name, std::uint64_t inode, double born, std::int64_t size, bool regular,
                 std::optional<platform::PlistData> attribute) {
    files["/Users/me/Desktop/" + name] = {inode, {born}, size, regular};
    attributes[inode] = std::move(attribute);
  };
  auto judge = [&](const std::string& name) {
    return watch.judge(
        "/Users/me/Desktop/" + name,
        [&](const std::string& path) -> std::optional<ScreenshotFile> {
          auto found = files.find(path);
          if (found == files.end()) return std::nullopt;
          return found->second;
        },
        [&](const ScreenshotFile& file) { return attributes[file.inode]; });
  };
  auto yes = plist(true);
  // Both bounds are inclusive: born at 1000, the very moment the watch started, and exactly
  // defaultLimit bytes long, this file is still copied. One byte more gives tooLarge.
  add("Shot.png", 1, 1000, Screenshots::defaultLimit, true, yes);
  add("Big.png", 2, 1001, Screenshots::defaultLimit + 1, true, yes);
  // From here each file breaks one condition: wrong extension, no extension, not a regular file,
  // born a second before the start, no attribute, the number 1 instead of true, false, and a place
  // in a subfolder.
  add("Screenshot.txt", 3, 1001, 10, true, yes);
  add("noextension", 4, 1001, 10, true, yes);
  add("Link.png", 5, 1001, 10, false, yes);
  add("Old.png", 6, 999, 10, true, yes);
  add("Plain.png", 7, 1001, 10, true, std::nullopt);
  add("One.png", 8, 1001, 10, true, plist(1));
  add("False.png", 9, 1001, 10, true, plist(false));
  add("sub/Deep.png", 10, 1001, 10, true, yes);

  EXPECT_EQ(judge("Shot.png"), ScreenshotVerdict::copy);
  EXPECT_EQ(judge("Big.png"), ScreenshotVerdict::tooLarge);
  // Asking again gives ignore, also for the file that was too large, since both inodes were
  // remembered the first time.
  EXPECT_EQ(judge("Shot.png"), ScreenshotVerdict::ignore);
  EXPECT_EQ(judge("Big.png"), ScreenshotVerdict::ignore);
  for (const char* ignored : {"Screenshot.txt", "noextension", "Link.png", "Old.png", "Plain.png", "One.png",
                              "False.png", "sub/Deep.png", "Missing.png"}) {
    EXPECT_EQ(judge(ignored), ScreenshotVerdict::ignore) << ignored;
  }

  // Inodes 1 and 2 are already remembered, so 32 more push them out and the count stays at 32.
  for (std::uint64_t inode = 100; inode < 132; ++inode) {
    add("S" + std::to_string(inode) + ".png", inode, 1001, 10, true, yes);
    ASSERT_EQ(judge("S" + std::to_string(inode) + ".png"), ScreenshotVerdict::copy);
  }
  EXPECT_EQ(watch.inodes.size(), 32u);
  EXPECT_EQ(judge("Shot.png"), ScreenshotVerdict::copy);  // forgotten after 32 newer ones
}

TEST(Screenshots, TheDesktopsToolsNamesAreScreenshotNames) {
  for (const char* name : {"/s/Screenshot from 2025-03-14 09-26-53.png", "/s/Screenshot_20250314_092653.png",
                           "/s/Screenshot_2025-03-14_09-26-53.png", "/s/Skærmbillede fra 2025-03-14 09-26-53.png",
                           "/s/2025-03-14_09-26.png", "/s/2025-03-14-092653_1920x1080_scrot.png", "/s/screenshot.png"}) {
    EXPECT_TRUE(Screenshots::hasScreenshotName(name)) << name;
  }
  // A year alone or another word with a number is not enough, and the folder "Screenshots" does
  // not count: the file's own name decides.
  for (const char* name : {"/s/holiday.png", "/s/2025 budget.png", "/s/Scan 12.png", "/Screenshots/cat.png",
                           "/s/IMG-2025.png"}) {
    EXPECT_FALSE(Screenshots::hasScreenshotName(name)) << name;
  }
}

}  // namespace
