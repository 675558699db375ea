#include <filesystem>
#include <fstream>

#include "platform/system/X11AppAccessibility.h"
#include "platform/system/tests/x11/X11SystemFixture.h"

namespace platform {
namespace {

// Another program's window moved and sized under window managers other than openbox, each with
// its own way of framing windows and of taking a pager's requests.
class X11OtherWindowManagersTests : public X11SystemFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  testing::XvfbServer::Options serverOptions() const override {
    testing::XvfbServer::Options options = X11SystemFixture::serverOptions();
    if (GetParam() == "i3") {
      // i3's defaults (focus follows the mouse, normal borders with a title), no bar, and every
      // window floating, as a window a person moves by hand is.
      config_ = std::filesystem::temp_directory_path() / ("kivo-i3-" + std::to_string(::getpid()) + ".conf");
      std::ofstream(config_) << "# i3 config file (v4)\nfont pango:monospace 8\nfloating_modifier Mod1\n"
                                "for_window [class=\".*\"] floating enable\n";
      options.windowManagerCommand = {"i3", "-c", config_.string()};
    } else {
      options.windowManagerCommand = {GetParam()};
    }
    return options;
  }
  void TearDown() override {
    X11SystemFixture::TearDown();
    if (!config_.empty()) std::filesystem::remove(config_);
  }

  AppElement windowOf(AppAccessibility& accessibility, pid_t pid) {
    AppElement found;
    waitFor([&] {
      auto windows = accessibility.copyAttributeValue(accessibility.application(pid), AXName::windows);
      if (!windows) return false;
      auto elements = windows->elements();
      if (!elements || elements->empty()) return false;
      found = elements->front();
      return true;
    });
    return found;
  }
  std::optional<Rect> frameOf(AppAccessibility& accessibility, const AppElement& window) {
    auto values = accessibility.copyAttributeValues(window, {"AXPosition", "AXSize"}, true);
    if (!values) return std::nullopt;
    return Rect(*(*values)[0].get<Point>(), *(*values)[1].get<Size>());
  }
  // The outermost window the window manager put the client in, as the server places it: what a
  // person sees of the window, its title bar and borders included (the screen's top-left pixels
  // are the global points here, at scale 1).
  std::optional<Rect> outerFrame(xcb_window_t client) {
    xcb_connection_t* c = connection->xcb();
    xcb_window_t current = client;
    for (int depth = 0; depth < 16; ++depth) {
      auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
      if (tree == nullptr) return std::nullopt;
      xcb_window_t parent = tree->parent;
      std::free(tree);
      if (parent == connection->root()) break;
      current = parent;
    }
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, current), nullptr);
    if (g == nullptr) return std::nullopt;
    Rect outer(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    return outer;
  }
  std::optional<Size> clientSize(xcb_window_t client) {
    auto* g = xcb_get_geometry_reply(connection->xcb(), xcb_get_geometry(connection->xcb(), client), nullptr);
    if (g == nullptr) return std::nullopt;
    Size size(g->width, g->height);
    std::free(g);
    return size;
  }

  mutable std::filesystem::path config_;
};

TEST_P(X11OtherWindowManagersTests, MovesKeepTheSizeAndTheFrameIsTheOneOnScreen) {
  X11AppAccessibility accessibility(*connection);
  pid_t logo = spawn({"xlogo", "-geometry", "300x200+400+300"});
  AppElement window = windowOf(accessibility, logo);
  ASSERT_TRUE(window);
  auto id = accessibility.windowID(window);
  ASSERT_TRUE(id);
  ASSERT_TRUE(waitFor([&] { return clientSize(*id) && clientSize(*id)->width == 300; }));
  Size client = *clientSize(*id);

  // The frame Kivo reads is the one the window manager drew, decoration and all.
  ASSERT_TRUE(waitFor([&] { return outerFrame(*id) && frameOf(accessibility, window) == outerFrame(*id); }))
      << "frame read " << frameOf(accessibility, window)->size.width << "x" << frameOf(accessibility, window)->size.height
      << ", on screen " << outerFrame(*id)->size.width << "x" << outerFrame(*id)->size.height;

  // A dragged window is moved step by step: its size stays as it was.
  for (int step = 1; step <= 5; ++step) {
    Point to{400.0 + 20 * step, 300.0 + 10 * step};
    ASSERT_EQ(accessibility.setAttributeValue(window, AXName::position, to), AXError::success);
    EXPECT_TRUE(waitFor([&] { return outerFrame(*id) && outerFrame(*id)->origin == to; }))
        << "step " << step << ": the frame's corner is at " << outerFrame(*id)->origin.x << ","
        << outerFrame(*id)->origin.y;
  }
  EXPECT_EQ(clientSize(*id), client) << "the window grew while it moved: " << clientSize(*id)->width << "x"
                                     << clientSize(*id)->height;

  // A snap's frame lands as asked, the window manager's decoration inside it.
  Rect snapped(15, 15, 600, 500);
  ASSERT_EQ(accessibility.setAttributeValue(window, AXName::position, snapped.origin), AXError::success);
  ASSERT_EQ(accessibility.setAttributeValue(window, AXName::size, snapped.size), AXError::success);
  EXPECT_TRUE(waitFor([&] { return outerFrame(*id) == snapped; }))
      << "the frame is at " << outerFrame(*id)->origin.x << "," << outerFrame(*id)->origin.y << " "
      << outerFrame(*id)->size.width << "x" << outerFrame(*id)->size.height;
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11OtherWindowManagersTests, ::testing::Values("i3", "fluxbox"),
                         [](const auto& info) { return info.param == "i3" ? std::string("I3") : std::string("Fluxbox"); });

}  // namespace
}  // namespace platform
