#include <benchmark/benchmark.h>

#include "KivoSettings/intro/IntroAura.h"
#include "KivoSettings/intro/IntroOrb.h"
#include "KivoSettings/intro/IntroShading.h"

namespace {

using namespace kivo;

// One frame of the intro orb around a 640 × 400 card on a scale-2 screen: the orb's view is the
// card grown by 0.3 of its shorter side, shaded at half the drawable's pixels on each axis.
void BM_OrbFrame(benchmark::State& state) {
  IntroOutline outline;
  outline.frames.push_back({{0, 0, 640, 400}, 18, false});
  double scale = 2 * IntroOrb::pixelFraction;
  int w = static_cast<int>((640 + 240) * scale), h = static_cast<int>((400 + 240) * scale);
  double t = 3.0;
  for (auto _ : state) {
    auto u = IntroOrb::uniforms(outline, 6.08, t, {static_cast<double>(w), static_cast<double>(h)}, scale);
    auto image = IntroShading::render(w, h, scale, [&](int x, int y) {
      return IntroOrb::fragment(u, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    });
    benchmark::DoNotOptimize(image);
    t += 1.0 / 60;
  }
  state.counters["pixels"] = w * h;
}
BENCHMARK(BM_OrbFrame)->Unit(benchmark::kMillisecond);

// One frame of the aura around a 448 × 40 tour row: the panel is the row grown by 33 points.
void BM_AuraFrame(benchmark::State& state) {
  IntroAuraView::Shape shape{{416, 560, 448, 40}, 9, 22};
  auto panel = IntroAura::panelFrame(shape);
  double scale = 2 * IntroAuraView::pixelFraction;
  int w = static_cast<int>(panel.width() * scale), h = static_cast<int>(panel.height() * scale);
  double t = 1.0;
  for (auto _ : state) {
    auto u = IntroAuraView::uniforms(shape, panel, scale, t, 1);
    auto image = IntroShading::render(w, h, scale, [&](int x, int y) {
      return IntroAuraView::fragment(u, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    });
    benchmark::DoNotOptimize(image);
    t += 1.0 / 30;
  }
  state.counters["pixels"] = w * h;
}
BENCHMARK(BM_AuraFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
