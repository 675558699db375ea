#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/x11/X11Connection.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// The panel's caret as a person sees it on the screen: where it blinks is found by what changes
// between pictures of the field, and round the slim caret a key leaves there must be the bare
// field, with nothing left of the large caret of the empty field.
// A key typed into the empty field, with the card's animations on or off.
struct Case {
  std::string name;
  bool animates;
  std::string key;
};

class X11PanelCaretTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-caret", false);
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings(std::string("<key>emojiEnabled</key><true/><key>panelAnimates</key>") +
                       (GetParam().animates ? "<true/>" : "<false/>"));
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

  struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes a pixel, as the server keeps them
    const std::uint8_t* at(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
  };
  struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // inclusive
    bool empty() const { return x1 < x0; }
  };
  // The top of the panel's window on the screen, where the field lies.
  bool findField() {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$"});
    if (!found || found->standardOutput.empty()) return false;
    auto window = static_cast<xcb_window_t>(std::strtoul(found->standardOutput.c_str(), nullptr, 10));
    xcb_connection_t* c = connection->xcb();
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    auto* place = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, connection->root(), 0, 0), nullptr);
    bool ok = geometry && place;
    if (ok) {
      x = place->dst_x;
      y = place->dst_y;
      width = geometry->width;
      height = std::min<int>(geometry->height, 160);
    }
    std::free(geometry);
    std::free(place);
    return ok;
  }
  Picture picture() {
    xcb_connection_t* c = connection->xcb();
    auto* image = xcb_get_image_reply(c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(), static_cast<std::int16_t>(x),
                                                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                                                    static_cast<std::uint16_t>(height), ~0u),
                                      nullptr);
    Picture p;
    if (!image) return p;
    const std::uint8_t* data = xcb_get_image_data(image);
    p.width = width;
    p.height = height;
    p.pixels.assign(data, data + xcb_get_image_data_length(image));
    std::free(image);
    return p;
  }
  // Pictures over a whole blink and more.
  std::vector<Picture> pictures() {
    std::vector<Picture> taken;
    auto end = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < end) {
      taken.push_back(picture());
      std::this_thread::sleep_for(20ms);
    }
    return taken;
  }
  static int difference(const std::uint8_t* a, const std::uint8_t* b) {
    int most = 0;
    for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(int(a[k]) - int(b[k])));
    return most;
  }
  // Where the pictures differ between rows `from` and `to`: what blinks.
  static Box blinking(const std::vector<Picture>& taken, int from = 0, int to = 1 << 20) {
    Box box;
    for (int py = std::max(0, from); py < std::min(to, taken.front().height); ++py) {
      for (int px = 0; px < taken.front().width; ++px) {
        for (const Picture& p : taken) {
          if (p.pixels.size() != taken.front().pixels.size() || difference(p.at(px, py), taken.front().at(px, py)) <= 40) continue;
          box = {std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px), std::max(box.y1, py)};
          break;
        }
      }
    }
    return box;
  }
  testing::KivoOnX11 kivo;
  std::unique_ptr<platform::X11Connection> connection;
  int x = 0, y = 0, width = 0, height = 0;
};

TEST_P(X11PanelCaretTest, TheLargeCaretLeavesNothingBehindOnceAKeyMakesItSlim) {
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(findField());
  // The empty field's caret, found blinking.
  std::this_thread::sleep_for(600ms);
  Box large = blinking(pictures());
  ASSERT_FALSE(large.empty()) << "no caret blinks in the empty field";
  EXPECT_GE(large.y1 - large.y0 + 1, 40) << "the empty field's caret is not the large one";

  ASSERT_TRUE(kivo.type(GetParam().key));
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(findField());
  auto after = pictures();
  Box slim = blinking(after, large.y0 - 40, large.y1 + 40);
  ASSERT_FALSE(slim.empty()) << "no caret blinks after the key";
  EXPECT_LE(slim.y1 - slim.y0 + 1, 26) << "the caret did not become slim";
  kivo.screenshot("kivo-x11-caret-after-" + GetParam().name);
  // Above and below the slim caret, where a larger one stood, the field shows as it does far to
  // the left in the same row.
  int stale = 0;
  for (const Picture& p : after) {
    for (int py : {slim.y0 - 14, slim.y0 - 10, slim.y0 - 6, slim.y0 - 3, slim.y1 + 3, slim.y1 + 6, slim.y1 + 10, slim.y1 + 14}) {
      if (py < 0 || py >= p.height) continue;
      for (int px = std::max(60, slim.x0 - 20); px <= std::min(p.width - 1, slim.x1 + 20); ++px) {
        if (difference(p.at(px, py), p.at(px - 60, py)) > 24) ++stale;
      }
    }
  }
  EXPECT_EQ(stale, 0) << "pixels of an earlier caret stayed on the screen";
}

// The colon switches a card without animations to the emoji grid: the grid's rows come late and
// draw the window whole while the caret springs slim at its new place.
INSTANTIATE_TEST_SUITE_P(Keys, X11PanelCaretTest,
                         ::testing::Values(Case{"LetterStill", false, "z"}, Case{"EmojiAnimated", true, ":"},
                                           Case{"EmojiStill", false, ":"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kivo
