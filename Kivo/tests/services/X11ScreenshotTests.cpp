#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <thread>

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

// Tools that save in place: scrot creates its file empty and writes the picture into it
// afterwards, and a slower writer puts a PNG down in two pieces. Each screenshot reaches the
// clipboard whole once its writer is done with it.
TEST(X11ScreenshotTests, AScreenshotWrittenInPlaceIsOnTheClipboardOnceItsWriterIsDone) {
  testing::KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-screenshots-in-place");
  ASSERT_TRUE(prepared.empty()) << prepared;
  kivo.storeSettings("<key>screenshotsEnabled</key><true/>");
  const fs::path folder = kivo.home / "Pictures/Screenshots";
  fs::create_directories(folder);
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  auto clipboard = [&] {
    auto result = kivo.xvfb->run("xclip", {"-o", "-selection", "clipboard", "-t", "image/png"});
    return result && result->status.succeeded() ? result->standardOutput : std::string();
  };
  auto contents = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  // scrot names its shots by the time, in the folder it runs in. As above, a person whose first
  // shot came before the watch began takes another.
  std::string shot, read;
  bool copied = false;
  for (int attempt = 0; attempt < 8 && !copied; ++attempt) {
    std::set<fs::path> before{fs::directory_iterator(folder), fs::directory_iterator()};
    auto taken = kivo.xvfb->run("sh", {"-c", "cd '" + folder.string() + "' && scrot"});
    ASSERT_TRUE(taken && taken->status.succeeded()) << (taken ? taken->standardError : "scrot did not run");
    std::vector<fs::path> made;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (!before.contains(entry.path())) made.push_back(entry.path());
    }
    ASSERT_EQ(made.size(), 1u);
    shot = contents(made.front());
    ASSERT_GT(shot.size(), 1000u);
    copied = kivo.waitFor([&] { return (read = clipboard()) == shot; }, 1500ms);
  }
  EXPECT_TRUE(copied) << "scrot's shot of " << shot.size() << " bytes; the clipboard holds " << read.size()
                      << " bytes\nKivo's log:\n" << kivo.log();

  // A PNG written in place in two pieces, half a second apart, by one writer.
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                         '!', 0xF9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
  auto png = pasteboardImage(gif)->first;
  int file = ::open((folder / "Screenshot from 2025-03-14 09-30-00.png").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(file, 0);
  const std::size_t half = png.size() / 2;
  ASSERT_EQ(::write(file, png.data(), half), static_cast<ssize_t>(half));
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(::write(file, png.data() + half, png.size() - half), static_cast<ssize_t>(png.size() - half));
  ::close(file);
  EXPECT_TRUE(kivo.waitFor([&] { return (read = clipboard()) == std::string(png.begin(), png.end()); }, 10s))
      << "the clipboard holds " << read.size() << " bytes\nKivo's log:\n" << kivo.log();
}

}  // namespace
}  // namespace kivo
