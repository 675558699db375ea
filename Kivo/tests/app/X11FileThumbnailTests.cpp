/*
 * Runs the built Kivo on a virtual X display against a throwaway home, where shell scripts stand
 * in as the thumbnailers for MP4 films. Both tests put the MIME type, the script, its thumbnailer
 * entry, a film and a launch history in place before Kivo starts, then open the panel and type an
 * apostrophe to bring up the film. The scripts report back through files in the home: the first
 * test reads those, the screen's pixels and the thumbnail cache, the second reads a process id and
 * follows it in /proc.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"
#include "core/search/LaunchHistory.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/system/ThumbnailCache.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::KivoOnX11;

// A file that is missing or can't be opened reads as an empty string, which the process check in
// the second test relies on.
std::string readText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Kivo's built program over a home with a thumbnailer of its own for films (a shell script that
// draws a magenta frame and notes each file it is given) and a film opened a minute ago: a kind
// Kivo draws no picture of itself. The card shows the thumbnailer's picture, and the desktop's
// cache keeps it for every program; a second look at the same film is served from there.
TEST(X11FileThumbnailTest, TheCardShowsTheInstalledThumbnailersPictureOfAFilm) {
  KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-thumbnailer");
  ASSERT_TRUE(prepared.empty()) << prepared;
  kivo.storeSettings("<key>fileSearchEnabled</key><true/><key>fileSearchPrefixEnabled</key><true/>");
  const fs::path& home = kivo.home;

  // The home's MIME database knows MP4 films (the machine's own is kept out of the test).
  fs::create_directories(home / ".local/share/mime/packages");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before update-mime-database reads it.
  std::ofstream(home / ".local/share/mime/packages/kivo-mp4.xml")
      << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
         "<mime-type type=\"video/mp4\"><comment>MP4</comment><glob pattern=\"*.mp4\"/></mime-type></mime-info>\n";
  ASSERT_EQ(std::system(("update-mime-database " + (home / ".local/share/mime").string() + " >/dev/null 2>&1").c_str()), 0);

  // The frame is 180 by 256 pixels of one colour, 46080 in all, so it can be found on the screen
  // by counting pixels.
  auto page = platform::BitmapContext::make(180, 256);
  ASSERT_TRUE(page);
  page->context().setFillColor(platform::Color::rgb255(255, 0, 255));
  page->context().fill(platform::Path::rect({0, 0, 180, 256}));
  ASSERT_TRUE(page->makeImage()->writePNG(home / "page.png"));
  const fs::path program = home / "bin/film-thumbnailer";
  fs::create_directories(program.parent_path());
  // The entry's Exec line below passes "-s %s %i %o", so the script sees the size as $2, the film
  // as $3 and the output file as $4. It appends one line to "runs" each time, which makes that
  // file both a record of the names and a count of the runs.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$3\" >> " << (home / "runs").string() << "\ncp "
                         << (home / "page.png").string() << " \"$4\"\n";
  fs::permissions(program, fs::perms::owner_all);
  fs::create_directories(home / ".local/share/thumbnailers");
  std::ofstream(home / ".local/share/thumbnailers/fixture-film.thumbnailer")
      << "[Thumbnailer Entry]\nTryExec=" << program.string() << "\nExec=" << program.string()
      << " -s %s %i %o\nMimeType=video/mp4;\n";

  fs::create_directories(home / "Videos");
  // The spaces, quotes and $(date) would be split or expanded if the name passed through a shell
  // unquoted; the comparison with "runs" would then fail.
  const fs::path film = home / "Videos/Ferie 'sommer' $(date).mp4";
  std::ofstream(film) << "fixture film\n";
  LaunchHistory history;
  history.record(film.string(), platform::PlistDate{platform::systemClock().now().secondsSinceReferenceDate - 60});
  fs::create_directories(home / ".local/share/dk.brenvald.kivo");
  std::ofstream(home / ".local/share/dk.brenvald.kivo" / LaunchHistoryStore::fileName) << history.toJson().dump();

  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  auto screen = [&]() -> std::optional<platform::Image> {
    fs::path file = home / "screen.png";
    // The earlier capture goes first, so a failed import can't leave an old picture to be counted.
    fs::remove(file);
    auto taken = kivo.xvfb->run("import", {"-window", "root", file.string()});
    if (!taken || !taken->status.succeeded()) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = platform::Image::fromBytes(bytes);
    if (!image) return std::nullopt;
    return *image;
  };
  auto magenta = [](const platform::Image& image) {
    int count = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
      for (int x = 0; x < image.pixelWidth(); ++x) {
        auto p = image.pixel(x, y);
        // The margins around pure magenta leave room for small colour shifts from scaling or
        // blending.
        count += p.red > 220 && p.green < 40 && p.blue > 220;
      }
    }
    return count;
  };
  // An ASSERT inside a lambda leaves only the lambda, so the first caller checks HasFatalFailure
  // afterwards. A missing picture is an EXPECT and lets the test go on to its screenshot.
  auto showResting = [&] {
    ASSERT_TRUE(kivo.showPanel()) << kivo.log();
    ASSERT_TRUE(kivo.type("'"));
    bool shown = KivoOnX11::waitFor(
        [&] {
          auto now = screen();
          // Drawn at half size the frame would cover 90 x 128 = 11520 pixels and pass; at a
          // quarter, 45 x 64 = 2880 would not.
          return now && magenta(*now) > 3000;
        },
        8000ms);
    EXPECT_TRUE(shown) << "the card shows no picture of the film\n" << kivo.log();
  };

  showResting();
  if (HasFatalFailure()) return;
  kivo.screenshot("kivo-x11-thumbnailer-card");
  // Equality with a single line also shows that the script ran just once for the first look.
  EXPECT_EQ(readText(home / "runs"), film.string() + "\n") << "the name reached the thumbnailer whole";

  // The picture is in the desktop's cache, under the film's URI and version.
  const std::string uri = *platform::ThumbnailCache::uriFor(film);
  std::optional<std::vector<std::uint8_t>> cached;
  // The test doesn't depend on which size Kivo asks for: the sizes are tried from small to large
  // and the first picture found is kept.
  for (auto size : {platform::ThumbnailCache::Size::normal, platform::ThumbnailCache::Size::large,
                    platform::ThumbnailCache::Size::xLarge, platform::ThumbnailCache::Size::xxLarge}) {
    if (!cached) cached = platform::ThumbnailCache::readPNG(platform::ThumbnailCache(home / ".cache/thumbnails").pathFor(uri, size));
  }
  ASSERT_TRUE(cached) << "nothing in " << (home / ".cache/thumbnails");
  EXPECT_EQ(platform::ThumbnailCache::textOf(*cached)["Thumb::URI"], uri);

  // Closed and shown again: the same picture, and the thumbnailer is not run again.
  ASSERT_TRUE(kivo.key("Escape"));
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 3000ms));
  showResting();
  // A second run would have appended a second line.
  EXPECT_EQ(readText(home / "runs"), film.string() + "\n") << "served from the cache";
  kivo.stop();
}

// A thumbnailer that leaves a helper behind in a session of its own and then hangs: when the
// person closes the panel, the thumbnailer is stopped, and its helper ends with it.
TEST(X11FileThumbnailTest, WhatAStoppedThumbnailerStartedEndsWithIt) {
  KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-thumbnailer-helpers");
  ASSERT_TRUE(prepared.empty()) << prepared;
  kivo.storeSettings("<key>fileSearchEnabled</key><true/><key>fileSearchPrefixEnabled</key><true/>");
  const fs::path& home = kivo.home;
  fs::create_directories(home / ".local/share/mime/packages");
  std::ofstream(home / ".local/share/mime/packages/kivo-mp4.xml")
      << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
         "<mime-type type=\"video/mp4\"><comment>MP4</comment><glob pattern=\"*.mp4\"/></mime-type></mime-info>\n";
  ASSERT_EQ(std::system(("update-mime-database " + (home / ".local/share/mime").string() + " >/dev/null 2>&1").c_str()), 0);
  const fs::path helper = home / "helper-pid";
  const fs::path program = home / "bin/hanging-thumbnailer";
  fs::create_directories(program.parent_path());
  // setsid puts the helper outside the thumbnailer's session and process group, so a signal to
  // that group misses it. The single quotes leave $$ to the inner shell, and exec keeps that pid
  // for the sleep. The pid is written under another name and then moved, so once the file exists
  // it is complete.
  std::ofstream(program) << "#!/bin/sh\nsetsid sh -c 'echo $$ > " << (home / "helper-pid.new").string() << "; mv "
                         << (home / "helper-pid.new").string() << " " << helper.string()
                         << "; exec sleep 600' </dev/null >/dev/null 2>&1 &\nexec sleep 600\n";
  fs::permissions(program, fs::perms::owner_all);
  fs::create_directories(home / ".local/share/thumbnailers");
  std::ofstream(home / ".local/share/thumbnailers/fixture-hang.thumbnailer")
      << "[Thumbnailer Entry]\nTryExec=" << program.string() << "\nExec=" << program.string()
      << " -s %s %i %o\nMimeType=video/mp4;\n";
  fs::create_directories(home / "Videos");
  const fs::path film = home / "Videos/Lang film.mp4";
  std::ofstream(film) << "fixture film\n";
  LaunchHistory history;
  history.record(film.string(), platform::PlistDate{platform::systemClock().now().secondsSinceReferenceDate - 60});
  fs::create_directories(home / ".local/share/dk.brenvald.kivo");
  std::ofstream(home / ".local/share/dk.brenvald.kivo" / LaunchHistoryStore::fileName) << history.toJson().dump();

  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("'"));
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return fs::exists(helper); }, 20s)) << "the thumbnailer did not run\n" << kivo.log();
  pid_t left = static_cast<pid_t>(std::stol(readText(helper)));
  // Guards the kill below: a pid of 0 would signal the test's own process group.
  ASSERT_GT(left, 1);
  // The state letter follows the command name, as in "123 (sleep) S 1". The search runs from the
  // right because the name may itself contain a parenthesis. A vanished process gives empty text
  // and counts as ended, and so does a zombie, whose entry stays until it is reaped.
  auto running = [](pid_t pid) {
    std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
  };
  // Without this, a helper that had died by itself would make the wait below succeed.
  ASSERT_TRUE(running(left));

  ASSERT_TRUE(kivo.key("Escape"));
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return !kivo.panelShown(); }, 3000ms));
  bool ended = KivoOnX11::waitFor([&] { return !running(left); }, 20s);
  // A surviving helper would otherwise sleep on for up to ten minutes after the test.
  if (!ended) ::kill(left, SIGKILL);
  EXPECT_TRUE(ended) << "the thumbnailer's helper " << left << " outlived it\n" << kivo.log();
  kivo.stop();
}

}  // namespace
}  // namespace kivo
