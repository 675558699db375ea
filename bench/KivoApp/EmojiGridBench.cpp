// The emoji grid scrolls the whole catalog at the display's rate, and each keystroke of an emoji
// query gives a new grid: one frame of the scrolling grid should take under 4 ms, one keystroke
// in emoji mode under 2 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Kivo/launcher/LauncherController.h"
#include "Kivo/services/EmojiLibrary.h"
#include "core/sources/Emoji.h"
#include "platform/foundation/Languages.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/ui/Event.h"
#include "platform/ui/tests/UITestSupport.h"

namespace {

std::shared_ptr<const kivo::EmojiCatalog> catalog() {
  static auto loaded = [] {
    auto c = kivo::EmojiLibrary::load(kivo::Emoji::catalogLanguages({"en"}));
    return std::make_shared<const kivo::EmojiCatalog>(c ? std::move(*c) : kivo::EmojiCatalog::make({}, nullptr));
  }();
  return loaded;
}

// One frame while the wheel moves the grid by a third of a cell: most lines are drawn from
// their kept images, one new line now and then is laid out.
void BM_EmojiGridScrollFrame(benchmark::State& state) {
  platform::testing::UIEnvironment ui;
  auto view = std::make_shared<kivo::EmojiGridView>();
  auto size = view->shape().size();
  view->setFrame({0, 0, size.width, size.height - view->shape().headerHeight()});
  view->setHidden(false);
  kivo::LaunchHistory none;
  view->setContents(catalog()->browseSections(none, 2 * view->shape().emojiColumns()), catalog());
  auto bitmap = platform::BitmapContext::make(view->bounds().size, 2);
  double step = -view->cellSide() / 3;
  for (auto _ : state) {
    platform::Event wheel = platform::Event::mouse(platform::Event::Type::scrollWheel, {10, 10});
    wheel.scrollingDeltaY = view->offset() >= view->largestOffset() ? 1e6 : step;
    wheel.hasPreciseScrollingDeltas = true;
    view->scrollWheel(wheel);
    bitmap->context().save();
    bitmap->context().clipToRect(view->bounds());
    view->draw(bitmap->context(), view->bounds());
    bitmap->context().restore();
  }
  state.counters["lines/frame"] =
      benchmark::Counter(static_cast<double>(view->linesRendered()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EmojiGridScrollFrame)->Unit(benchmark::kMillisecond);

// The first frame of a new grid, as each keystroke of a search gives one: every visible line is
// drawn again, its cells copied from the emoji bitmaps kept ready (typing back and forth meets
// the same emoji again).
void BM_EmojiGridNewResultsFrame(benchmark::State& state) {
  platform::testing::UIEnvironment ui;
  auto view = std::make_shared<kivo::EmojiGridView>();
  auto size = view->shape().size();
  view->setFrame({0, 0, size.width, size.height - view->shape().headerHeight()});
  view->setHidden(false);
  kivo::LaunchHistory none;
  auto now = platform::PlistDate{0};
  std::vector<std::vector<kivo::EmojiSection>> results;
  for (const char* query : {"sm", "smi", "smil", "smile", "heart", "cat"}) {
    results.push_back(catalog()->searchSections(query, none, now));
  }
  auto bitmap = platform::BitmapContext::make(view->bounds().size, 2);
  std::size_t i = 0;
  for (auto _ : state) {
    view->setContents(results[i++ % results.size()], catalog());
    view->draw(bitmap->context(), view->bounds());
  }
  state.counters["text cells/frame"] =
      benchmark::Counter(static_cast<double>(view->cellsDrawnAsText()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EmojiGridNewResultsFrame)->Unit(benchmark::kMillisecond);

// One keystroke of an emoji query on the shown panel: the search, the sections and the grid's
// new layout (its drawing is the frame above).
void BM_EmojiModeKeystroke(benchmark::State& state) {
  platform::testing::UIEnvironment ui;
  auto folder = std::filesystem::temp_directory_path() / "kivo-emoji-bench";
  std::filesystem::create_directories(folder);
  auto defaults = platform::makeMemoryDefaults();
  kivo::Emoji::setEnabled(true, *defaults);
  platform::SimulatedWorkspace workspace;
  platform::SimulatedPasteboard pasteboard;
  kivo::LauncherController::Environment env;
  env.dataFolder = folder;
  env.isTestRun = true;
  env.workspace = &workspace;
  env.pasteboard = &pasteboard;
  env.defaults = defaults.get();
  env.loadEmoji = [](const std::vector<std::string>&) { return std::optional<kivo::EmojiCatalog>(*catalog()); };
  env.screenWithMouse = [] { return platform::Screen::main(); };
  kivo::LauncherController controller(env);
  controller.start();
  controller.finishSaves();
  ui.loop.drain();
  controller.toggleLauncher();
  controller.field().setStringValue(":s");
  controller.keystroke();
  while (!controller.emojiCatalog()) {
    if (ui.loop.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const char* queries[] = {":sm", ":smi", ":smil", ":smile", ":smil", ":smi"};
  std::size_t i = 0;
  for (auto _ : state) {
    controller.field().setStringValue(queries[i++ % std::size(queries)]);
    controller.keystroke();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EmojiModeKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
