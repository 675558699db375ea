// A drag follows the pointer within one frame: the time from a pointer move entering the event
// tap to the window's new position being requested of its app, through the gesture tap thread,
// the recognizer, the drag queue and the dragger, on the simulated desktop.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/SystemPlatform.h"
#include "window-engine/VrelEngine.h"

namespace {

using platform::InputEvent;
using platform::SystemPlatform;

struct Setup {
  platform::SimulatedEventTapCenter* taps = nullptr;
  platform::SimulatedDesktop* desktop = nullptr;
  platform::WindowID window = 0;
  std::unique_ptr<vrel::VrelEngine> engine;
  double x = 150;

  Setup() {
    SystemPlatform::startSimulated();
    taps = &SystemPlatform::install<platform::EventTapCenter>(std::make_unique<platform::SimulatedEventTapCenter>());
    desktop = &SystemPlatform::get<platform::SimulatedDesktop>();
    platform::SimulatedWindow w;
    w.pid = 4242;
    w.bounds = {100, 100, 400, 300};
    w.spaces = {1};
    window = desktop->addWindow(w);
    vrel::VrelEngine::Callbacks c;
    c.screens = [] { return vrel::ScreenSet{{vrel::Screen{{0, 0, 1280, 800}, {0, 25, 1280, 775}}}}; };
    c.isOwnWindow = [](vrel::Point) { return false; };
    vrel::GestureBinding binding{vrel::Modifier::command | vrel::Modifier::control,
                                 vrel::Modifier::command | vrel::Modifier::shift, vrel::Modifier::control, 0.5,
                                 {vrel::Gesture::move, vrel::Gesture::resize, vrel::Gesture::snap}};
    engine = std::make_unique<vrel::VrelEngine>(binding, vrel::Tuning{}, c);
    (void)engine->start();
    InputEvent chord;
    chord.type = platform::InputEventType::flagsChanged;
    chord.flags = 0x100000 | 0x40000;
    chord.location = {150, 150};
    (void)taps->post(chord);
    move(170);  // engages
    move(171);
    (void)engine->drags().waitUntilIdle(std::chrono::seconds(5));
  }
  ~Setup() {
    engine->stop();
    engine.reset();
    SystemPlatform::stop();
  }
  void move(double to) {
    InputEvent e = InputEvent::mouse(platform::InputEventType::mouseMoved, {to, 150});
    (void)taps->post(e);
    x = to;
  }
};

void BM_PointerMoveToWindowMove(benchmark::State& state) {
  Setup s;
  double to = 171;
  for (auto _ : state) {
    to = to > 900 ? 171 : to + 1;
    s.move(to);
    // The window's origin follows the pointer's travel from the arming point.
    double expected = 100 + (to - 150);
    while (s.desktop->window(s.window)->bounds.origin.x != expected) {
    }
  }
}
BENCHMARK(BM_PointerMoveToWindowMove)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
