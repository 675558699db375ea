#include <gtest/gtest.h>

#include <fstream>

#include "Kivo/services/PasteboardWriting.h"
#include "Kivo/services/ScreenshotService.h"
#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Kivo with screenshot copying switched on: a screenshot a desktop tool saves into the pictures
// folder's Screenshots (the place when no tool's settings name another), under the name such a
// tool gives it and with no mark, reaches the X clipboard, where xclip reads it as a PNG.
TEST(X11ScreenshotTests, ANewScreenshotOfTheDesktopsToolsIsOnTheClipboardForOtherPrograms) {
  testing::KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-screenshots");
  ASSERT_TRUE(prepared.empty()) << prepared;
  kivo.storeSettings("<key>screenshotsEnabled</key><true/>");
  fs::create_directories(kivo.home / "Pictures/Screenshots");
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;

  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                         '!', 0xF9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
  auto png = pasteboardImage(gif)->first;
  // Saved aside, then moved in, as a capture tool does. The watch takes only files born after it
  // began, and Kivo starts it just after its hot key, so a person who finds nothing copied takes
  // another: one a second until one is on the clipboard.
  std::string read;
  bool copied = false;
  for (int shot = 0; shot < 8 && !copied; ++shot) {
    fs::path staged = kivo.home / "capture.png";
    std::ofstream(staged, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    fs::rename(staged, kivo.home / "Pictures/Screenshots" / ("Screenshot from 2025-03-14 09-26-5" + std::to_string(shot) + ".png"));
    copied = kivo.waitFor(
        [&] {
          auto result = kivo.xvfb->run("xclip", {"-o", "-selection", "clipboard", "-t", "image/png"});
          read = result ? result->standardOutput : "";
          return read == std::string(png.begin(), png.end());
        },
        1000ms);
  }
  EXPECT_TRUE(copied) << "the clipboard holds " << read.size() << " bytes\nKivo's log:\n" << kivo.log();
}

}  // namespace
}  // namespace kivo
