#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KivoSettings/controls/SlidingPage.h"
#include "KivoSettings/pages/AppSearchOverlay.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace {

using namespace kivo;

// The app search list over 2000 installed apps while a person types "term" letter by letter and
// deletes it again: each step filters the whole catalog but refills only the row views on show,
// never reloading the table or making new rows.
void BM_AppSearchTyping(benchmark::State& state) {
  platform::testing::UIEnvironment env;
  platform::SystemPlatform::startSimulated();
  std::vector<AppEntry> apps;
  for (int i = 0; i < 2000; ++i) {
    apps.emplace_back("App " + std::to_string(i) + (i % 7 == 0 ? " Terminal" : ""),
                      "/Applications/App" + std::to_string(i) + ".app");
  }
  AppScan::catalog() = [apps](platform::Workspace&) { return apps; };
  {
    auto page = std::make_shared<AppSearchOverlay>(makePageTitle("App search", 500), 500);
    platform::Window window({0, 0, 600, 700}, platform::WindowStyle::titled);
    page->setFrame(window.contentView()->bounds());
    window.contentView()->addSubview(page);
    window.makeKeyAndOrderFront();
    AppPreferences preferences;
    for (int i = 0; i < 2000; i += 50) preferences.set({i % 100 != 0, "alias" + std::to_string(i)}, apps[i].path);
    page->applyPreferences(preferences, true);
    window.layoutIfNeeded();
    const std::vector<std::string> steps{"t", "te", "ter", "term", "ter", "te", "t", ""};
    for (auto _ : state) {
      for (const auto& text : steps) {
        page->searchField().setStringValue(text);
        page->searchChanged();
        window.layoutIfNeeded();
      }
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(state.iterations() * steps.size()),
                                                 benchmark::Counter::kIsRate);
    state.counters["rowViews"] = static_cast<double>(page->tableView().numberOfAvailableRowViews());
  }
  platform::SystemPlatform::stop();
}
BENCHMARK(BM_AppSearchTyping)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
