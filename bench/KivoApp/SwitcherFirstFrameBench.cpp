// The window switcher's first frame with twenty windows: from the chord's press to the panel
// laid out with every card's preview captured, scaled and drawn. (The panel is ordered in no
// earlier than 0.12 s after the press by design; that wait is not part of the figure.)
#include <benchmark/benchmark.h>

#include "Kivo/windows/WindowSwitcherService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDisplay.h"

namespace {

using namespace std::chrono_literals;

constexpr int windowCount = 20;
constexpr pid_t appPid = 4242;

// A plain picture in a colour of its own for each window. Red rises and blue falls by 0.04 a
// window, reaching 0.86 and 0.14 at the twentieth; both stay within 0 to 1 up to 23 windows.
platform::Image windowPicture(int i) {
  auto bitmap = platform::BitmapContext::make(1280, 800);
  bitmap->context().setFillColor(platform::Color::sRGB(0.1 + 0.04 * i, 0.4, 0.9 - 0.04 * i));
  bitmap->context().fillAll();
  return *bitmap->makeImage();
}

void BM_SwitcherFirstFrameWith20Windows(benchmark::State& state) {
  // The loop, the application and the simulated platform are set up in this order before the
  // desktop is fetched, and the end of the function takes them down again.
  platform::RunLoop loop;
  platform::setMainQueue(&loop);
  platform::Application::resetForTesting();
  platform::SystemPlatform::startSimulated();
  auto& desktop = platform::SystemPlatform::get<platform::SimulatedDesktop>();
  desktop.removeDisplays();
  platform::SimulatedDisplay display;
  display.description = {1, "UUID-1", platform::Rect{0, 0, 2560, 1440}, platform::Rect{0, 25, 2560, 1415}, true, 60};
  display.spaces = {{1, 0}, {2, 0}};
  display.currentSpace = 1;
  desktop.addDisplay(display);
  for (int i = 0; i < windowCount; ++i) {
    // Each window is shifted by 10 and 8 from the one before, the last reaching 1510 × 1012, well
    // inside the display. Windows 0, 4, 8, 12 and 16 are on space 2, so five of the twenty are off
    // the current space.
    desktop.addWindow({.pid = appPid, .bounds = {40.0 + i * 10, 60.0 + i * 8, 1280, 800},
                       .title = "Dokument " + std::to_string(i + 1), .spaces = {i % 4 == 0 ? 2u : 1u},
                       .image = windowPicture(i)});
  }

  auto defaults = platform::makeMemoryDefaults();
  auto environment = kivo::WindowSwitcherService::Environment::standard();
  auto front = std::make_shared<platform::RunningApplication>(platform::RunningApplicationFacts{.processIdentifier = appPid},
                                                              std::weak_ptr<platform::RunningApplicationControl>{});
  // The environment is replaced piece by piece with fixed answers, so the figures do not depend on
  // the machine's own applications, screen or keyboard. No icon is given, so none is part of the
  // drawing.
  environment.frontmostApplication = [front] { return front; };
  environment.processesOf = [](const platform::RunningApplication& app) {
    return std::vector<std::int32_t>{app.processIdentifier()};
  };
  environment.iconOf = [](const platform::RunningApplication&) { return std::optional<platform::Image>(); };
  environment.screenWithMouse = [] {
    platform::Screen screen;
    screen.id = 1;
    screen.frame = {0, 0, 2560, 1440};
    screen.visibleFrame = {0, 0, 2560, 1415};
    screen.backingScaleFactor = 2;
    return std::optional(screen);
  };
  // Command reads as held for the whole run, matching the modifier of the shortcut set below.
  environment.currentModifierFlags = [] { return kivo::SwitcherKeysBox::commandFlag; };
  kivo::WindowSwitcherService service(*defaults, environment);
  service.setShortcut(kivo::Shortcut{50, kivo::Shortcut::command});

  int session = 0;
  std::size_t cards = 0;
  double laidOut = 0, landed = 0, drawn = 0;
  for (auto _ : state) {
    // The press and the cancel of one round carry the same number, and each round takes a new one.
    ++session;
    auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };
    service.handleKeyEvent(kivo::SwitcherKeyEvent::press(false, session));
    (void)loop.runUntil([&] { return service.session().has_value(); }, 5s);
    laidOut += since();
    // Waits for the previews. The wait before it ignores its own result, because a session that
    // did not start makes this one fail too.
    bool done = loop.runUntil(
        [&] {
          auto* panel = service.panel();
          if (panel == nullptr || !service.session()) return false;
          const auto& view = panel->view();
          for (std::size_t i = 0; i < view.cards().size(); ++i) {
            if (!view.hasThumbnail(static_cast<int>(i))) return false;
          }
          // With no cards the loop above has nothing to reject, so an empty panel has to be
          // refused here.
          return !view.cards().empty();
        },
        5s);
    if (!done) {
      state.SkipWithError("the previews did not land");
      // SkipWithError does not leave the loop by itself. Breaking out still reaches the shutdown
      // below.
      break;
    }
    landed += since();
    auto frame = platform::HeadlessDisplay::snapshot(*service.panel());
    benchmark::DoNotOptimize(frame);
    drawn += since();
    // Read after the last time is taken, so this and the cancel are left out of the three
    // counters; the benchmark's own time per iteration does include them.
    cards = service.panel()->view().cards().size();
    service.handleKeyEvent(kivo::SwitcherKeyEvent::cancel(session));
  }
  state.counters["cards"] = static_cast<double>(cards);
  // Where the time goes: the panel laid out, every preview on its card, the frame drawn (ms).
  const double n = static_cast<double>(state.iterations());
  // The three times all run from the press, so each contains the one before. With 5, 30 and 40 ms,
  // the previews took 25 and the drawing 10.
  state.counters["laidOutMs"] = laidOut / n;
  state.counters["previewsMs"] = landed / n;
  state.counters["frameMs"] = drawn / n;
  // The service stops while the simulated platform is still there, and the main queue is cleared
  // last because the loop is a local that ends with this function.
  service.shutDown();
  platform::SystemPlatform::stop();
  platform::Application::resetForTesting();
  platform::setMainQueue(nullptr);
}
// Wall-clock time is reported because the rounds wait on the run loop, which processor time would
// not show. The count is fixed at 20 presses.
BENCHMARK(BM_SwitcherFirstFrameWith20Windows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

namespace {

// The main thread's part of the first frame: twenty cards laid out on the grained panel.
void BM_SwitcherPanelLayoutOf20Cards(benchmark::State& state) {
  // This loop is set as the main queue but is not run here, so what is measured is the work show
  // and clear do before they return.
  platform::RunLoop loop;
  platform::setMainQueue(&loop);
  platform::Application::resetForTesting();
  std::vector<kivo::SwitcherCard> cards;
  for (int i = 0; i < windowCount; ++i) {
    // The cards are made by hand, without a service or a desktop. The aspect of 1.6 is that of the
    // 1280 × 800 windows above, and every fourth card also has a place label to lay out.
    cards.push_back({.pid = appPid, .window = static_cast<std::uint32_t>(i + 1), .title = "Dokument " + std::to_string(i),
                     .spaces = {1}, .aspect = 1.6, .icon = std::nullopt,
                     .place = i % 4 == 0 ? std::optional<std::string>("Desktop 2") : std::nullopt});
  }
  platform::Screen screen;
  screen.frame = {0, 0, 2560, 1440};
  screen.visibleFrame = {0, 0, 2560, 1415};
  screen.backingScaleFactor = 2;
  kivo::SwitcherPanel panel;
  for (auto _ : state) {
    panel.show(cards, 1, screen);
    // Empties the view so that the next round builds its cards anew; the time this takes is part
    // of the figure.
    panel.view().clear();
  }
  platform::Application::resetForTesting();
  platform::setMainQueue(nullptr);
}
BENCHMARK(BM_SwitcherPanelLayoutOf20Cards)->Unit(benchmark::kMillisecond);

}  // namespace
