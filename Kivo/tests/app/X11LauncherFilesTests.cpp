#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Kivo/tests/support/KivoOnX11.h"
#include "core/search/LaunchHistory.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::KivoOnX11;

// Kivo's built program on an X server of the test's own, with file search and its prefix on, over
// a home whose files a small app of the fixture opens (noting the path it got). What the person
// sees is read off the screen; what Kivo learned, off what the opener was handed.
class X11LauncherFilesTest : public ::testing::Test {
 protected:
  void prepare(const std::string& name, const std::string& settings) {
    auto prepared = kivo.prepare(name);
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings("<key>fileSearchEnabled</key><true/><key>fileSearchPrefixEnabled</key><true/>" + settings);
    const fs::path& home = kivo.home;
    fs::create_directories(home / "Documents");
    std::ofstream(home / ".local/share/applications/opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Rapportlæser\nNoDisplay=true\nMimeType=application/x-kivo-rapport;\n"
           "Exec=sh -c 'echo \"$1\" >> " << (home / "opened").string() << "' sh %f\n";
    std::ofstream(home / ".config/mimeapps.list") << "[Default Applications]\napplication/x-kivo-rapport=opener.desktop\n";
    fs::create_directories(home / ".local/share/mime/packages");
    std::ofstream(home / ".local/share/mime/packages/kivo-rapport.xml")
        << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
           "<mime-type type=\"application/x-kivo-rapport\"><comment>Rapport</comment>"
           "<glob pattern=\"*.kivorapport\"/></mime-type></mime-info>\n";
    ASSERT_EQ(std::system(("update-mime-database " + (home / ".local/share/mime").string() + " >/dev/null 2>&1").c_str()), 0);
  }
  void start() {
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  void TearDown() override { kivo.stop(); }

  void key(const std::string& chord) { ASSERT_TRUE(kivo.key(chord)); }
  void type(const std::string& text) { ASSERT_TRUE(kivo.type(text)); }
  // The person types once the panel holds the keyboard, which the window manager hands it a
  // while after the window shows.
  void showPanel() { ASSERT_TRUE(kivo.showPanel()) << kivo.log(); }
  void waitForIndex() {
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return kivo.log().find("Filindeks bygget") != std::string::npos; }, 15000ms))
        << kivo.log();
  }
  std::vector<std::string> opened() {
    std::vector<std::string> lines;
    std::ifstream file(kivo.home / "opened");
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  // Opens what the query's first row is and waits for the opener to be handed one more path.
  void openFirst(const std::string& query) {
    std::size_t before = opened().size();
    showPanel();
    type(query);
    std::this_thread::sleep_for(600ms);
    key("Return");
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return opened().size() > before; }, 8000ms)) << kivo.log();
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 3000ms));
  }
  // The screen as a person sees it now.
  std::optional<platform::Image> screen() {
    fs::path file = kivo.home / "screen.png";
    fs::remove(file);
    auto taken = kivo.xvfb->run("import", {"-window", "root", file.string()});
    if (!taken || !taken->status.succeeded()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = platform::Image::fromBytes(bytes);
    if (!image) return std::nullopt;
    return *image;
  }
  // Pixels of the fixture picture's own magenta.
  static int magentaPixels(const platform::Image& image) {
    int count = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
      for (int x = 0; x < image.pixelWidth(); ++x) {
        auto p = image.pixel(x, y);
        count += p.red > 220 && p.green < 40 && p.blue > 220;
      }
    }
    return count;
  }

  KivoOnX11 kivo;
};

// Recent files rest in the panel: the prefix alone lists the picture opened last, and the card
// shows the picture itself, in light and in dark.
TEST_F(X11LauncherFilesTest, ThePrefixAloneShowsTheRestingPictureWithItsThumbnailOnTheCard) {
  for (std::string appearance : {"light", "dark"}) {
    SCOPED_TRACE(appearance);
    prepare("kivo-x11-resting-" + appearance, "<key>appearance</key><string>" + appearance + "</string>");
    fs::create_directories(kivo.home / "Pictures");
    fs::path picture = kivo.home / "Pictures/solnedgang.png";
    auto bitmap = platform::BitmapContext::make(320, 240);
    ASSERT_TRUE(bitmap);
    bitmap->context().setFillColor(platform::Color::rgb255(255, 0, 255));
    bitmap->context().fill(platform::Path::rect({0, 0, 320, 240}));
    bitmap->context().setFillColor(platform::Color::rgb255(250, 200, 30));
    bitmap->context().fill(platform::Path::ellipse({110, 70, 100, 100}));
    ASSERT_TRUE(bitmap->makeImage()->writePNG(picture));
    // Opened a minute ago, as Kivo would have stored it.
    LaunchHistory history;
    history.record(picture.string(), platform::PlistDate{platform::systemClock().now().secondsSinceReferenceDate - 60});
    fs::create_directories(kivo.home / ".local/share/dk.brenvald.kivo");
    std::ofstream(kivo.home / ".local/share/dk.brenvald.kivo" / LaunchHistoryStore::fileName) << history.toJson().dump();
    start();
    if (HasFatalFailure()) return;

    showPanel();
    if (HasFatalFailure()) return;
    auto idle = screen();
    ASSERT_TRUE(idle);
    EXPECT_LT(magentaPixels(*idle), 100) << "the idle list shows no picture";
    type("'");
    bool shown = KivoOnX11::waitFor(
        [&] {
          auto now = screen();
          return now && magentaPixels(*now) > 5000;
        },
        8000ms);
    kivo.screenshot("kivo-x11-resting-picture-" + appearance);
    EXPECT_TRUE(shown) << "the card shows no picture of the resting file\n" << kivo.log();
    kivo.stop();
  }
}

// Launches through the panel bring a file to the front of a search: of many files that match a
// query equally well the search looks further only at the first several hundred, so a file far
// down the index is not even among them, until the person has opened it twice.
TEST_F(X11LauncherFilesTest, AFileOpenedTwiceThroughThePanelLeadsASearchItWasLostIn) {
  prepare("kivo-x11-launch-habits", "");
  for (int i = 0; i < 600; ++i) {
    std::ofstream(kivo.home / "Documents" / fmt::format("kvartal-{:03}.kivorapport", i)) << i << "\n";
  }
  fs::create_directories(kivo.home / "Documents/zz");
  std::string zulu = (kivo.home / "Documents/zz/kvartal-999.kivorapport").string();
  std::ofstream(zulu) << "zulu\n";
  start();
  if (HasFatalFailure()) return;
  waitForIndex();
  if (HasFatalFailure()) return;

  openFirst("'kvartal");
  if (HasFatalFailure()) return;
  ASSERT_NE(opened().back(), zulu) << "before any launch the file is not first";
  for (int i = 0; i < 2; ++i) {
    openFirst("'kvartal-999");
    if (HasFatalFailure()) return;
    ASSERT_EQ(opened().back(), zulu);
  }
  openFirst("'kvartal");
  if (HasFatalFailure()) return;
  EXPECT_EQ(opened().back(), zulu) << "the file opened twice leads\n" << kivo.log();
  auto stored = KivoOnX11::read(kivo.home / ".local/share/dk.brenvald.kivo" / LaunchHistoryStore::fileName);
  EXPECT_NE(stored.find("kvartal-999.kivorapport"), std::string::npos) << stored;
}

// A desktop app's row acts on the app: Quit ends the running program it started, and neither a
// rename nor a move to the trash reaches its desktop entry.
TEST_F(X11LauncherFilesTest, AnAppRowOffersQuitAndNoFileActionsOfItsDesktopEntry) {
  prepare("kivo-x11-app-actions", "");
  fs::path entry = kivo.home / ".local/share/applications/xlogo.desktop";
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Fyrlogo\nExec=xlogo -name fyrlogo\n";
  start();
  if (HasFatalFailure()) return;
  auto running = [&] {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--classname", "fyrlogo"});
    return found && !found->standardOutput.empty();
  };
  showPanel();
  if (HasFatalFailure()) return;
  type("fyrlogo");
  std::this_thread::sleep_for(500ms);
  key("Return");
  ASSERT_TRUE(KivoOnX11::waitFor(running, 10000ms)) << "the app did not start\n" << kivo.log();

  // Each file action filtered for and chosen: nothing matches, nothing happens to the entry.
  for (std::string action : {"rename", "move to", "trash", "copy to"}) {
    showPanel();
    if (HasFatalFailure()) return;
    type("fyrlogo");
    std::this_thread::sleep_for(400ms);
    key("ctrl+k");
    std::this_thread::sleep_for(400ms);
    type(action);
    std::this_thread::sleep_for(300ms);
    if (action == "rename") kivo.screenshot("kivo-x11-app-actions-rename-filtered");
    key("Return");
    std::this_thread::sleep_for(300ms);
    type("omdobt");
    key("Return");
    std::this_thread::sleep_for(500ms);
    // Back out until the panel is gone, and not a key further: the app in front would get it.
    for (int i = 0; i < 4 && kivo.panelShown(); ++i) {
      key("Escape");
      std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 3000ms));
    EXPECT_TRUE(fs::exists(entry)) << action << " reached the desktop entry";
    EXPECT_FALSE(fs::exists(entry.parent_path() / "omdobt")) << action;
    EXPECT_TRUE(running()) << action;
  }

  showPanel();
  if (HasFatalFailure()) return;
  type("fyrlogo");
  std::this_thread::sleep_for(400ms);
  key("ctrl+k");
  std::this_thread::sleep_for(400ms);
  kivo.screenshot("kivo-x11-app-actions");
  type("quit");
  std::this_thread::sleep_for(300ms);
  key("Return");
  EXPECT_TRUE(KivoOnX11::waitFor([&] { return !running(); }, 8000ms)) << "Quit did not end the app\n" << kivo.log();
  EXPECT_TRUE(fs::exists(entry));
}

}  // namespace
}  // namespace kivo
