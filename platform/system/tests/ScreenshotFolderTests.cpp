/*
 * Checks how the screenshot folder is worked out from the settings of desktop tools. The fixture
 * writes those files under a temporary home and answers the environment and GNOME lookups from its
 * own fields, so the real user's settings play no part. configured() gives only a folder that a
 * setting names, while folder() falls back to Screenshots inside the pictures folder.
 */
#include "platform/system/ScreenshotFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/foundation/FileManager.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A home of the test's own, with the settings files the desktop's screenshot tools write.
struct ScreenshotFolderTests : ::testing::Test {
  // The fields below are built from root and home, so this order of declaration has to stay.
  fs::path root = *defaultFileManager().makeTemporaryDirectory("kivo-screenshot-folder");
  fs::path home = root / "home";
  std::map<std::string, std::string> variables{{"HOME", home.string()}};
  std::optional<std::string> gnome;

  ~ScreenshotFolderTests() override { fs::remove_all(root); }

  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((home / relative).parent_path());
    // The unnamed stream is closed at the end of the statement, so the text is in the file before
    // a lookup reads it.
    std::ofstream(home / relative) << text;
  }
  ScreenshotFolder::Sources sources() {
    ScreenshotFolder::Sources s;
    // Both lookups capture this and read the fields when called, so the result must not outlive
    // the fixture.
    s.environment = [this](std::string_view name) -> std::optional<std::string> {
      auto found = variables.find(std::string(name));
      if (found == variables.end()) return std::nullopt;
      return found->second;
    };
    s.gnomeScreenshot = [this] { return gnome; };
    return s;
  }
};

TEST_F(ScreenshotFolderTests, WithoutAToolsSettingItIsThePicturesFoldersScreenshots) {
  EXPECT_EQ(ScreenshotFolder::configured(sources()), std::nullopt);
  EXPECT_EQ(ScreenshotFolder::folder(sources()), home / "Pictures/Screenshots");
  // The pictures folder as the user's folders name it (here in Danish).
  write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Skrivebord\"\n"
                                  "XDG_PICTURES_DIR=\"$HOME/Billeder\"\n");
  // $HOME in the file is replaced by the home from the sources.
  EXPECT_EQ(ScreenshotFolder::folder(sources()), home / "Billeder/Screenshots");
}

TEST_F(ScreenshotFolderTests, TheDesktopsOwnToolsSettingNamesTheFolder) {
  // All four settings exist at once, so XDG_CURRENT_DESKTOP alone decides between them. LXQt gets
  // the flameshot folder.
  write(".config/flameshot/flameshot.ini", "[General]\nsavePath=" + (home / "Flame").string() + "\nsavePathFixed=true\n");
  // The value is a file URL: its scheme and closing slash are dropped and %20 becomes a space.
  write(".config/spectaclerc", "[General]\nlaunchAction=TakeFullscreenScreenshot\n[ImageSave]\n"
                               "imageSaveLocation=file://" + (home / "Bilder/Bildschirm%20fotos").string() + "/\n");
  write(".config/xfce4/xfce4-screenshooter", "[Screenshooter]\nscreenshot_dir=file://" + (home / "Xfce").string() + "\n");
  gnome = "~/Gnome shots";
  struct Case {
    const char* desktop;
    fs::path expected;
  };
  // The variable may be a colon-separated list, and ubuntu:GNOME has to be recognised as GNOME.
  for (const auto& c : std::vector<Case>{{"KDE", home / "Bilder/Bildschirm fotos"},
                                         {"XFCE", home / "Xfce"},
                                         {"ubuntu:GNOME", home / "Gnome shots"},
                                         {"LXQt", home / "Flame"}}) {
    variables["XDG_CURRENT_DESKTOP"] = c.desktop;
    EXPECT_EQ(ScreenshotFolder::folder(sources()), c.expected) << c.desktop;
  }
  // A setting that names no absolute folder names none.
  fs::remove_all(home / ".config");
  gnome = "relative/shots";
  EXPECT_EQ(ScreenshotFolder::configured(sources()), std::nullopt);
}

}  // namespace
}  // namespace platform
