#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::KivoOnX11;

// Kivo on an X server of the test's own. A person opens the file search page from the panel,
// adds a folder outside the home through the page's open panel, typing its path, and then finds
// a file of that folder in the panel: Return opens it with its default app, which notes the path.
class X11FileSearchEndToEndTests : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string failed = kivo.prepare("kivo-file-search-e2e");
    ASSERT_TRUE(failed.empty()) << failed;
    kivo.useOwnBundle();
    kivo.storeSettings("");
    outside = kivo.home.parent_path() / ("kivo-e2e-havn-" + std::to_string(::getpid()));
    fs::remove_all(outside);
    fs::create_directories(outside);
    report = outside / "fyrtaarnsrapport.kivorapport";
    std::ofstream(report) << "lys\n";
    // The file's type, opened by default with an entry that writes the path it was given.
    opened = kivo.home / "opened";
    std::ofstream(kivo.home / ".local/share/applications/opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Rapportlæser\nNoDisplay=true\nMimeType=application/x-kivo-rapport;\n"
           "Exec=sh -c 'echo \"$1\" > " << opened.string() << "' sh %f\n";
    std::ofstream(kivo.home / ".config/mimeapps.list") << "[Default Applications]\napplication/x-kivo-rapport=opener.desktop\n";
    fs::create_directories(kivo.home / ".local/share/mime/packages");
    std::ofstream(kivo.home / ".local/share/mime/packages/kivo-rapport.xml")
        << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
           "<mime-type type=\"application/x-kivo-rapport\"><comment>Rapport</comment>"
           "<glob pattern=\"*.kivorapport\"/></mime-type></mime-info>\n";
    ASSERT_EQ(std::system(("update-mime-database " + (kivo.home / ".local/share/mime").string() + " >/dev/null 2>&1").c_str()), 0);
    failed = kivo.start();
    ASSERT_TRUE(failed.empty()) << failed;
  }
  void TearDown() override {
    kivo.stop();
    fs::remove_all(outside);
  }

  std::string xdotool(const std::vector<std::string>& arguments) {
    auto result = kivo.xvfb->run("xdotool", arguments);
    return result ? result->standardOutput : std::string();
  }
  std::string windowOfClass(const std::string& name) {
    std::string found = xdotool({"search", "--onlyvisible", "--classname", name});
    return found.substr(0, found.find('\n'));
  }
  std::string window(const std::string& name) {
    std::string found = xdotool({"search", "--onlyvisible", "--name", name});
    return found.substr(0, found.find('\n'));
  }
  int count(const std::string& text) {
    std::string log = kivo.log();
    int n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  void openPanelAndType(const std::string& text) {
    xdotool({"key", "--clearmodifiers", "ctrl+space"});
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return !window("^Kivo$").empty(); }, 10s)) << kivo.log();
    // The window manager hands the shown panel the keyboard before the person types.
    std::this_thread::sleep_for(300ms);
    xdotool({"type", "--delay", "30", text});
    std::this_thread::sleep_for(400ms);
  }
  void screenshot(const std::string& name) {
    if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
      fs::create_directories(folder);
      (void)kivo.xvfb->run("import", {"-window", "root", (fs::path(folder) / (name + ".png")).string()});
    }
  }

  KivoOnX11 kivo;
  fs::path outside, report, opened;
};

TEST_F(X11FileSearchEndToEndTests, AFolderAddedOnThePageIsIndexedAndItsFileFoundInThePanel) {
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return count("Filindeks bygget") >= 1; }, 30s)) << kivo.log();
  // The panel's "File Search" entry opens the settings program on the file search page. A Kivo
  // too busy to answer the settings program's first question ends it, as it should: ask again.
  std::string settings;
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        openPanelAndType("File Search");
        xdotool({"key", "Return"});
        return KivoOnX11::waitFor(
            [&] {
              settings = windowOfClass("^KivoSettings$");
              return !settings.empty();
            },
            15s);
      },
      60s))
      << kivo.log();
  // Add Folder… at the footer's leading edge, clicked until its open panel comes: a busy machine
  // may show the window a moment before the page has glided in (the Features tab has no control
  // at that point, so an early click does nothing).
  std::string chooser;
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        xdotool({"mousemove", "--window", settings, "116", "557", "click", "1"});
        return KivoOnX11::waitFor(
            [&] {
              chooser = window("^Choose folders for Kivo to index$");
              return !chooser.empty();
            },
            2s);
      },
      40s))
      << "the open panel did not come\n"
      << kivo.log();
  screenshot("x11-file-search-page");
  // The window manager gives the panel the keyboard before the person types.
  KivoOnX11::waitFor([&] { return xdotool({"getwindowfocus"}).find(chooser) != std::string::npos; }, 5s);
  std::this_thread::sleep_for(200ms);
  // The location field has the keyboard with its text selected: the typed path replaces it.
  xdotool({"type", "--delay", "20", outside.string()});
  xdotool({"key", "Return"});
  std::this_thread::sleep_for(300ms);
  screenshot("x11-file-search-open-panel");
  xdotool({"key", "ctrl+Return"});
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return window("^Choose folders for Kivo to index$").empty(); }, 10s));

  // Kivo took the new rule list and built its index again with the folder in it.
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return count("Filindeks bygget") >= 2; }, 30s)) << kivo.log();
  std::this_thread::sleep_for(500ms);
  screenshot("x11-file-search-page-added");
  openPanelAndType("fyrtaarnsrap");
  screenshot("x11-file-search-found");
  xdotool({"key", "Return"});
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        std::error_code error;
        return fs::exists(opened) && fs::file_size(opened, error) > 0;
      },
      10s))
      << "the file was not found or not opened:\n"
      << kivo.log();
  std::string path;
  std::getline(std::ifstream(opened), path);
  EXPECT_EQ(path, report.string());
}

}  // namespace
}  // namespace kivo
