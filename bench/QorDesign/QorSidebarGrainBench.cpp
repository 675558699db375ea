// The grain keeps its last pattern: views refresh their grain surface on every appearance or
// backing-scale change, and asking again for the same colour and settings must cost next to
// nothing, while a new colour pays for the noise and the compositing passes.
#include <benchmark/benchmark.h>

#include "design/QorSidebarGrain.h"

namespace {

void BM_GrainSameColourAgain(benchmark::State& state) {
  const platform::Color colour = platform::Color::rgb255(246, 247, 248);
  (void)qor::QorSidebarGrain::image(colour, false, std::nullopt, std::nullopt, 2);
  for (auto _ : state) benchmark::DoNotOptimize(qor::QorSidebarGrain::image(colour, false, std::nullopt, std::nullopt, 2));
}
BENCHMARK(BM_GrainSameColourAgain);

void BM_GrainAlternatingColours(benchmark::State& state) {
  const platform::Color colours[2] = {platform::Color::rgb255(246, 247, 248), platform::Color::rgb255(44, 44, 44)};
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(qor::QorSidebarGrain::image(colours[i++ & 1], false, std::nullopt, std::nullopt, 2));
}
BENCHMARK(BM_GrainAlternatingColours)->Unit(benchmark::kMillisecond);

void BM_GrainNoise(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qor::QorSidebarGrain::noiseBytes());
}
BENCHMARK(BM_GrainNoise)->Unit(benchmark::kMillisecond);

}  // namespace
