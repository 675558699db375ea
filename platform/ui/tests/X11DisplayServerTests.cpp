#include "platform/ui/X11DisplayServer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TrackingArea.h"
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
  void mouseEntered(const Event& e) override { events.push_back(e); }
  void mouseExited(const Event& e) override { events.push_back(e); }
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

  void start(bool windowManager, bool pointingDevices = false) {
    setMainQueue(&loop);
    Application::resetForTesting();
    displayOptions() = DisplayOptions{};
    testing::XvfbServer::Options options;
    options.windowManager = windowManager;
    options.pointingDevices = pointingDevices;
    auto started = testing::XvfbServer::start(options);
    ASSERT_TRUE(started) << started.error();
    xvfb = std::move(*started);
    // As a program starts: the display DISPLAY names, its connection served by the main queue.
    StartedDisplay display = startDisplay("Kivo", xvfb->displayName());
    ASSERT_TRUE(display.connection);
    connection = std::move(display.connection);
    server = std::dynamic_pointer_cast<X11DisplayServer>(display.server);
    ASSERT_TRUE(server);
    ASSERT_EQ(&Application::shared().displayServer(), server.get());
  }

  void TearDown() override {
    windows.clear();
    Application::resetForTesting();
    Application::shared().setTextInputContext(nullptr);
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

  // Runs a tool while the main queue serves the display, as a program's run loop does when another
  // program types into it: xdotool binds a character the layout lacks to a spare key code only
  // for the stroke, so the program must read the key map while the tool runs.
  void toolWhileServing(const std::string& program, const std::vector<std::string>& arguments) {
    std::atomic<bool> done = false;
    std::expected<ProcessResult, ProcessFailure> result = std::unexpected(ProcessFailure{});
    std::thread runner([&] {
      result = xvfb->run(program, arguments);
      done = true;
    });
    bool ended = waitFor([&] { return done.load(); }, 15000ms);
    runner.join();
    ASSERT_TRUE(ended) << program << " did not end";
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
  // A plain window of another program (its own connection), mapped at (0, y).
  static xcb_window_t mapOtherProgramsWindow(X11Connection& other, std::int16_t y) {
    xcb_window_t window = other.generateId();
    xcb_create_window(other.xcb(), XCB_COPY_FROM_PARENT, window, other.root(), 0, y, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(other.xcb(), window);
    other.flush();
    return window;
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

TEST(X11DisplayStartTests, WithoutADisplayTheWindowsAreHeadless) {
  StartedDisplay started = startDisplay("Kivo", "");
  EXPECT_FALSE(started.connection);
  EXPECT_EQ(started.server->name(), "headless");
  // A display that does not answer also leaves the program headless, and says why.
  started = startDisplay("Kivo", ":4093");
  EXPECT_FALSE(started.connection);
  EXPECT_EQ(Application::shared().displayServer().name(), "headless");
  Application::resetForTesting();
}

TEST_F(X11DisplayServerTests, KeysTypedOnTheDisplayArriveWithTheirCodesCharactersAndFlags) {
  auto [window, recorder] = focusedRecorder();
  ASSERT_TRUE(recorder);
  tool("xdotool", {"type", "aB"});
  // A key the table has no code for (the calculator key of some keyboards) types nothing; the
  // next key still arrives.
  auto unknown = std::uint8_t{148};
  ASSERT_FALSE(server->keyboard().virtualKey(unknown));
  xcb_test_fake_input(connection->xcb(), XCB_KEY_PRESS, unknown, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(connection->xcb(), XCB_KEY_RELEASE, unknown, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  connection->flush();
  tool("xdotool", {"key", "ctrl+a", "super+Left", "Escape", "F5", "KP_Enter"});
  ASSERT_TRUE(waitFor([&] { return recorder->keyDowns().size() >= 7; }));
  struct Expected {
    std::uint16_t keyCode;
    std::string characters;
    std::string ignoringModifiers;
    std::uint64_t flags;
  };
  const Expected expected[] = {
      {KeyCode::a, "a", "a", 0},
      {KeyCode::b, "B", "B", ModifierFlag::shift},
      {KeyCode::a, "\x01", "a", ModifierFlag::control},
      {KeyCode::leftArrow, "\xEF\x9C\x82", "\xEF\x9C\x82",
       ModifierFlag::command | ModifierFlag::numericPad | ModifierFlag::function},
      {KeyCode::escape, "\x1b", "\x1b", 0},
      {KeyCode::f5, "\xEF\x9C\x88", "\xEF\x9C\x88", ModifierFlag::function},
      {KeyCode::keypadEnter, "\x03", "\x03", ModifierFlag::numericPad},
  };
  auto downs = recorder->keyDowns();
  ASSERT_EQ(downs.size(), std::size(expected));
  for (std::size_t i = 0; i < downs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(downs[i].keyCode, expected[i].keyCode);
    EXPECT_EQ(downs[i].characters, expected[i].characters);
    EXPECT_EQ(downs[i].charactersIgnoringModifiers, expected[i].ignoringModifiers);
    EXPECT_EQ(downs[i].modifierFlags, expected[i].flags);
    EXPECT_FALSE(downs[i].isARepeat);
    EXPECT_EQ(downs[i].window, window);
  }
  // Shift reached the view as a change of flags, down and up.
  std::vector<std::uint64_t> flags;
  for (const Event& e : recorder->events) {
    if (e.type == Event::Type::flagsChanged) flags.push_back(e.modifierFlags);
  }
  ASSERT_GE(flags.size(), 2u);
  EXPECT_EQ(flags.front(), ModifierFlag::shift);
  EXPECT_EQ(recorder->events.back().type, Event::Type::keyUp);
}

TEST_F(X11DisplayServerTests, DeadKeysComposeInTextFieldsAsMarkedTextAndInOtherViewsAsCharacters) {
  // The user's layout has dead keys: the apostrophe key is a dead acute.
  tool("setxkbmap", {"-layout", "us", "-variant", "intl"});
  auto quote = server->keyboard().xKeyCode(KeyCode::quote);
  ASSERT_TRUE(quote);
  ASSERT_TRUE(waitFor([&] { return server->keyboard().keysym(*quote, 0) == XKB_KEY_dead_acute; }));

  auto [window, recorder] = focusedRecorder();
  tool("xdotool", {"key", "dead_acute", "e", "dead_diaeresis", "A"});
  ASSERT_TRUE(waitFor([&] { return recorder->keyDowns().size() >= 2; }));
  auto downs = recorder->keyDowns();
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].characters, "é");
  EXPECT_EQ(downs[0].keyCode, KeyCode::e);
  EXPECT_EQ(downs[1].characters, "Ä");

  // In a text field the pending sequence shows as marked text, then its result replaces it.
  auto field = std::make_shared<TextField>("");
  field->setFrame({10, 10, 200, 24});
  window->contentView()->addSubview(field);
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  ASSERT_TRUE(field->currentEditor());
  tool("xdotool", {"type", "Caf"});
  tool("xdotool", {"key", "dead_acute"});
  ASSERT_TRUE(waitFor([&] { return field->currentEditor()->hasMarkedText(); }));
  EXPECT_EQ(field->stringValue(), "Caf´");
  tool("xdotool", {"key", "e", "space", "dead_acute", "q"});
  ASSERT_TRUE(waitFor([&] { return field->stringValue() == "Café " && !field->currentEditor()->hasMarkedText(); }));
  tool("xdotool", {"type", "ok"});
  ASSERT_TRUE(waitFor([&] { return field->stringValue() == "Café ok"; }));
}

TEST_F(X11DisplayServerTests, TextFieldsTakeCharactersOutsideTheLayoutAndFollowALayoutSwitch) {
  Window& window = makeWindow({100, 100, 300, 200}, WindowStyle::borderless);
  window.setCanBecomeKey(true);
  auto field = std::make_shared<TextField>("");
  field->setFrame({10, 10, 260, 24});
  window.contentView()->addSubview(field);
  window.makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return inputFocus() == xid(window) && window.isKeyWindow(); }));
  ASSERT_TRUE(window.makeFirstResponder(field.get()));

  // The US layout has no "ø": xdotool binds it to a spare key code for one stroke, a key with
  // no place on the keyboard, and takes it back a few milliseconds later.
  toolWhileServing("xdotool", {"type", "Søren"});
  ASSERT_TRUE(waitFor([&] { return field->stringValue() == "Søren"; })) << field->stringValue();
  // A program busy all through the typing (here: the main queue is not served until xdotool has
  // ended) reads the events after every loan was given back; the stroke still types what its key
  // code meant when it was pressed.
  tool("xdotool", {"type", " Bøgæ"});
  ASSERT_TRUE(waitFor([&] { return field->stringValue() == "Søren Bøgæ"; })) << field->stringValue();

  // The person switches to the Danish layout while the program runs: its keys type at once.
  tool("setxkbmap", {"-layout", "dk"});
  auto semicolon = server->keyboard().xKeyCode(KeyCode::semicolon);
  ASSERT_TRUE(semicolon);
  ASSERT_TRUE(waitFor([&] { return server->keyboard().characters(*semicolon, 0) == "æ"; }));
  toolWhileServing("xdotool", {"type", " æbleø"});
  ASSERT_TRUE(waitFor([&] { return field->stringValue() == "Søren Bøgæ æbleø"; })) << field->stringValue();
}

TEST_F(X11DisplayServerTests, AClickReachesTheViewUnderItEvenThroughAClickThroughOverlay) {
  Window& window = makeWindow({100, 100, 300, 200}, WindowStyle::borderless);
  auto left = std::make_shared<Recorder>(Rect{0, 0, 150, 200});
  auto right = std::make_shared<Recorder>(Rect{150, 0, 150, 200});
  window.contentView()->addSubview(left);
  window.contentView()->addSubview(right);
  window.orderFront();
  // An overlay over all of it lets clicks fall through.
  Window& overlay = makeWindow({50, 50, 500, 400}, WindowStyle::borderless);
  overlay.setOpaque(false);
  overlay.setIgnoresMouseEvents(true);
  overlay.setLevel(WindowLevel::floating);
  overlay.orderFront();
  ASSERT_TRUE(waitFor([&] { return viewable(xid(window)) && viewable(xid(overlay)); }));
  auto attributes = connection->reply(xcb_get_window_attributes(connection->xcb(), xid(overlay)), xcb_get_window_attributes_reply);
  ASSERT_TRUE(attributes);
  EXPECT_TRUE((*attributes)->override_redirect);
  auto shape = connection->reply(xcb_shape_get_rectangles(connection->xcb(), xid(overlay), XCB_SHAPE_SK_INPUT),
                                 xcb_shape_get_rectangles_reply);
  ASSERT_TRUE(shape);
  EXPECT_EQ((*shape)->rectangles_len, 0);

  // (225, 100) in the window is 325, 600 on the 800 px tall root.
  tool("xdotool", {"mousemove", "--sync", "325", "600", "click", "1"});
  ASSERT_TRUE(waitFor([&] { return right->events.size() >= 2; }));
  EXPECT_TRUE(left->events.empty());
  EXPECT_EQ(right->events[0].type, Event::Type::leftMouseDown);
  EXPECT_EQ(right->events[0].locationInWindow, (Point{225, 100}));
  EXPECT_EQ(right->events[0].clickCount, 1);
  EXPECT_EQ(right->events[1].type, Event::Type::leftMouseUp);

  right->events.clear();
  // Away from the first click, so that these two make a double click of their own.
  tool("xdotool", {"mousemove", "--sync", "335", "600", "click", "--repeat", "2", "--delay", "50", "1", "click", "4"});
  ASSERT_TRUE(waitFor([&] { return right->events.size() >= 5; }));
  EXPECT_EQ(right->events[2].type, Event::Type::leftMouseDown);
  EXPECT_EQ(right->events[2].clickCount, 2);
  EXPECT_EQ(right->events[4].type, Event::Type::scrollWheel);
  EXPECT_EQ(right->events[4].scrollingDeltaY, 1);
  EXPECT_FALSE(right->events[4].hasPreciseScrollingDeltas);
}

TEST_F(X11DisplayServerTests, ThePointerEnteringAndLeavingReachesTheViewsHoverArea) {
  Window& window = makeWindow({100, 100, 300, 200}, WindowStyle::borderless);
  auto view = std::make_shared<Recorder>(Rect{0, 0, 150, 200});
  view->addTrackingArea(std::make_shared<TrackingArea>(
      Rect{}, TrackingArea::mouseEnteredAndExited | TrackingArea::activeAlways | TrackingArea::inVisibleRect));
  window.contentView()->addSubview(view);
  window.orderFront();
  ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));
  tool("xdotool", {"mousemove", "--sync", "150", "600"});
  ASSERT_TRUE(waitFor([&] { return !view->events.empty(); }));
  EXPECT_EQ(view->events.front().type, Event::Type::mouseEntered);
  // Out of the window altogether: the X window's leave ends the hover.
  tool("xdotool", {"mousemove", "--sync", "900", "100"});
  ASSERT_TRUE(waitFor([&] { return view->events.back().type == Event::Type::mouseExited; }));
}

TEST_F(X11DisplayServerTests, WhatTheServerShowsEqualsTheHeadlessRendering) {
  Window& window = makeWindow({200, 200, 240, 160}, WindowStyle::titled | WindowStyle::closable);
  window.setTitle("Indstillinger");
  auto swatch = std::make_shared<Recorder>(Rect{10, 10, 100, 60});
  window.contentView()->addSubview(swatch);
  auto card = std::make_shared<View>(Rect{120, 10, 100, 100});
  card->setWantsLayer(true);
  card->layer()->setBackgroundColor(Color::rgb255(220, 60, 40));
  card->layer()->setCornerRadius(18);
  window.contentView()->addSubview(card);
  auto label = TextField::label("Hej verden");
  label->setFrame({10, 90, 100, 20});
  window.contentView()->addSubview(label);
  window.orderFront();
  xcb_window_t id = xid(window);
  ASSERT_TRUE(waitFor([&] { return viewable(id); }));
  // Let the frame the window asked for reach the server.
  loop.runUntil([] { return false; }, 100ms);

  auto expected = HeadlessDisplay::snapshot(window);
  ASSERT_TRUE(expected);
  int width = expected->pixelWidth();
  int height = expected->pixelHeight();
  auto grab = [&] {
    return connection->reply(xcb_get_image(connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0,
                                           static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
                             xcb_get_image_reply);
  };
  auto worstAgainst = [&](const Image& want, const std::uint8_t* pixels) {
    int worst = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        Rgba8 w = want.pixel(x, y);
        const std::uint8_t* got = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
        worst = std::max({worst, std::abs(got[2] - w.red), std::abs(got[1] - w.green), std::abs(got[0] - w.blue)});
      }
    }
    return worst;
  };
  auto shown = grab();
  ASSERT_TRUE(shown);
  const std::uint8_t* pixels = xcb_get_image_data(shown->get());
  ASSERT_EQ(xcb_get_image_data_length(shown->get()), width * height * 4);
  EXPECT_LE(worstAgainst(*expected, pixels), 1);

  // Two far-apart changes reach the server as two places, and together with what stayed they
  // make the window as drawn afresh.
  swatch->fill = Color::rgb255(200, 160, 20);
  swatch->setNeedsDisplay();
  label->setStringValue("Hej igen");
  std::uint64_t frames = server->framesPresented();
  loop.runUntil([] { return false; }, 100ms);
  EXPECT_GT(server->framesPresented(), frames);
  auto changed = HeadlessDisplay::snapshot(window);
  ASSERT_TRUE(changed);
  auto after = grab();
  ASSERT_TRUE(after);
  EXPECT_LE(worstAgainst(*changed, xcb_get_image_data(after->get())), 1);
  // Both, for a person to compare.
  std::vector<std::uint8_t> opaque(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  auto image = Image::fromPixels(width, height, opaque, width * 4);
  ASSERT_TRUE(image);
  if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
    (void)image->writePNG(std::filesystem::path(folder) / "x11-window-as-shown.png");
  }
  HeadlessDisplay::writeArtifact(window, "x11-window-headless");
}

// A flipped view that says what a change of its height draws again, as the launcher's card does.
class TopKeeping : public View {
 public:
  using View::View;
  bool isFlipped() const override { return true; }
};

// A translucent window cut to its drawn pixels grows and shrinks with its top in place, as the
// launcher's panel does while rows come and go: after each frame, which draws only what changed,
// the server shows the pixels a fresh drawing of the whole window has, cut to exactly those at
// least half covered. Getting shorter, the X window keeps its height (the cut hides the rows
// below) so that growing back needs no resize, and the window's frame stays the one asked.
TEST_F(X11DisplayServerTests, AWindowThatChangesHeightShowsTheWholeDrawnAfreshCutToItsPixels) {
  constexpr double top = 500;
  Window& window = makeWindow({100, top - 200, 240, 200}, WindowStyle::borderless);
  window.setOpaque(false);
  auto sheet = std::make_shared<TopKeeping>(Rect{0, 0, 240, 200});
  sheet->setHeightChangeRedraw(View::HeightChangeRedraw{});
  window.setContentView(sheet);
  auto card = std::make_shared<TopKeeping>(Rect{20, 20, 200, 160});
  card->setWantsLayer(true);
  card->layer()->setBackgroundColor(Color::rgb255(230, 226, 220));
  card->layer()->setCornerRadius(18);
  card->layer()->setBorderWidth(1);
  card->layer()->setBorderColor(Color::rgb255(90, 90, 90));
  card->layer()->setMasksToBounds(true);
  card->setHeightChangeRedraw(View::HeightChangeRedraw{.edge = 2, .corners = 36});
  sheet->addSubview(card);
  auto head = std::make_shared<Recorder>(Rect{10, 10, 120, 30});
  auto foot = std::make_shared<Recorder>(Rect{10, 120, 160, 20});
  foot->fill = Color::rgb255(200, 80, 40);
  card->addSubview(head);
  card->addSubview(foot);
  window.orderFront();
  xcb_window_t id = xid(window);
  ASSERT_TRUE(waitFor([&] { return viewable(id) && server->framesPresented() > 0; }));

  // Premultiplied bytes on both sides: the window's visual keeps its alpha.
  auto worstCovered = [&](const Image& want) {
    auto got = connection->reply(xcb_get_image(connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0,
                                               static_cast<std::uint16_t>(want.pixelWidth()),
                                               static_cast<std::uint16_t>(want.pixelHeight()), ~0u),
                                 xcb_get_image_reply);
    if (!got) return 1000;
    const std::uint8_t* pixels = xcb_get_image_data(got->get());
    std::span<const std::uint8_t> bytes = want.bytes();
    int worst = 0;
    for (int y = 0; y < want.pixelHeight(); ++y) {
      for (int x = 0; x < want.pixelWidth(); ++x) {
        const std::uint8_t* w = bytes.data() + static_cast<std::size_t>(y) * want.bytesPerRow() + static_cast<std::size_t>(x) * 4;
        if (w[3] < 128) continue;
        const std::uint8_t* g = pixels + (static_cast<std::size_t>(y) * want.pixelWidth() + x) * 4;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(g[c] - w[c]));
      }
    }
    return worst;
  };
  auto coveredInShape = [&] {
    auto shape = connection->reply(xcb_shape_get_rectangles(connection->xcb(), id, XCB_SHAPE_SK_BOUNDING),
                                   xcb_shape_get_rectangles_reply);
    long area = 0;
    if (!shape) return area;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(shape->get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape->get()); ++i) area += long(r[i].width) * r[i].height;
    return area;
  };
  double tallest = 200;
  for (double height : {150.0, 260.0, 120.0, 230.0, 280.0}) {
    tallest = std::max(tallest, height);
    std::uint64_t frames = server->framesPresented();
    card->setFrameSize({200, height - 40});
    foot->setFrameOrigin({10, height - 40 - 40});
    window.setFrame({100, top - height, 240, height});
    ASSERT_TRUE(waitFor([&] { return server->framesPresented() > frames; })) << height;
    auto fresh = HeadlessDisplay::snapshot(window);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(rootGeometry(id).height(), tallest) << height;
    EXPECT_EQ(window.frame().height(), height);
    EXPECT_LE(worstCovered(*fresh), 1) << height;
    long covered = 0;
    std::span<const std::uint8_t> bytes = fresh->bytes();
    for (int y = 0; y < fresh->pixelHeight(); ++y) {
      for (int x = 0; x < fresh->pixelWidth(); ++x) covered += bytes[static_cast<std::size_t>(y) * fresh->bytesPerRow() + static_cast<std::size_t>(x) * 4 + 3] >= 128;
    }
    EXPECT_EQ(coveredInShape(), covered) << height;
  }
}

// The server loses a part of an opaque window under another program's window; when that goes,
// the part comes back from the window's last frame at once, without the window drawing again.
TEST_F(X11DisplayServerTests, APartUncoveredComesBackFromTheLastFrameWithoutDrawing) {
  Window& window = makeWindow({0, 0, 300, 200}, WindowStyle::borderless);
  auto swatch = std::make_shared<Recorder>(Rect{0, 0, 300, 200});
  window.contentView()->addSubview(swatch);
  window.orderFront();
  xcb_window_t id = xid(window);
  ASSERT_TRUE(waitFor([&] { return viewable(id) && server->framesPresented() > 0; }));
  Rect area = rootGeometry(id);
  auto pixelAt = [&](int x, int y) {
    auto reply = connection->reply(xcb_get_image(connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(),
                                                 static_cast<std::int16_t>(area.minX() + x), static_cast<std::int16_t>(area.minY() + y),
                                                 1, 1, ~0u),
                                   xcb_get_image_reply);
    const std::uint8_t* p = reply ? xcb_get_image_data(reply->get()) : nullptr;
    return p ? Rgba8{p[2], p[1], p[0], 255} : Rgba8{};
  };
  ASSERT_TRUE(waitFor([&] { return pixelAt(100, 50).blue > 180; }));

  // Another program's white window over the top-left of ours.
  auto other = X11Connection::open(xvfb->displayName());
  ASSERT_TRUE(other);
  xcb_window_t cover = (*other)->generateId();
  std::uint32_t values[] = {(*other)->screen().white_pixel, 1};
  xcb_create_window((*other)->xcb(), XCB_COPY_FROM_PARENT, cover, (*other)->root(), static_cast<std::int16_t>(area.minX()),
                    static_cast<std::int16_t>(area.minY()), 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window((*other)->xcb(), cover);
  (*other)->flush();
  ASSERT_TRUE(waitFor([&] { return pixelAt(100, 50).red > 240 && pixelAt(100, 50).blue > 240; })) << "covered";
  std::uint64_t frames = server->framesPresented();
  xcb_unmap_window((*other)->xcb(), cover);
  (*other)->flush();
  ASSERT_TRUE(waitFor([&] { return pixelAt(100, 50) == pixelAt(250, 150) && pixelAt(100, 50).blue > 180; })) << "uncovered";
  EXPECT_EQ(server->framesPresented(), frames);
}

TEST_F(X11DisplayServerTests, ScreenChangesReachTheApplication) {
  int changes = 0;
  Application::shared().observeScreenParameters([&] { ++changes; });
  auto screens = Screen::screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, Rect(0, 0, 1280, 800));
  EXPECT_EQ(screens[0].maximumFramesPerSecond, 60);
  tool("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0,0,1280,760"});
  ASSERT_TRUE(waitFor([&] { return changes == 1; }));
  EXPECT_EQ(Screen::screens()[0].visibleFrame, Rect(0, 40, 1280, 760));
  EXPECT_EQ(server->mouseLocation(), (Point{640, 400}));  // Xvfb starts with the pointer in the middle
}

// On a server with a touchpad and a mouse of its own.
class X11DisplayServerPointingTests : public X11DisplayServerTests {
 protected:
  void SetUp() override { start(false, true); }
};

TEST_F(X11DisplayServerPointingTests, ATouchpadScrollsByItsOwnAmountsAndAWheelByLines) {
  using Device = testing::XvfbServer::PointingDevice;
  Window& window = makeWindow({100, 100, 300, 200}, WindowStyle::borderless);
  auto view = std::make_shared<Recorder>(Rect{0, 0, 300, 200});
  view->addTrackingArea(std::make_shared<TrackingArea>(
      Rect{}, TrackingArea::mouseEnteredAndExited | TrackingArea::activeAlways | TrackingArea::inVisibleRect));
  window.contentView()->addSubview(view);
  window.orderFront();
  ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));
  tool("xdotool", {"mousemove", "--sync", "250", "600"});
  auto scrolls = [&] {
    std::vector<Event> out;
    for (const Event& e : view->events) {
      if (e.type == Event::Type::scrollWheel) out.push_back(e);
    }
    return out;
  };
  struct Case {
    const char* what;
    Device device;
    double horizontal, vertical;  // the valuators' move, 120 a notch, down and right positive
    bool precise;
    double dx, dy;  // the event's deltas, up and left positive
  };
  const Case cases[] = {
      // A tenth of a notch is a point and a half: far less than a line.
      {"a finger's small move down", Device::touchpad, 0, 12, true, 0, -1.5},
      {"back up", Device::touchpad, 0, -24, true, 0, 3},
      {"sideways", Device::touchpad, 36, 0, true, -4.5, 0},
      // Two notches' worth also makes two wheel presses up for other programs: not scrolled twice.
      {"a long swipe", Device::touchpad, 0, 240, true, 0, -30},
      // A mouse's fine wheel counts in notches, a line each.
      {"half a notch of a mouse's wheel", Device::mouse, 0, 60, false, 0, -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->events.clear();
    ASSERT_TRUE(xvfb->scroll(c.device, c.horizontal, c.vertical));
    ASSERT_TRUE(waitFor([&] { return !scrolls().empty(); }));
    // A round trip after the server's answer lets anything else the move made arrive too.
    ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));
    ASSERT_EQ(scrolls().size(), 1u);
    EXPECT_EQ(scrolls()[0].hasPreciseScrollingDeltas, c.precise);
    EXPECT_DOUBLE_EQ(scrolls()[0].scrollingDeltaX, c.dx);
    EXPECT_DOUBLE_EQ(scrolls()[0].scrollingDeltaY, c.dy);
  }

  // A notched wheel's press is one line; the valuator move the server makes up from it is not
  // scrolled again.
  view->events.clear();
  ASSERT_TRUE(xvfb->click(Device::mouse, 5));
  ASSERT_TRUE(waitFor([&] { return !scrolls().empty(); }));
  ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));
  ASSERT_EQ(scrolls().size(), 1u);
  EXPECT_FALSE(scrolls()[0].hasPreciseScrollingDeltas);
  EXPECT_EQ(scrolls()[0].scrollingDeltaY, -1);
  EXPECT_EQ(scrolls()[0].locationInWindow, (Point{150, 100}));

  // The touchpad takes the pointer to another program's window (the root here), scrolls there
  // and comes back: what it scrolled there is not scrolled here.
  tool("xset", {"m", "1", "1"});  // no acceleration: the pointer comes back where it was
  ASSERT_TRUE(xvfb->move(Device::touchpad, 300, 0));
  ASSERT_TRUE(waitFor([&] { return !view->events.empty() && view->events.back().type == Event::Type::mouseExited; }));
  ASSERT_TRUE(xvfb->scroll(Device::touchpad, 0, 480));
  ASSERT_TRUE(xvfb->move(Device::touchpad, -300, 0));
  ASSERT_TRUE(waitFor([&] { return view->events.back().type == Event::Type::mouseEntered; }));
  view->events.clear();
  // The first move back in sets where the valuators stand; the next scrolls from there.
  ASSERT_TRUE(xvfb->scroll(Device::touchpad, 0, 12));
  ASSERT_TRUE(xvfb->scroll(Device::touchpad, 0, 12));
  ASSERT_TRUE(waitFor([&] { return !scrolls().empty(); }));
  ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));
  ASSERT_EQ(scrolls().size(), 1u);
  EXPECT_DOUBLE_EQ(scrolls()[0].scrollingDeltaY, -1.5);
  EXPECT_EQ(scrolls()[0].locationInWindow, (Point{150, 100}));
}

class X11DisplayServerManagedTests : public X11DisplayServerTests {
 protected:
  void SetUp() override { start(true); }
};

TEST_F(X11DisplayServerManagedTests, TheLauncherPanelMapsAtItsFrameAboveOthersOnEveryDesktopAndTakesTheKeyboard) {
  Window& document = makeWindow({50, 50, 300, 200}, WindowStyle::titled | WindowStyle::closable);
  document.setTitle("Dokument");
  document.makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] {
    return viewable(xid(document)) && inputFocus() == xid(document) &&
           cardinals(connection->root(), "_NET_ACTIVE_WINDOW") == std::vector<std::uint32_t>{xid(document)};
  }));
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
  // A window the task bar lists names the program whose it is.
  EXPECT_EQ(text(xid(document), connection->atoms()("_NET_WM_NAME")), "Dokument \u2014 Kivo");
  EXPECT_EQ(cardinals(id, "_NET_WM_PID"), std::vector<std::uint32_t>{static_cast<std::uint32_t>(::getpid())});
  auto protocols = atomNames(id, "WM_PROTOCOLS");
  EXPECT_TRUE(std::ranges::count(protocols, "WM_DELETE_WINDOW"));

  // Hidden, the window manager forgets its states and desktop; shown again, it has them again,
  // out of the task bar and the pager and on every desktop.
  panel.orderOut();
  ASSERT_TRUE(waitFor([&] { return !viewable(id) && atomNames(id, "_NET_WM_STATE").empty(); }));
  panel.orderFront();
  EXPECT_TRUE(waitFor([&] {
    auto states = atomNames(id, "_NET_WM_STATE");
    return viewable(id) && std::ranges::count(states, "_NET_WM_STATE_SKIP_TASKBAR") &&
           std::ranges::count(states, "_NET_WM_STATE_SKIP_PAGER") &&
           cardinals(id, "_NET_WM_DESKTOP") == std::vector<std::uint32_t>{0xFFFFFFFF};
  }));
}

TEST_F(X11DisplayServerManagedTests, APanelShownAgainWithoutBeingMadeKeyLeavesTheKeyboardWhereItWent) {
  // Another program's window has the keyboard, as the app the person typed in before the panel.
  auto other = X11Connection::open(xvfb->displayName());
  ASSERT_TRUE(other);
  xcb_window_t editor = mapOtherProgramsWindow(**other, 0);
  ASSERT_TRUE(waitFor([&] { return inputFocus() == editor; }));

  auto& panel = makeWindow<Panel>({100, 200, 400, 300}, WindowStyle::borderless | WindowStyle::nonactivatingPanel);
  panel.setLevel(WindowLevel::popUpMenu);
  panel.setCanBecomeKey(true);
  panel.makeKeyAndOrderFront();
  xcb_window_t id = xid(panel);
  ASSERT_TRUE(waitFor([&] { return viewable(id) && inputFocus() == id; }));

  // Out and straight back in front, as a closing panel hands the keyboard back while its card
  // still shows: the window manager must not give the keyboard to it again.
  panel.orderOut();
  panel.orderFront();
  ASSERT_TRUE(waitFor([&] {
    auto clients = cardinals(connection->root(), "_NET_CLIENT_LIST");
    return viewable(id) && std::ranges::count(clients, id) == 1;
  }));
  EXPECT_FALSE(waitFor([&] { return inputFocus() == id; }, 500ms)) << "the panel took the keyboard back";
  EXPECT_EQ(inputFocus(), editor);
  // Made key again, it takes it.
  panel.makeKeyAndOrderFront();
  EXPECT_TRUE(waitFor([&] { return inputFocus() == id && panel.isKeyWindow(); }));
}

// A busy program hears late that its new window is on screen. By then the person has gone on
// to another program's window: the late window shows, but the keyboard stays where it went.
TEST_F(X11DisplayServerManagedTests, AWindowThatHearsLateThatItShowsLeavesTheKeyboardWhereItWentSince) {
  auto other = X11Connection::open(xvfb->displayName());
  ASSERT_TRUE(other);
  auto otherFocus = [&] {
    auto focus = (*other)->reply(xcb_get_input_focus((*other)->xcb()), xcb_get_input_focus_reply);
    return focus ? (*focus)->focus : 0;
  };
  auto otherViewable = [&](xcb_window_t window) {
    auto attributes = (*other)->reply(xcb_get_window_attributes((*other)->xcb(), window), xcb_get_window_attributes_reply);
    return attributes && (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE;
  };
  Window& settings = makeWindow({100, 100, 300, 200}, WindowStyle::titled);
  settings.makeKeyAndOrderFront();
  connection->flush();
  xcb_window_t id = xid(settings);
  // The program's main loop is busy: nothing of ours reads the server's events meanwhile.
  auto end = std::chrono::steady_clock::now() + 5s;
  while (!otherViewable(id) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(otherViewable(id));
  xcb_window_t editor = mapOtherProgramsWindow(**other, 400);
  while (!otherViewable(editor) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  tool("xdotool", {"windowfocus", "--sync", std::to_string(editor)});
  ASSERT_EQ(otherFocus(), editor);

  // The loop reads at last that the window is on screen.
  EXPECT_FALSE(waitFor([&] { return inputFocus() == id; }, 700ms)) << "the late window took the keyboard back";
  EXPECT_EQ(inputFocus(), editor);
  EXPECT_FALSE(settings.isKeyWindow());
  // Made key by a person's request now, it takes it.
  settings.makeKeyAndOrderFront();
  EXPECT_TRUE(waitFor([&] { return inputFocus() == id && settings.isKeyWindow(); }));
}

TEST_F(X11DisplayServerManagedTests, TheProgramBecomesActiveWhenOneOfItsWindowsTakesTheKeyboardFromAnother) {
  int told = 0;
  Application::shared().observeDidBecomeActive([&] { ++told; });
  Window& first = makeWindow({100, 100, 300, 200}, WindowStyle::titled);
  Window& second = makeWindow({450, 100, 300, 200}, WindowStyle::titled);
  first.makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return inputFocus() == xid(first) && told == 1; }));
  // The keyboard moving between two of our windows is no coming back.
  second.makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return inputFocus() == xid(second) && second.isKeyWindow(); }));
  (void)waitFor([] { return false; }, 200ms);
  EXPECT_TRUE(Application::shared().isActive());
  EXPECT_EQ(told, 1);

  // Another program's window takes the keyboard, then a person focuses ours again.
  auto other = X11Connection::open(xvfb->displayName());
  ASSERT_TRUE(other);
  xcb_window_t editor = mapOtherProgramsWindow(**other, 400);
  ASSERT_TRUE(waitFor([&] { return viewable(editor); }));
  tool("xdotool", {"windowfocus", "--sync", std::to_string(editor)});
  ASSERT_TRUE(waitFor([&] { return !Application::shared().isActive(); }));
  tool("xdotool", {"windowactivate", "--sync", std::to_string(xid(first))});
  EXPECT_TRUE(waitFor([&] { return told == 2 && Application::shared().isActive(); }));
}

// A sheet that ends gives its area back to the window below at once: the server shows that
// window's pixels there as soon as the sheet is gone, even while the program is still busy
// with the sheet's answer (a page reloading its rows), before it reads the server's expose.
TEST_F(X11DisplayServerManagedTests, AClosedSheetsAreaShowsTheWindowBelowAtOnce) {
  Window& window = makeWindow({100, 100, 400, 300}, WindowStyle::titled | WindowStyle::closable);
  auto page = std::make_shared<Recorder>(Rect{0, 0, 400, 300});
  page->fill = Color::rgb255(40, 120, 200);
  window.contentView()->addSubview(page);
  window.makeKeyAndOrderFront();
  ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));
  // What the server shows in a part of the root window, as an image.
  auto shown = [&](Rect area) -> std::optional<Image> {
    auto reply = connection->reply(xcb_get_image(connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(),
                                                 static_cast<std::int16_t>(area.minX()), static_cast<std::int16_t>(area.minY()),
                                                 static_cast<std::uint16_t>(area.width()), static_cast<std::uint16_t>(area.height()), ~0u),
                                   xcb_get_image_reply);
    if (!reply) return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(reply->get());
    std::vector<std::uint8_t> pixels(data, data + static_cast<std::size_t>(area.width() * area.height() * 4));
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return Image::fromPixels(static_cast<int>(area.width()), static_cast<int>(area.height()), pixels,
                             static_cast<int>(area.width()) * 4);
  };
  Rect windowArea = rootGeometry(xid(window));
  ASSERT_TRUE(waitFor([&] {
    auto image = shown(windowArea);
    return image && image->pixel(200, 200).blue > 180;
  }));

  for (int round = 0; round < 2; ++round) {
    auto sheet = std::make_shared<Window>(Rect{0, 0, 200, 120}, WindowStyle::titled);
    auto face = std::make_shared<Recorder>(Rect{0, 0, 200, 120});
    face->fill = Color::rgb255(220, 60, 40);
    sheet->contentView()->addSubview(face);
    std::optional<Image> atTheAnswer;
    ASSERT_TRUE(window.beginSheet(sheet, [&](int) { atTheAnswer = shown(windowArea); }));
    xcb_window_t sheetId = xid(*sheet);
    Rect sheetArea;
    // On the server and settled there: the window manager may map it more than once while it
    // takes it on, and the screen keeps the sheet's pixels while it is briefly unmapped.
    auto ownMiddle = [&] {
      auto reply = connection->reply(xcb_get_image(connection->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, sheetId, 100, 74, 1, 1, ~0u),
                                     xcb_get_image_reply);
      const std::uint8_t* p = reply ? xcb_get_image_data(reply->get()) : nullptr;
      return p ? Rgba8{p[2], p[1], p[0], 255} : Rgba8{};
    };
    ASSERT_TRUE(waitFor([&] {
      sheetArea = rootGeometry(sheetId);
      auto image = shown(sheetArea);
      return viewable(sheetId) && image && image->pixel(100, 74).red > 200 && ownMiddle().red > 200;
    })) << "the sheet is on the server";
    // A dialog of the window's, modal for it, that task bars and pagers leave out.
    EXPECT_EQ(cardinals(sheetId, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{xid(window)});
    EXPECT_EQ(atomNames(sheetId, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    auto states = atomNames(sheetId, "_NET_WM_STATE");
    EXPECT_TRUE(std::ranges::count(states, "_NET_WM_STATE_SKIP_TASKBAR") && std::ranges::count(states, "_NET_WM_STATE_SKIP_PAGER"));
    loop.runUntil([] { return false; }, 50ms);
    ASSERT_TRUE(viewable(sheetId) && ownMiddle().red > 200);
    // The answer runs before the loop turns again: what the server shows then is what a person
    // sees for as long as the program is busy with it.
    window.endSheet(*sheet, 1000);
    ASSERT_TRUE(atTheAnswer);
    if (round == 0) {
      if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
        (void)atTheAnswer->writePNG(std::filesystem::path(folder) / "x11-sheet-closed-at-once.png");
      }
    }
    Point middle{sheetArea.midX() - windowArea.minX(), sheetArea.midY() - windowArea.minY()};
    Rgba8 there = atTheAnswer->pixel(static_cast<int>(middle.x), static_cast<int>(middle.y));
    EXPECT_GT(there.blue, 180) << "round " << round << ": the window's own pixels, not the sheet's";
    EXPECT_LT(there.red, 80) << "round " << round;
    ASSERT_TRUE(waitFor([&] { return !viewable(sheetId); }));
  }
}

TEST_F(X11DisplayServerManagedTests, TheProgramIsLeftWhenItsFocusedWindowGoesAndTheKeyboardGoesElsewhere) {
  int told = 0;
  Application::shared().observeDidBecomeActive([&] { ++told; });
  auto other = X11Connection::open(xvfb->displayName());
  ASSERT_TRUE(other);
  xcb_window_t editor = mapOtherProgramsWindow(**other, 400);
  ASSERT_TRUE(waitFor([&] { return viewable(editor); }));
  Window& stays = makeWindow({450, 100, 300, 200}, WindowStyle::titled);
  stays.orderFront();

  // The focused window is ordered out, or destroyed (the server then sends it nothing we hear).
  enum class Goes { orderedOut, destroyed };
  for (Goes goes : {Goes::orderedOut, Goes::destroyed}) {
    SCOPED_TRACE(goes == Goes::orderedOut ? "ordered out" : "destroyed");
    tool("xdotool", {"windowfocus", "--sync", std::to_string(editor)});
    ASSERT_TRUE(waitFor([&] { return !Application::shared().isActive(); }));
    auto& leaving = makeWindow({100, 100, 300, 200}, WindowStyle::titled);
    leaving.makeKeyAndOrderFront();
    int before = told;
    ASSERT_TRUE(waitFor([&] { return inputFocus() == xid(leaving) && told == before + 1; }));
    if (goes == Goes::orderedOut) {
      leaving.orderOut();
    } else {
      std::erase_if(windows, [&](const auto& w) { return w.get() == &leaving; });
    }
    // The keyboard goes to the other program's window, not to one of ours.
    tool("xdotool", {"windowfocus", "--sync", std::to_string(editor)});
    ASSERT_TRUE(waitFor([&] { return inputFocus() == editor; }));
    EXPECT_TRUE(waitFor([&] { return !Application::shared().isActive(); }, 2000ms));
    // A person coming back to the program is a return the program hears of.
    before = told;
    tool("xdotool", {"windowactivate", "--sync", std::to_string(xid(stays))});
    EXPECT_TRUE(waitFor([&] { return told == before + 1 && Application::shared().isActive(); }));
  }
}

TEST_F(X11DisplayServerManagedTests, MovesByTheDesktopReachTheWindowAndCloseRequestsCloseIt) {
  Window& window = makeWindow({100, 100, 300, 200}, WindowStyle::titled | WindowStyle::closable | WindowStyle::resizable);
  window.setReleasedWhenClosed(false);
  window.orderFront();
  xcb_window_t id = xid(window);
  ASSERT_TRUE(waitFor([&] { return viewable(id); }));
  Rect before = window.frame();
  // A window with a close button has the window manager's frame: its title bar lies above the
  // window, which draws none of its own.
  EXPECT_FALSE(window.drawsOwnTitleBar());
  ASSERT_TRUE(waitFor([&] {
    auto extents = cardinals(id, "_NET_FRAME_EXTENTS");
    return extents.size() == 4 && extents[2] > 10;
  }));
  // The frame goes where it is moved, the window inside it; the window's frame is where the
  // window really lies.
  tool("xdotool", {"windowmove", "--sync", std::to_string(id), "20", "40"});
  Rect shown;
  ASSERT_TRUE(waitFor([&] {
    shown = rootGeometry(id);
    return shown.minX() >= 20 && shown.minX() < 30 && shown.minY() > 40 &&
           window.frame() == Rect(shown.minX(), 800 - shown.minY() - before.height(), before.width(), before.height());
  })) << shown.minX() << "," << shown.minY();
  // A resize keeps X's top-left corner, so the bottom edge moves; the next frame has the new size.
  std::uint64_t frames = server->framesPresented();
  tool("xdotool", {"windowsize", "--sync", std::to_string(id), "400", "250"});
  ASSERT_TRUE(waitFor([&] { return window.frame().width() == 400 && server->framesPresented() > frames; }));
  EXPECT_EQ(window.frame(), Rect(shown.minX(), 800 - shown.minY() - 250, 400, 250));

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
