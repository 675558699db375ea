#include "Kivo/services/FileThumbnail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stop_token>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Only a regular file within the size limit is read for a picture. A FIFO named like a picture
// never blocks the reader (an open that waited for a writer would hang it for good), and a file
// past the limit is not read at all, whatever its first bytes.
TEST(FileThumbnail, ReadsOnlyRegularFilesWithinTheLimit) {
  fs::path folder = fs::temp_directory_path() / ("kivo-thumbnail-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  auto bitmap = platform::BitmapContext::make(40, 20);
  ASSERT_TRUE(bitmap);
  bitmap->context().setFillColor(platform::Color::rgb255(20, 120, 200));
  bitmap->context().fill(platform::Path::ellipse({2, 2, 36, 16}));
  const fs::path picture = folder / "picture.png";
  ASSERT_TRUE(bitmap->makeImage()->writePNG(picture));
  auto made = FileThumbnail::make(picture.string(), 20);
  ASSERT_TRUE(made);
  EXPECT_DOUBLE_EQ(made->size().width, 20);
  // At two pixels to the point the picture keeps its 40 pixels for 20 points; a request
  // stopped before it is served gives nothing.
  auto sharp = FileThumbnail::make(picture.string(), 20, 2);
  ASSERT_TRUE(sharp);
  EXPECT_EQ(sharp->pixelWidth(), 40);
  EXPECT_DOUBLE_EQ(sharp->size().width, 20);
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_FALSE(FileThumbnail::make(picture.string(), 20, 1, stopped.get_token()));

  const fs::path pipe = folder / "waiting.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Past the limit: the picture's own bytes, then a hole up to one byte more than is read.
  const fs::path huge = folder / "huge.png";
  fs::copy_file(picture, huge);
  fs::resize_file(huge, static_cast<std::uintmax_t>(FileThumbnail::largestFile) + 1);
  for (const fs::path& refused : {pipe, huge, folder, fs::path("/dev/zero")}) {
    auto answer = std::async(std::launch::async, [&] { return FileThumbnail::make(refused.string(), 20).has_value(); });
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << refused << " blocked the reader";
    EXPECT_FALSE(answer.get()) << refused;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kivo
