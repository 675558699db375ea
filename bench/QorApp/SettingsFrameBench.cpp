// One frame of the settings window on the headless display: layout, drawing what is damaged
// into the window's backing, and presenting it. The whole window (as after a resize, an
// appearance change or the first show) and one control changing (a pop-up button's choice).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "QorApp/QorAppearanceController.h"
#include "QorApp/QorSettingsWindowing.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessDisplayServer.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace {

using namespace platform;

// Lays out a small two-group window on a clock that moves only by hand and a run loop that is
// drained by hand, so a timed iteration is one change followed by one frame. Both benchmarks share
// this body and differ only in what they invalidate. The clock, the loop and the Application are
// process-wide, so they are put in place before the window is built and taken down after it is
// gone.
void settingsFrame(benchmark::State& state, bool whole) {
  ManualClock clock;
  RunLoop loop(clock);
  setMainQueue(&loop);
  setMediaClock(&clock);
  Application::resetForTesting();
  auto& server = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
  auto defaults = makeMemoryDefaults();
  auto appearance = std::make_shared<qor::QorAppearanceController>(qor::QorAppearanceStore(*defaults));
  {
    // The enclosing block ends the window's life before the Application is reset and the clock and
    // loop are unhooked.
    qor::QorSettingsWindow window(appearance, std::nullopt, true);
    auto launch = window.addGroup();
    launch->addSpacedRow("Shortcut:", std::make_shared<Button>("Control-Space"), false);
    auto startup = std::make_shared<PopUpButton>();
    startup->addItemsWithTitles({"At login", "Never"});
    launch->addSpacedRow("Open Kivo", startup, false);
    auto panel = window.addGroup();
    auto width = std::make_shared<PopUpButton>();
    width->addItemsWithTitles({"Narrow", "Standard", "Wide"});
    panel->addRow("Panel width", width);
    auto hint = TextField::label("Under the results.");
    panel->addUnlabelledRow(hint);
    window.fitContentSize();
    window.makeKeyAndOrderFront();
    auto frame = [&] {
      // Time stands still between frames, so it is moved before the loop is drained; draining
      // repeats until a pass reports nothing run, as work done in one pass can queue more.
      clock.advance(std::chrono::milliseconds(17));
      while (loop.drain() > 0) {
      }
    };
    // The first frame is run before timing starts, which keeps the initial showing out of the
    // measured loop.
    frame();
    int choice = 0;
    for (auto _ : state) {
      if (whole) {
        window.setViewsNeedDisplay(true);
      } else {
        // The choice runs 1, 2, 0, 1 and so on, so each iteration selects a different item from
        // the one before.
        width->selectItemAtIndex(choice = (choice + 1) % 3);
      }
      frame();
    }
    state.counters["presents"] = server.record(window)->presentCount;
    state.counters["width"] = window.frame().width();
    state.counters["height"] = window.frame().height();
  }
  Application::resetForTesting();
  // The clock and loop are locals of this function; the global pointers to them must be cleared
  // before it returns or they would dangle.
  setMediaClock(nullptr);
  setMainQueue(nullptr);
}

void BM_SettingsWindowWholeFrame(benchmark::State& state) { settingsFrame(state, true); }
void BM_SettingsWindowOneControlFrame(benchmark::State& state) { settingsFrame(state, false); }

}  // namespace

BENCHMARK(BM_SettingsWindowWholeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsWindowOneControlFrame)->Unit(benchmark::kMillisecond);
