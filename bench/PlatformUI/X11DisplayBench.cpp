// The X11 display on an X server of the benchmark's own (Xvfb): from asking a window to show to
// its first frame on the server (target under 16 ms), and from one key typed on the server to
// the frame that shows it in a focused field (target under 4 ms). A frame counts as on the
// server once a round trip after its pixels were put has come back.
#include <benchmark/benchmark.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/testing/XvfbServer.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

struct Display {
  RunLoop loop;
  std::unique_ptr<testing::XvfbServer> xvfb;
  StartedDisplay started;
  X11DisplayServer* server = nullptr;

  bool start(benchmark::State& state) {
    setMainQueue(&loop);
    Application::resetForTesting();
    auto xvfbStarted = testing::XvfbServer::start();
    if (!xvfbStarted) {
      state.SkipWithError("Xvfb did not start");
      return false;
    }
    xvfb = std::move(*xvfbStarted);
    started = startDisplay("Kivo", xvfb->displayName());
    server = dynamic_cast<X11DisplayServer*>(started.server.get());
    if (!server) {
      state.SkipWithError("no X display");
      return false;
    }
    return true;
  }
  ~Display() {
    Application::resetForTesting();
    Application::shared().setTextInputContext(nullptr);
    server = nullptr;
    started.server.reset();  // before the connection it draws through
    started.connection.reset();
    xvfb.reset();
    setMainQueue(nullptr);
  }
  void roundTrip() {
    auto c = started.connection->xcb();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  // Serves the loop until the server has put another frame, then waits for the X server.
  bool awaitFrame(std::uint64_t before) {
    bool ok = loop.runUntil([&] { return server->framesPresented() > before; }, 1s);
    roundTrip();
    return ok;
  }
};

// A panel like the launcher's: a card with a layer, a field and a few rows.
void fill(Window& window) {
  auto card = std::make_shared<View>(Rect{0, 0, 680, 420});
  card->setWantsLayer(true);
  card->layer()->setBackgroundColor(Color::rgb255(245, 245, 247));
  card->layer()->setCornerRadius(16);
  window.contentView()->addSubview(card);
  auto field = std::make_shared<TextField>("kivo");
  field->setFrame({20, 370, 640, 30});
  window.contentView()->addSubview(field);
  for (int row = 0; row < 8; ++row) {
    auto label = TextField::label("Resultat " + std::to_string(row + 1));
    label->setFrame({20, 330.0 - row * 40, 400, 20});
    window.contentView()->addSubview(label);
  }
}

void BM_ShowToFirstFrame(benchmark::State& state) {
  Display display;
  if (!display.start(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    auto panel = std::make_unique<Panel>(Rect{300, 200, 680, 420}, WindowStyle::borderless | WindowStyle::nonactivatingPanel);
    panel->setLevel(WindowLevel::popUpMenu);
    panel->setOpaque(false);
    fill(*panel);
    std::uint64_t before = display.server->framesPresented();
    state.ResumeTiming();
    panel->orderFront();
    if (!display.awaitFrame(before)) state.SkipWithError("no frame");
    state.PauseTiming();
    panel.reset();
    display.roundTrip();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ShowToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TypedCharacterToFrame(benchmark::State& state) {
  Display display;
  if (!display.start(state)) return;
  Window window({300, 300, 640, 72}, WindowStyle::borderless);
  window.setCanBecomeKey(true);
  auto field = std::make_shared<TextField>();
  field->setFrame({14, 24, 612, 24});
  field->setFont(Font::system(18));
  field->setBezeled(false);
  window.contentView()->addSubview(field);
  window.makeKeyAndOrderFront();
  window.makeFirstResponder(field.get());
  X11Connection& connection = *display.started.connection;
  auto focused = [&] {
    auto c = connection.xcb();
    auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    bool ours = focus != nullptr && focus->focus == display.server->xWindow(window);
    std::free(focus);
    return ours;
  };
  if (!display.loop.runUntil([&] { return focused() && display.server->framesPresented() > 0; }, 5s)) {
    state.SkipWithError("the field never took the keyboard");
    return;
  }
  auto letter = display.server->keyboard().xKeyCode(KeyCode::a);
  auto backspace = display.server->keyboard().xKeyCode(KeyCode::deleteKey);
  if (!letter || !backspace) {
    state.SkipWithError("no such keys");
    return;
  }
  bool add = true;
  auto lastFrame = std::chrono::steady_clock::now();
  for (auto _ : state) {
    state.PauseTiming();
    // Frames come at most once a refresh: start each key from an idle display.
    std::this_thread::sleep_until(lastFrame + 17ms);
    std::uint8_t key = add ? *letter : *backspace;
    add = !add;
    std::uint64_t before = display.server->framesPresented();
    state.ResumeTiming();
    xcb_test_fake_input(connection.xcb(), XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection.xcb(), XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    connection.flush();
    if (!display.awaitFrame(before)) state.SkipWithError("no frame");
    lastFrame = std::chrono::steady_clock::now();
  }
  state.counters["characters"] = static_cast<double>(field->stringValue().size());
}
BENCHMARK(BM_TypedCharacterToFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
