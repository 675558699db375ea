// One typed character to its drawn field: the key goes through the window to the field's
// editor, the field and its delegate hear of the change, and the next frame draws what changed
// and presents it to the (headless) display. The target is well under 4 ms a character.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDisplayServer.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

using namespace platform;

struct Counting final : TextFieldDelegate {
  int changes = 0;
  void controlTextDidChange(TextField&) override { ++changes; }
};

void typeAndDraw(benchmark::State& state, Font font, TextField::BezelStyle bezel, bool bezeled) {
  ManualClock clock;
  RunLoop loop(clock);
  setMainQueue(&loop);
  setMediaClock(&clock);
  Application::resetForTesting();
  auto& server = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
  Counting delegate;
  {
    Window window({0, 0, 640, 72}, WindowStyle::borderless);
    window.setCanBecomeKey(true);
    auto field = std::make_shared<TextField>();
    field->setFrame({14, 24, 612, 24});
    field->setFont(font);
    field->setBezeled(bezeled);
    field->setBezelStyle(bezel);
    field->setDelegate(&delegate);
    window.contentView()->addSubview(field);
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(field.get());
    auto frame = [&] {
      clock.advance(std::chrono::milliseconds(17));
      while (loop.drain() > 0) {
      }
    };
    frame();
    const Event letter = Event::keyDown(KeyCode::a, "a");
    const Event backspace = Event::keyDown(KeyCode::deleteKey, "\x7f");
    // A realistic query length, kept steady: each round types one letter and deletes one.
    for (int i = 0; i < 12; ++i) window.sendEvent(letter);
    frame();
    int presents = server.record(window)->presentCount;
    bool add = true;
    for (auto _ : state) {
      window.sendEvent(add ? letter : backspace);
      add = !add;
      frame();
    }
    state.counters["frames per character"] =
        benchmark::Counter(server.record(window)->presentCount - presents, benchmark::Counter::kAvgIterations);
  }
  Application::resetForTesting();
  setMediaClock(nullptr);
  setMainQueue(nullptr);
}

void BM_TypeIntoTheLauncherField(benchmark::State& state) {
  typeAndDraw(state, Font::system(18), TextField::BezelStyle::square, false);
}
BENCHMARK(BM_TypeIntoTheLauncherField)->Unit(benchmark::kMicrosecond);

void BM_TypeIntoASettingsField(benchmark::State& state) {
  typeAndDraw(state, Font::system(13), TextField::BezelStyle::rounded, true);
}
BENCHMARK(BM_TypeIntoASettingsField)->Unit(benchmark::kMicrosecond);

}  // namespace
