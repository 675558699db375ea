/*
 * Checks two things that shape the pointer: cursor files, decoded directly or looked up by theme,
 * and the preferences an XSETTINGS manager publishes. The cursor tests write their own small
 * Xcursor files, in memory or in a temporary folder tree, so no installed theme matters. The
 * settings test starts a real xsettingsd on the fixture's X server and waits until its values show
 * up in current().
 */
#include "platform/system/CursorTheme.h"
#include "platform/system/DesktopSettings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/FileManager.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/tests/X11TestSupport.h"
#include "support/BackgroundTool.h"
#include "support/XcursorFile.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::XcursorPicture;

TEST(CursorThemeTests, TheNearestSizeIsReadAndBrokenFilesGiveNone) {
  auto file = testing::xcursorFile({{.nominal = 24, .side = 24, .hotX = 4, .hotY = 5, .argb = 0xff102030},
                                    {.nominal = 48, .side = 48, .hotX = 8, .hotY = 10, .argb = 0x80000000}});
  auto small = CursorTheme::decode(file, 24);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->image.pixelWidth(), 24);
  EXPECT_EQ(small->hotSpot, (Point{4, 5}));
  // 40 is 16 away from 24 but only 8 away from 48, so the larger picture is taken, with its own
  // hot spot unscaled.
  auto large = CursorTheme::decode(file, 40);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->image.pixelWidth(), 48);
  EXPECT_EQ(large->hotSpot, (Point{8, 10}));
  // Every cut of the file ends inside a picture or its table: none, never a read past the end.
  for (std::size_t cut = 0; cut + 1 < file.size(); cut += 97) {
    EXPECT_FALSE(CursorTheme::decode(std::span(file).first(cut), 48)) << cut;
  }
  auto notACursor = file;
  // Only the signature is spoiled; the rest of the file would still decode.
  notACursor[0] = 'Y';
  EXPECT_FALSE(CursorTheme::decode(notACursor, 24));
  // A hot spot at x = 30 lies outside a picture 24 wide, which makes the file invalid.
  auto hotOutside = testing::xcursorFile({{.nominal = 24, .side = 24, .hotX = 30}});
  EXPECT_FALSE(CursorTheme::decode(hotOutside, 24));
}

TEST(CursorThemeTests, NamesAreTriedInOrderThroughTheInheritedThemes) {
  fs::path root = *defaultFileManager().makeTemporaryDirectory("kivo-cursors");
  fs::path user = root / "user", system = root / "system";
  // Each file has its own hotX, so the loaded hot spot tells which file was found.
  testing::writeXcursorFile(system / "Base/cursors/left_ptr", {{.hotX = 1}});
  testing::writeXcursorFile(system / "Base/cursors/grab", {{.hotX = 2}});
  testing::writeXcursorFile(user / "Base/cursors/hand1", {{.hotX = 3}});
  fs::create_directories(user / "Child/cursors");
  // "Missing" exists in neither folder and has to be skipped, and the blank after the comma must
  // not become part of the name "Base".
  std::ofstream(user / "Child/index.theme") << "[Icon Theme]\nName=Child\nInherits=Missing, Base\n";
  // A circle of themes ends.
  std::ofstream(system / "Base/index.theme") << "[Icon Theme]\nInherits=Child\n";
  std::vector<fs::path> folders{user, system};
  std::vector<std::string> hand{"grab", "hand1"};
  // "grab" is sought through Child, Missing and Base in both folders before "hand1" is tried at
  // all. It turns up in system/Base with x = 2, although user/Base has a "hand1" with x = 3.
  auto found = CursorTheme::load(hand, "Child", 24, folders);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->hotSpot.x, 2) << "the first name wins over a later one in a nearer folder";
  std::vector<std::string> unknown{"no-such-cursor"};
  EXPECT_FALSE(CursorTheme::load(unknown, "Child", 24, folders));
  // From the user folder this path would lead to a real theme that has "grab", so the refusal
  // comes from the name and not from a missing file.
  EXPECT_FALSE(CursorTheme::load(hand, "../system/Base", 24, folders)) << "a theme name is no path";
  fs::remove_all(root);
}

// The desktop's preferences as its XSETTINGS manager (xsettingsd) publishes them.
class X11DesktopSettingsTests : public X11Fixture {};

TEST_F(X11DesktopSettingsTests, TheSettingsManagersDoubleClickTimeAndCursorThemeServe) {
  auto settings = DesktopSettings::makeReal(*connection);
  ::unsetenv("XCURSOR_THEME");
  ::unsetenv("XCURSOR_SIZE");
  EXPECT_EQ(settings->current(), DesktopPreferences{}) << "no manager: 0.5 s, the default theme at 24";

  fs::path folder = *defaultFileManager().makeTemporaryDirectory("kivo-xsettings");
  // The time is published in milliseconds and read in seconds: 250 becomes 0.25.
  std::ofstream(folder / "xsettingsd.conf") << "Net/DoubleClickTime 250\nGtk/CursorThemeName \"Fixture\"\n"
                                               "Gtk/CursorThemeSize 32\nNet/ThemeName \"Adwaita\"\n";
  testing::BackgroundTool manager(server->displayName(), {"xsettingsd", "-c", (folder / "xsettingsd.conf").string()});
  ASSERT_TRUE(manager.started());
  DesktopPreferences published{.doubleClickInterval = 0.25, .cursorTheme = "Fixture", .cursorSize = 32};
  // The manager is a separate process and publishes in its own time, so the values are polled for.
  EXPECT_TRUE(waitFor([&] { return settings->current() == published; })) << settings->current().cursorTheme;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace platform
