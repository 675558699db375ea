#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Connection.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// The panel beside a compositor that draws shadows (picom, configured as its own sample
// configuration has it): the rounded card keeps its own soft shadow, and no square shadow of the
// compositor's lies around the larger window that holds it. Read from the screen, as a person
// sees it.
class X11PanelCompositorTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-compositor", false);
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings(std::string("<key>appearance</key><string>") + GetParam() + "</string>");
    auto opened = platform::X11Connection::open(kivo.xvfb->displayName());
    ASSERT_TRUE(opened);
    connection = std::move(*opened);
    std::filesystem::path config = kivo.home / "picom.conf";
    std::ofstream(config) << "backend = \"xrender\";\nshadow = true;\nfading = false;\n"
                             "shadow-exclude = [ \"_GTK_FRAME_EXTENTS@:c\" ];\n";
    ASSERT_TRUE(kivo.xvfb->startBeside({"picom", "--config", config.string()}));
    xcb_atom_t selection = connection->atoms()("_NET_WM_CM_S0");
    ASSERT_TRUE(kivo.waitFor(
        [&] {
          auto owner = connection->reply(xcb_get_selection_owner(connection->xcb(), selection), xcb_get_selection_owner_reply);
          return owner && (*owner)->owner != XCB_NONE;
        },
        10s))
        << "picom did not start";
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  void TearDown() override {
    connection.reset();
    kivo.stop();
  }

  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
  };
  std::optional<Geometry> panelGeometry() {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$"});
    if (!found || found->standardOutput.empty()) return std::nullopt;
    auto window = static_cast<xcb_window_t>(std::strtoul(found->standardOutput.c_str(), nullptr, 10));
    panel = window;
    xcb_connection_t* c = connection->xcb();
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    auto* place = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, connection->root(), 0, 0), nullptr);
    std::optional<Geometry> answer;
    if (geometry && place) answer = Geometry{place->dst_x, place->dst_y, geometry->width, geometry->height};
    std::free(geometry);
    std::free(place);
    return answer;
  }
  // What the panel tells the desktop of its visible part: left, right, top and bottom room.
  std::vector<std::uint32_t> frameExtents() {
    xcb_connection_t* c = connection->xcb();
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, panel, connection->atoms()("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::vector<std::uint32_t> values;
    if (reply && reply->format == 32) {
      auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
  }
  // The screen's grey level at a point: the mean of its channels.
  struct Screen {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int grey(int x, int y) const {
      std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
      return (pixels[at] + pixels[at + 1] + pixels[at + 2]) / 3;
    }
    friend bool operator==(const Screen&, const Screen&) = default;
  };
  Screen screen() {
    xcb_connection_t* c = connection->xcb();
    const auto& root = connection->screen();
    auto* image = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(), 0, 0,
                                                       root.width_in_pixels, root.height_in_pixels, ~0u),
                                      nullptr);
    Screen shot;
    if (!image) return shot;
    const std::uint8_t* data = xcb_get_image_data(image);
    shot.pixels.assign(data, data + xcb_get_image_data_length(image));
    shot.width = root.width_in_pixels;
    std::free(image);
    return shot;
  }
  // The panel as it rests: the same window and the same pixels twice over.
  std::optional<std::pair<Geometry, Screen>> settled() {
    std::optional<std::pair<Geometry, Screen>> last, answer;
    (void)kivo.waitFor(
        [&] {
          auto geometry = panelGeometry();
          if (!geometry) return false;
          std::pair<Geometry, Screen> now{*geometry, screen()};
          bool same = last && *last == now;
          last = std::move(now);
          if (same) answer = last;
          return same;
        },
        10s);
    return answer;
  }
  // Along the window's edges, just outside it, the screen is the desktop's plain grey: no shadow
  // of the compositor's. Below the card, inside the window, the card's own shadow darkens it.
  void expectOnlyTheCardsOwnShadow(const Geometry& window, const Screen& shot) {
    const int desktop = shot.grey(4, 4);
    for (int along = 20; along < window.height - 20; along += 40) {
      SCOPED_TRACE("left of the window, " + std::to_string(along) + " down");
      EXPECT_NEAR(shot.grey(window.x - 6, window.y + along), desktop, 3);
    }
    for (int along = 20; along < window.width - 20; along += 40) {
      SCOPED_TRACE("above the window, " + std::to_string(along) + " along");
      EXPECT_NEAR(shot.grey(window.x + along, window.y - 6), desktop, 3);
    }
    auto extents = frameExtents();
    ASSERT_EQ(extents.size(), 4u);
    int cardBottom = window.y + window.height - static_cast<int>(extents[3]);
    int darkest = desktop;
    for (int below = 2; below < 40; ++below) darkest = std::min(darkest, shot.grey(window.x + window.width / 2, cardBottom + below));
    EXPECT_LT(darkest, desktop - 6) << "the card's own shadow is gone";
  }

  testing::KivoOnX11 kivo;
  std::unique_ptr<platform::X11Connection> connection;
  xcb_window_t panel = XCB_NONE;
};

TEST_P(X11PanelCompositorTest, TheCardKeepsItsOwnShadowAndTheWindowGetsNoSquareOneAsResultsNarrow) {
  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  auto idle = settled();
  ASSERT_TRUE(idle);
  kivo.screenshot(std::string("kivo-x11-picom-idle-") + GetParam());
  // The desktop is told the card's place in the window: 52 points of room on three sides, 150
  // below, at this server's scale of one.
  EXPECT_EQ(frameExtents(), (std::vector<std::uint32_t>{52, 52, 52, 150}));
  expectOnlyTheCardsOwnShadow(idle->first, idle->second);

  // Fewer rows: the card and its window grow shorter, and the room stays the card's.
  ASSERT_TRUE(kivo.type("zqxj"));
  std::optional<std::pair<Geometry, Screen>> narrowed;
  ASSERT_TRUE(kivo.waitFor(
      [&] {
        narrowed = settled();
        return narrowed && narrowed->first.height < idle->first.height;
      },
      10s))
      << "the card did not narrow";
  kivo.screenshot(std::string("kivo-x11-picom-narrowed-") + GetParam());
  EXPECT_EQ(frameExtents(), (std::vector<std::uint32_t>{52, 52, 52, 150}));
  expectOnlyTheCardsOwnShadow(narrowed->first, narrowed->second);
}

INSTANTIATE_TEST_SUITE_P(Appearances, X11PanelCompositorTest, ::testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kivo
