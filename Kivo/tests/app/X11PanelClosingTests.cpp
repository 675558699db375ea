#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/testing/RecordingClient.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// The panel closing as a person sees it: the card plays out in the window that showed it, and
// the window leaves the screen once, after that; the program the person came from has the
// keyboard back meanwhile. Read from the screen and from the window's own map and unmap, as
// any other X client sees them.
class X11PanelClosingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-x11-closing", false);
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.storeSettings("");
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

  xcb_window_t panelWindow() {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "^Kivo$"});
    if (!found || found->standardOutput.empty()) return XCB_NONE;
    return static_cast<xcb_window_t>(std::strtoul(found->standardOutput.c_str(), nullptr, 10));
  }
  xcb_window_t keyboardHolder() {
    auto focus = kivo.xvfb->run("xdotool", {"getwindowfocus"});
    if (!focus || focus->standardOutput.empty()) return XCB_NONE;
    return static_cast<xcb_window_t>(std::strtoul(focus->standardOutput.c_str(), nullptr, 10));
  }
  // The screen's pixels over the middle of the panel's window, where the card lies.
  struct Area {
    std::int16_t x = 0, y = 0;
    std::uint16_t width = 0, height = 0;
  };
  Area cardArea(xcb_window_t window) {
    xcb_connection_t* c = connection->xcb();
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    auto* place = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, connection->root(), 0, 0), nullptr);
    Area area;
    if (geometry && place) {
      area.width = static_cast<std::uint16_t>(geometry->width / 2);
      area.height = static_cast<std::uint16_t>(geometry->height / 2);
      area.x = static_cast<std::int16_t>(place->dst_x + geometry->width / 4);
      area.y = static_cast<std::int16_t>(place->dst_y + geometry->height / 4);
    }
    std::free(geometry);
    std::free(place);
    return area;
  }
  std::vector<std::uint8_t> screen(const Area& area) {
    xcb_connection_t* c = connection->xcb();
    auto* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(), area.x, area.y, area.width, area.height, ~0u),
        nullptr);
    if (!image) return {};
    const std::uint8_t* data = xcb_get_image_data(image);
    std::vector<std::uint8_t> pixels(data, data + xcb_get_image_data_length(image));
    std::free(image);
    return pixels;
  }
  // How far a picture of the area lies from another, as the mean difference of a channel.
  static double distance(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
  }

  testing::KivoOnX11 kivo;
  std::unique_ptr<platform::X11Connection> connection;
};

TEST_F(X11PanelClosingTest, EscapePlaysTheCardOutInItsWindowWhichLeavesTheScreenOnceAfterIt) {
  auto client = platform::testing::RecordingClient::start(kivo.xvfb->displayName());
  ASSERT_TRUE(client) << client.error();
  auto recorder = std::move(*client);
  xcb_connection_t* c = connection->xcb();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("showing " + std::to_string(round + 1));
    ASSERT_TRUE(kivo.showPanel()) << kivo.log();
    xcb_window_t panel = panelWindow();
    ASSERT_NE(panel, XCB_NONE);
    Area area = cardArea(panel);
    ASSERT_GT(area.width, 0);
    // Every map and unmap of the panel's window, and every window (a window manager's frame)
    // that comes onto the screen meanwhile.
    std::uint32_t structure[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(c, panel, XCB_CW_EVENT_MASK, structure);
    std::uint32_t substructure[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_change_window_attributes(c, connection->root(), XCB_CW_EVENT_MASK, substructure);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // What came before (this showing's own map) is not the close's.
    while (auto* event = xcb_poll_for_event(c)) std::free(event);
    std::vector<std::uint8_t> shown = screen(area);

    ASSERT_TRUE(kivo.key("Escape"));
    int panelUnmaps = 0, panelMaps = 0, othersMapped = 0;
    std::vector<std::vector<std::uint8_t>> frames;
    auto end = std::chrono::steady_clock::now() + 10s;
    while (panelUnmaps == 0 && std::chrono::steady_clock::now() < end) {
      frames.push_back(screen(area));
      while (auto* event = xcb_poll_for_event(c)) {
        // What a client sends the window manager (a withdrawal) is no unmap of the server's.
        bool sent = (event->response_type & 0x80) != 0;
        switch (sent ? 0 : event->response_type & 0x7f) {
          case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == panel) ++panelUnmaps;
            break;
          case XCB_MAP_NOTIFY: {
            auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (mapped->window == panel) {
              ++panelMaps;
            } else if (mapped->event == connection->root()) {
              ++othersMapped;
            }
            break;
          }
          default: break;
        }
        std::free(event);
      }
    }
    ASSERT_EQ(panelUnmaps, 1) << "the panel stayed on screen\n" << kivo.log();
    // A moment more, for a window that would come back.
    auto settle = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < settle) {
      frames.push_back(screen(area));
      while (auto* event = xcb_poll_for_event(c)) {
        auto type = (event->response_type & 0x80) != 0 ? 0 : event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) ++(reinterpret_cast<xcb_map_notify_event_t*>(event)->window == panel ? panelMaps : othersMapped);
        if (type == XCB_UNMAP_NOTIFY && reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == panel) ++panelUnmaps;
        std::free(event);
      }
    }
    EXPECT_EQ(panelUnmaps, 1);
    EXPECT_EQ(panelMaps, 0) << "the panel's window came back onto the screen as it closed";
    EXPECT_EQ(othersMapped, 0) << "a new window came onto the screen as the panel closed";

    // On the screen: the card fades from the panel as shown to the desktop and never shows again
    // once the desktop is bare.
    std::vector<std::uint8_t> desktop = screen(area);
    ASSERT_FALSE(frames.empty());
    EXPECT_GT(distance(shown, desktop), 4.0) << "the card did not show over the desktop";
    bool bare = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      double left = distance(frames[i], desktop);
      if (bare) {
        EXPECT_LT(left, 1.0) << "the card came back in picture " << i << " of " << frames.size();
        if (left >= 1.0) break;
      }
      bare = bare || left < 0.5;
    }
    // The program the person came from has the keyboard again.
    EXPECT_TRUE(kivo.waitFor([&] { return keyboardHolder() == recorder->window(); }, 10s));
  }
  recorder->clear();
  ASSERT_TRUE(kivo.type("ok"));
  EXPECT_TRUE(recorder->waitForText("ok")) << "typed \"" << recorder->text() << "\"";
}

}  // namespace
}  // namespace kivo
