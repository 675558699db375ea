#include <benchmark/benchmark.h>

#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Appearance.h"
#include "shared/GrainTexture.h"
#include "shared/IconLoader.h"
#include "shared/ResultTitleLayout.h"

namespace {

using namespace kivo;

platform::Image solid(int side) {
  auto bitmap = platform::BitmapContext::make(side, side, 1);
  bitmap->context().setFillColor(platform::Color::sRGB(0.2, 0.4, 0.8));
  bitmap->context().fillAll();
  return *bitmap->makeImage();
}

// A cache hit: one map look-up and one move in the recently-used list, over a full cache of
// row icons.
void BM_IconCacheHit(benchmark::State& state) {
  platform::Image picture = solid(64);
  IconLoader loader(IconLoader::cardIconSides(),
                    {[&](const std::string&) { return std::optional(picture); }, {}});
  std::vector<IconRequest> rows;
  for (int i = 0; i < 120; ++i) {
    rows.push_back(IconRequest{IconSubject{"/usr/share/applications/app" + std::to_string(i) + ".desktop"}, 32});
  }
  loader.prepare(rows, {2}, platform::Appearance::aqua);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(loader.icon(rows[i++ % rows.size()], platform::Appearance::aqua, 2));
  }
}
BENCHMARK(BM_IconCacheHit);

// Fitting a long title with the real text system: a handful of measurements, not one per character.
void BM_FitLongTitle(benchmark::State& state) {
  ResultTitleLayout layout(TitleStyle::standard(platform::Color::black(), platform::Color::sRGB(0, 0, 1),
                                                platform::Color::white(0.5)));
  std::string name = "Systemindstillinger for tastatur, mus, pegefelt og skærme på den bærbare computer";
  for (auto _ : state) {
    benchmark::DoNotOptimize(layout.fitAttributedTitle(name, {0, 1, 2, 3}, TitleAlignment::left, 220));
  }
  state.counters["measurements"] = layout.lastFitMeasurements();
}
BENCHMARK(BM_FitLongTitle);

void BM_GrainNoise(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GrainTexture::makeGrainNoise());
}
BENCHMARK(BM_GrainNoise);

}  // namespace

BENCHMARK_MAIN();
