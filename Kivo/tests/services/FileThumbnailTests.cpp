#include "Kivo/services/FileThumbnail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stop_token>
#include <thread>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t lines(const fs::path& path) {
  std::string text = readText(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A fixture desktop: a cache folder, a data folder whose thumbnailer for PDF files is a shell
// script, and the pictures the script and our own decoder are given.
class ThumbnailDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    root = *platform::defaultFileManager().makeTemporaryDirectory("kivo-filethumb");
    auto bitmap = platform::BitmapContext::make(300, 150);
    bitmap->context().setFillColor(platform::Color::rgb255(230, 120, 0));
    bitmap->context().fill(platform::Path::rect({0, 0, 300, 150}));
    ASSERT_TRUE(bitmap->makeImage()->writePNG(root / "made.png"));
  }
  void TearDown() override { fs::remove_all(root); }

  // Installs the thumbnailer for PDF files: it notes each run and its input argument, does
  // `body`, and writes the orange picture to its output.
  void installThumbnailer(const std::string& body = "") {
    fs::path program = root / "bin/pdf-thumbnailer";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n"
                           << "printf '%s\\n' \"$3\" >> " << (root / "runs") << "\n"
                           << body << "cp " << (root / "made.png") << " \"$4\"\n";
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directories(root / "share/thumbnailers");
    std::ofstream(root / "share/thumbnailers/fixture-pdf.thumbnailer")
        << "[Thumbnailer Entry]\nTryExec=" << program.string() << "\nExec=" << program.string()
        << " -s %s %i %o\nMimeType=application/pdf;\n";
  }
  FileThumbnail::Source source(std::chrono::milliseconds timeout = platform::Thumbnailers::standardTimeout) const {
    auto environment = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "XDG_CACHE_HOME") return (root / "cache").string();
      if (name == "XDG_DATA_HOME") return (root / "home-share").string();
      if (name == "XDG_DATA_DIRS") return (root / "share").string();
      return std::nullopt;
    };
    auto made = FileThumbnail::Source::standard(environment);
    made.timeout = timeout;
    return made;
  }
  fs::path document(const std::string& name) const {
    fs::path path = root / "docs" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "%PDF-1.4\n%fixture\n";
    return path;
  }

  fs::path root;
};

// The thumbnailer draws the picture, and it lands in the shared cache under the name and with
// the text every program of the desktop reads, so that the next request (ours or anyone's) is
// served from there; a changed file is drawn again. The odd name reaches the thumbnailer whole
// and is never run.
TEST_F(ThumbnailDesktop, TheThumbnailerDrawsOnceIntoTheSharedCache) {
  installThumbnailer();
  const fs::path pdf = document("Q3 \"plan\" it's $(touch pwned).pdf");
  auto made = FileThumbnail::make(source(), pdf.string(), 100, 2);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->pixelWidth(), 200) << "cut to the card's pixels";
  EXPECT_DOUBLE_EQ(made->size().width, 100);
  EXPECT_EQ(made->pixel(100, 50).red, 230);
  EXPECT_EQ(readText(root / "runs"), pdf.string() + "\n");
  EXPECT_FALSE(fs::exists(root / "docs/pwned"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

  const std::string uri = *platform::ThumbnailCache::uriFor(pdf);
  const fs::path cached = root / "cache/thumbnails/large" / platform::ThumbnailCache::fileNameFor(uri);
  auto bytes = platform::ThumbnailCache::readPNG(cached);
  ASSERT_TRUE(bytes) << "200 pixels are served from the 256-pixel folder";
  struct stat facts {};
  ASSERT_EQ(::stat(pdf.c_str(), &facts), 0);
  auto text = platform::ThumbnailCache::textOf(*bytes);
  EXPECT_EQ(text["Thumb::URI"], uri);
  EXPECT_EQ(text["Thumb::MTime"], std::to_string(facts.st_mtim.tv_sec));
  EXPECT_EQ(platform::Image::fromBytes(*bytes)->pixelWidth(), 256);
  struct stat stored {};
  ::stat(cached.c_str(), &stored);
  EXPECT_EQ(stored.st_mode & 0777, 0600u);

  // Served from the cache: the thumbnailer is not run again, at a smaller size either.
  ASSERT_TRUE(FileThumbnail::make(source(), pdf.string(), 100, 2));
  ASSERT_TRUE(FileThumbnail::make(source(), pdf.string(), 60, 1));
  EXPECT_EQ(lines(root / "runs"), 1u);

  fs::last_write_time(pdf, fs::last_write_time(pdf) + 10s);
  ASSERT_TRUE(FileThumbnail::make(source(), pdf.string(), 100, 2));
  EXPECT_EQ(lines(root / "runs"), 2u) << "a changed file is drawn again";
  ASSERT_EQ(::stat(pdf.c_str(), &facts), 0);
  EXPECT_EQ(platform::ThumbnailCache::textOf(*platform::ThumbnailCache::readPNG(cached))["Thumb::MTime"],
            std::to_string(facts.st_mtim.tv_sec));
}

// A thumbnailer that hangs is killed at the time-out and gives nothing, and that version of the
// file is noted as failed so it is not tried again; a request stopped while its thumbnailer
// runs kills it, gives nothing and leaves nothing behind, so the file may be asked for again.
TEST_F(ThumbnailDesktop, AHangingOrStoppedThumbnailerGivesNothing) {
  const fs::path started = root / "started";
  ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
  installThumbnailer("echo $$ > " + started.string() + "\nsleep 60\n");
  const fs::path pdf = document("hangs.pdf");
  const std::string uri = *platform::ThumbnailCache::uriFor(pdf);

  std::stop_source stop;
  pid_t pid = 0;
  std::jthread asker([&] {
    std::ifstream(started) >> pid;
    stop.request_stop();
  });
  auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(FileThumbnail::make(source(60s), pdf.string(), 100, 1, stop.get_token()));
  asker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
  EXPECT_NE(::kill(pid, 0), 0) << "the thumbnailer was killed";
  EXPECT_FALSE(fs::exists(root / "cache/thumbnails/normal" / platform::ThumbnailCache::fileNameFor(uri)));
  struct stat facts {};
  ASSERT_EQ(::stat(pdf.c_str(), &facts), 0);
  EXPECT_FALSE(platform::ThumbnailCache(root / "cache/thumbnails").hasFailed(uri, facts.st_mtim.tv_sec))
      << "a stop is no failure of the thumbnailer";

  // Now let it hang until the time-out: the pipe gets a reader that keeps it open.
  std::jthread reader([&] { std::ifstream(started) >> pid; });
  EXPECT_FALSE(FileThumbnail::make(source(300ms), pdf.string(), 100, 1));
  reader.join();
  EXPECT_NE(::kill(pid, 0), 0) << "the thumbnailer was killed at the time-out";
  EXPECT_EQ(lines(root / "runs"), 2u);
  EXPECT_TRUE(platform::ThumbnailCache(root / "cache/thumbnails").hasFailed(uri, facts.st_mtim.tv_sec));
  EXPECT_FALSE(FileThumbnail::make(source(300ms), pdf.string(), 100, 1));
  EXPECT_EQ(lines(root / "runs"), 2u) << "a file it failed on is not offered to it again";
}

// Without a thumbnailer for the type our own decoder serves, and only for a regular file within
// the size limit. A FIFO named like a picture never blocks it (an open that waited for a writer
// would hang it for good), and a file past the limit is not read at all, whatever its first
// bytes.
TEST_F(ThumbnailDesktop, OurOwnDecoderReadsOnlyRegularFilesWithinTheLimit) {
  installThumbnailer();
  auto bitmap = platform::BitmapContext::make(40, 20);
  ASSERT_TRUE(bitmap);
  bitmap->context().setFillColor(platform::Color::rgb255(20, 120, 200));
  bitmap->context().fill(platform::Path::ellipse({2, 2, 36, 16}));
  const fs::path picture = root / "picture.png";
  ASSERT_TRUE(bitmap->makeImage()->writePNG(picture));
  auto made = FileThumbnail::make(source(), picture.string(), 20);
  ASSERT_TRUE(made);
  EXPECT_DOUBLE_EQ(made->size().width, 20);
  // At two pixels to the point the picture keeps its 40 pixels for 20 points; a request
  // stopped before it is served gives nothing.
  auto sharp = FileThumbnail::make(source(), picture.string(), 20, 2);
  ASSERT_TRUE(sharp);
  EXPECT_EQ(sharp->pixelWidth(), 40);
  EXPECT_DOUBLE_EQ(sharp->size().width, 20);
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_FALSE(FileThumbnail::make(source(), picture.string(), 20, 1, stopped.get_token()));
  EXPECT_FALSE(fs::exists(root / "runs")) << "the PDF thumbnailer is not asked for a PNG";

  const fs::path pipe = root / "waiting.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path pipedPDF = root / "waiting.pdf";
  ASSERT_EQ(::mkfifo(pipedPDF.c_str(), 0600), 0);
  // Past the limit: the picture's own bytes, then a hole up to one byte more than is read.
  const fs::path huge = root / "huge.png";
  fs::copy_file(picture, huge);
  fs::resize_file(huge, static_cast<std::uintmax_t>(FileThumbnail::largestFile) + 1);
  for (const fs::path& refused : {pipe, pipedPDF, huge, root, fs::path("/dev/zero")}) {
    auto answer = std::async(std::launch::async, [&] { return FileThumbnail::make(source(), refused.string(), 20).has_value(); });
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << refused << " blocked the reader";
    EXPECT_FALSE(answer.get()) << refused;
  }
  EXPECT_FALSE(fs::exists(root / "runs")) << "a pipe is never handed to a thumbnailer";
}

}  // namespace
}  // namespace kivo
