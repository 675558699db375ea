#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/graphics/Image.h"
#include "platform/x11/X11Connection.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// What the screen shows, read back from the X server as any other client reads it.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // BGRX, top row first

  // Pixels of the warm yellow Noto paints its faces in: neither the panel's greys nor any
  // single-ink text has them.
  int yellowPixels() const {
    int count = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
      int blue = pixels[i], green = pixels[i + 1], red = pixels[i + 2];
      if (red > 220 && green > 150 && green < 235 && blue < 90) ++count;
    }
    return count;
  }
  void keep(const std::string& name) const {
    const char* folder = std::getenv("KIVO_ARTIFACTS");
    if (folder == nullptr) return;
    std::vector<std::uint8_t> opaque = pixels;
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    auto image = platform::Image::fromPixels(width, height, opaque, width * 4);
    if (!image) return;
    std::filesystem::create_directories(folder);
    (void)image->writePNG(std::filesystem::path(folder) / (name + ".png"));
  }
};

std::optional<Screen> capture(platform::X11Connection& connection) {
  int width = connection.screen().width_in_pixels;
  int height = connection.screen().height_in_pixels;
  auto reply = connection.reply(xcb_get_image(connection.xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, connection.root(), 0, 0,
                                              static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
                                xcb_get_image_reply);
  if (!reply) return std::nullopt;
  const std::uint8_t* data = xcb_get_image_data(reply->get());
  std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(reply->get()));
  if (length < static_cast<std::size_t>(width) * height * 4) return std::nullopt;
  return Screen{width, height, std::vector<std::uint8_t>(data, data + static_cast<std::size_t>(width) * height * 4)};
}

// The built Kivo with emoji search switched on: the person opens the panel and types ":smile",
// and the grid's cells show the smileys as the colour emoji font paints them.
TEST(X11EmojiGridTests, TheGridOfTheRunningProgramShowsColourEmoji) {
  testing::KivoOnX11 kivo;
  auto prepared = kivo.prepare("kivo-x11-emoji-grid");
  ASSERT_TRUE(prepared.empty()) << prepared;
  kivo.storeSettings("<key>emojiEnabled</key><true/>");
  auto started = kivo.start();
  ASSERT_TRUE(started.empty()) << started;
  auto opened = platform::X11Connection::open(kivo.xvfb->displayName());
  ASSERT_TRUE(opened);
  auto connection = std::move(*opened);

  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  std::this_thread::sleep_for(300ms);
  auto before = capture(*connection);
  ASSERT_TRUE(before);
  ASSERT_TRUE(kivo.type(":smile"));
  // The catalog loads on the first emoji query; the grid shows once it has, and the card has
  // glided into its emoji form when two looks a moment apart see the same cells (the caret
  // blinks on).
  std::optional<Screen> grid;
  bool shown = testing::KivoOnX11::waitFor(
      [&] {
        auto earlier = capture(*connection);
        std::this_thread::sleep_for(200ms);
        grid = capture(*connection);
        return earlier && grid && earlier->yellowPixels() == grid->yellowPixels() && grid->yellowPixels() > 4000;
      },
      10s);
  if (grid) grid->keep("x11-emoji-grid-smile");
  ASSERT_TRUE(grid);
  // A smiley of 30 × 28 points has some 500 yellow pixels; ":smile" finds well over a dozen.
  EXPECT_TRUE(shown) << grid->yellowPixels() << " yellow pixels\n" << kivo.log();
  EXPECT_LT(before->yellowPixels(), 200) << "the launcher's own rows are no smileys";
  kivo.stop();
}

}  // namespace
}  // namespace kivo
