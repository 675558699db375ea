#include "platform/ui/X11DisplayServer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cstring>

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/testing/XvfbServer.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// A view that keeps the events it receives.
class Recorder : public View {
 public:
  using View::View;
  bool acceptsFirstResponder() const override { return true; }
  void keyDown(const Event& e) override { events.push_back(e); }
  void keyUp(const Event& e) override { events.push_back(e); }
  void flagsChanged(const Event& e) override { events.push_back(e); }
  void mouseDown(const Event& e) override { events.push_back(e); }
  void mouseUp(const Event& e) override { events.push_back(e); }
  void rightMouseDown(const Event& e) override { events.push_back(e); }
  void scrollWheel(const Event& e) override { events.push_back(e); }
  void draw(GraphicsContext& c, const Rect&) override {
    c.setFillColor(fill);
    c.fillRect(bounds());
  }
  std::vector<Event> keyDowns() const {
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.type == Event::Type::keyDown) out.push_back(e);
    }
    return out;
  }
  std::vector<Event> events;
  Color fill = Color::rgb255(40, 120, 200);
};

// A fresh X server, the application's display moved onto it, and the main queue on real time.
class X11DisplayServerTests : public ::testing::Test {
 protected:
  void SetUp() override { start(false); }

  void start(bool windowManager) {
    setMainQueue(&loop);
    Application::resetForTesting();
    displayOptions() = DisplayOptions{};
    testing::XvfbServer::Options options;
    options.windowManager = windowManager;
    auto started = testing::XvfbServer::start(options);
    ASSERT_TRUE(started) << started.error();
    xvfb = std::move(*started);
    auto opened = X11Connection::open(xvfb->displayName());
    ASSERT_TRUE(opened) << opened.error().message;
    connection = std::move(*opened);
    connection->attach(loop);
    auto created = X11DisplayServer::create(*connection, {"Kivo"});
    ASSERT_TRUE(created) << created.error().message;
    server = *created;
    Application::shared().setDisplayServer(server);
  }

  void TearDown() override {
    windows.clear();
    Application::resetForTesting();
    server.reset();
    connection.reset();
    xvfb.reset();
    displayOptions() = DisplayOptions{};
    setMainQueue(nullptr);
  }

  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) {
    connection->flush();
    return loop.runUntil(done, timeout);
  }

  void tool(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = xvfb->run(program, arguments);
    ASSERT_TRUE(result) << program << " did not start";
    ASSERT_TRUE(result->status.succeeded()) << program << ": " << result->standardError;
  }

  template <typename W = Window>
  W& makeWindow(Rect contentRect, unsigned style) {
    auto window = std::make_unique<W>(contentRect, style);
    W& ref = *window;
    windows.push_back(std::move(window));
    return ref;
  }

  xcb_window_t xid(const Window& window) { return server->xWindow(window).value_or(0); }

  std::vector<std::uint32_t> cardinals(xcb_window_t window, std::string_view property) {
    auto reply = connection->reply(xcb_get_property(connection->xcb(), 0, window, connection->atoms()(property),
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   xcb_get_property_reply);
    if (!reply || (*reply)->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply->get()));
    return {values, values + xcb_get_property_value_length(reply->get()) / 4};
  }
  std::string text(xcb_window_t window, xcb_atom_t property) {
    auto reply = connection->reply(
        xcb_get_property(connection->xcb(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), xcb_get_property_reply);
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply->get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply->get())));
  }
  std::vector<std::string> atomNames(xcb_window_t window, std::string_view property) {
    std::vector<std::string> names;
    for (std::uint32_t atom : cardinals(window, property)) names.push_back(connection->atoms().name(atom));
    return names;
  }
  // Where the window's top-left pixel is on the root window, and its size.
  Rect rootGeometry(xcb_window_t window) {
    auto geometry = connection->reply(xcb_get_geometry(connection->xcb(), window), xcb_get_geometry_reply);
    auto origin = connection->reply(xcb_translate_coordinates(connection->xcb(), window, connection->root(), 0, 0),
                                    xcb_translate_coordinates_reply);
    if (!geometry || !origin) return {};
    return {double((*origin)->dst_x), double((*origin)->dst_y), double((*geometry)->width), double((*geometry)->height)};
  }
  bool viewable(xcb_window_t window) {
    auto attributes = connection->reply(xcb_get_window_attributes(connection->xcb(), window), xcb_get_window_attributes_reply);
    return attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE;
  }
  xcb_window_t inputFocus() {
    auto focus = connection->reply(xcb_get_input_focus(connection->xcb()), xcb_get_input_focus_reply);
    return focus ? (*focus)->focus : 0;
  }

  // A window with a recording view over its whole content, shown and given the keyboard.
  std::pair<Window*, Recorder*> focusedRecorder() {
    Window& window = makeWindow({100, 100, 300, 200}, WindowStyle::borderless);
    window.setCanBecomeKey(true);
    auto recorder = std::make_shared<Recorder>(Rect{0, 0, 300, 200});
    window.contentView()->addSubview(recorder);
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(recorder.get());
    EXPECT_TRUE(waitFor([&] { return inputFocus() == xid(window) && window.isKeyWindow(); }));
    return {&window, recorder.get()};
  }

  RunLoop loop;
  std::unique_ptr<testing::XvfbServer> xvfb;
  std::unique_ptr<X11Connection> connection;
  std::shared_ptr<X11DisplayServer> server;
  std::vector<std::unique_ptr<Window>> windows;
};

class X11DisplayServerManagedTests : public X11DisplayServerTests {
 protected:
  void SetUp() override { start(true); }
};

TEST_F(X11DisplayServerManagedTests, TheLauncherPanelMapsAtItsFrameAboveOthersOnEveryDesktopAndTakesTheKeyboard) {
  Window& document = makeWindow({50, 50, 300, 200}, WindowStyle::titled | WindowStyle::closable);
  document.setTitle("Dokument");
  document.makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return viewable(xid(document)) && inputFocus() == xid(document); }));
  auto& panel = makeWindow<Panel>({100, 200, 400, 300}, WindowStyle::borderless | WindowStyle::nonactivatingPanel);
  panel.setTitle("Kivo");
  panel.setLevel(WindowLevel::popUpMenu);
  panel.setCollectionBehavior(WindowCollection::canJoinAllSpaces | WindowCollection::stationary |
                              WindowCollection::ignoresCycle | WindowCollection::fullScreenAuxiliary);
  panel.setCanBecomeKey(true);
  panel.makeKeyAndOrderFront();
  xcb_window_t id = xid(panel);
  ASSERT_TRUE(waitFor([&] { return viewable(id) && inputFocus() == id && panel.isKeyWindow(); }));

  // 200 pt above the bottom of an 800 px screen, 300 tall: its top is 300 px from the top.
  EXPECT_EQ(rootGeometry(id), Rect(100, 300, 400, 300));
  EXPECT_EQ(atomNames(id, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_UTILITY"});
  ASSERT_TRUE(waitFor([&] {
    auto states = atomNames(id, "_NET_WM_STATE");
    return std::ranges::count(states, "_NET_WM_STATE_ABOVE") && std::ranges::count(states, "_NET_WM_STATE_SKIP_TASKBAR");
  }));
  // On every desktop: openbox says so by the desktop number alone.
  EXPECT_EQ(cardinals(id, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0xFFFFFFFF});
  // The window manager stacks it above the document window, shown before it or after.
  document.orderFront();
  ASSERT_TRUE(waitFor([&] {
    auto stacking = cardinals(connection->root(), "_NET_CLIENT_LIST_STACKING");
    auto p = std::ranges::find(stacking, id);
    auto d = std::ranges::find(stacking, xid(document));
    return p != stacking.end() && d != stacking.end() && p > d;
  }));
  // Raising the document leaves the keyboard with the panel.
  EXPECT_TRUE(waitFor([&] { return inputFocus() == id && panel.isKeyWindow(); }));

  // Identity other clients read.
  EXPECT_EQ(text(id, XCB_ATOM_WM_CLASS), std::string("Kivo\0Kivo\0", 10));
  EXPECT_EQ(text(id, connection->atoms()("_NET_WM_NAME")), "Kivo");
  EXPECT_EQ(text(xid(document), connection->atoms()("_NET_WM_NAME")), "Dokument");
  EXPECT_EQ(cardinals(id, "_NET_WM_PID"), std::vector<std::uint32_t>{static_cast<std::uint32_t>(::getpid())});
  auto protocols = atomNames(id, "WM_PROTOCOLS");
  EXPECT_TRUE(std::ranges::count(protocols, "WM_DELETE_WINDOW"));
}

TEST_F(X11DisplayServerManagedTests, MovesByTheDesktopReachTheWindowAndCloseRequestsCloseIt) {
  Window& window = makeWindow({100, 100, 300, 200}, WindowStyle::titled | WindowStyle::closable | WindowStyle::resizable);
  window.setReleasedWhenClosed(false);
  window.orderFront();
  xcb_window_t id = xid(window);
  ASSERT_TRUE(waitFor([&] { return viewable(id); }));
  Rect before = window.frame();
  tool("xdotool", {"windowmove", "--sync", std::to_string(id), "20", "40"});
  ASSERT_TRUE(waitFor([&] { return window.frame().minX() == 20; }));
  EXPECT_EQ(window.frame(), Rect(20, 800 - 40 - before.height(), before.width(), before.height()));

  // The close button of a window manager asks through WM_PROTOCOLS.
  bool closing = false;
  window.onWillClose = [&] { closing = true; };
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = connection->atoms()("WM_PROTOCOLS");
  message.data.data32[0] = connection->atoms()("WM_DELETE_WINDOW");
  xcb_send_event(connection->xcb(), 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  ASSERT_TRUE(waitFor([&] { return closing && !viewable(id); }));
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace platform
