#include <gtest/gtest.h>
#include <xcb/xcb.h>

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

// Kivo's built program with the emoji grid switched on, in the stored appearance the test names.
// The person opens the panel, types the emoji prefix and takes it back again; the test watches
// the screen as fast as the server hands out pictures, the way a person's eye follows the card
// from one form to the other.
class X11PanelGlideTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The strip of the screen the card passes through: centred, as the panel is, and full height.
  static constexpr int stripX = 640 - 300;
  static constexpr int stripWidth = 600;
  static constexpr int screenHeight = 800;

  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-glide");
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings("<key>emojiEnabled</key><true/><key>appearance</key><string>" + GetParam() + "</string>");
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
    auto opened = platform::X11Connection::open(kivo.xvfb->displayName());
    ASSERT_TRUE(opened);
    connection = std::move(*opened);
  }
  void TearDown() override {
    connection.reset();
    kivo.stop();
  }

  struct Frame {
    std::vector<std::uint8_t> pixels;  // BGRA, stripWidth × screenHeight
    std::chrono::steady_clock::time_point at;
  };
  std::optional<Frame> capture() {
    auto reply = connection->reply(xcb_get_image(connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(), stripX,
                                                 0, stripWidth, screenHeight, ~0u),
                                   xcb_get_image_reply);
    if (!reply) return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(reply->get());
    std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(reply->get()));
    if (length < static_cast<std::size_t>(stripWidth) * screenHeight * 4) return std::nullopt;
    return Frame{std::vector<std::uint8_t>(data, data + length), std::chrono::steady_clock::now()};
  }
  // The lowest row of the card in the strip's middle column: the last that stands out from the
  // screen's background (the shadow, dark on the dark background, does not).
  static int cardBottom(const Frame& frame) {
    auto at = [&](int x, int y) { return frame.pixels.data() + (static_cast<std::size_t>(y) * stripWidth + x) * 4; };
    const std::uint8_t* background = at(0, 0);
    int bottom = -1;
    for (int y = 0; y < screenHeight; ++y) {
      const std::uint8_t* p = at(stripWidth / 2, y);
      if (std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]) > 40) bottom = y;
    }
    return bottom;
  }
  static void keep(const Frame& frame, const std::string& name) {
    const char* folder = std::getenv("KIVO_ARTIFACTS");
    if (folder == nullptr) return;
    std::vector<std::uint8_t> opaque = frame.pixels;
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    auto image = platform::Image::fromPixels(stripWidth, screenHeight, opaque, stripWidth * 4);
    if (!image) return;
    std::filesystem::create_directories(folder);
    (void)image->writePNG(std::filesystem::path(folder) / (name + ".png"));
  }
  // Frames from now until the card has held still for half a second (at most three seconds).
  std::vector<Frame> watch() {
    std::vector<Frame> frames;
    auto end = std::chrono::steady_clock::now() + 3s;
    auto stillSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      auto frame = capture();
      if (!frame) break;
      if (!frames.empty() && cardBottom(frames.back()) != cardBottom(*frame)) stillSince = frame->at;
      frames.push_back(std::move(*frame));
      if (frames.size() > 8 && frames.back().at - stillSince > 500ms) break;
    }
    return frames;
  }

  testing::KivoOnX11 kivo;
  std::unique_ptr<platform::X11Connection> connection;
};

TEST_P(X11PanelGlideTest, TheCardGlidesBetweenTheEmojiGridAndTheLauncherInsteadOfJumping) {
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  // The card's first showing has settled before the glide it is measured against.
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(kivo.type(":"));
  std::this_thread::sleep_for(1500ms);
  auto grid = capture();
  ASSERT_TRUE(grid);
  int gridBottom = cardBottom(*grid);

  // Back to the launcher's card: the grid's tall card shrinks to the rows' short one.
  ASSERT_TRUE(kivo.key("BackSpace"));
  auto frames = watch();
  ASSERT_GE(frames.size(), 2u);
  int launcherBottom = cardBottom(frames.back());
  ASSERT_GT(gridBottom, 0) << "no card on the screen";
  ASSERT_LT(launcherBottom, gridBottom - 40) << "the card did not change its form\n" << kivo.log();

  // Some picture on the way shows the card's edge between the two: it moved, it did not jump.
  std::vector<int> between;
  const Frame* middle = nullptr;
  for (const auto& frame : frames) {
    int bottom = cardBottom(frame);
    if (bottom > launcherBottom + 8 && bottom < gridBottom - 8) {
      between.push_back(bottom);
      if (!middle) middle = &frame;
    }
  }
  keep(*grid, "x11-glide-" + GetParam() + "-start-emoji-grid");
  if (middle) keep(*middle, "x11-glide-" + GetParam() + "-mid-way");
  keep(frames.back(), "x11-glide-" + GetParam() + "-end-launcher");
  EXPECT_FALSE(between.empty()) << "the card jumped from " << gridBottom << " to " << launcherBottom << " in "
                                << frames.size() << " pictures";
  // Easing out, the edge only ever moves one way.
  for (std::size_t i = 1; i < between.size(); ++i) EXPECT_LE(between[i], between[i - 1]);
}

INSTANTIATE_TEST_SUITE_P(X11Appearances, X11PanelGlideTest, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace kivo
