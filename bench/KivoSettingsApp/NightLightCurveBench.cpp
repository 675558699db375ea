#include <benchmark/benchmark.h>

#include "KivoSettings/pages/NightLightCurveView.h"
#include "core/models/NightLightSchedule.h"

namespace {

using namespace kivo;

// The night light page's curve as one clock tick redraws it: a day of 333 samples (one per point
// of the curve's width, plus one) worked out in Copenhagen, then its smoothed points and its
// gradient. The gradient's stops stay few whatever the number of samples: only where the
// temperature changes.
void BM_CurveTick(benchmark::State& state) {
  platform::Calendar calendar("Europe/Copenhagen");
  NightLightSchedule schedule{NightLightSettings{}, calendar, ZoneTable::Place{55.6667, 12.5833}};
  auto now = *calendar.date(2026, 6, 21, 21, 15);
  NightLightCurveView curve;
  curve.setFrame({0, 0, 332, 100});
  std::size_t stops = 0;
  for (auto _ : state) {
    auto day = schedule.day(now, 333);
    curve.setDay(day);
    auto points = curve.curvePoints();
    auto gradient = NightLightCurveView::gradient(day.kelvins, 0, 1);
    stops = gradient.size();
    benchmark::DoNotOptimize(points);
    benchmark::DoNotOptimize(gradient);
  }
  state.counters["stops"] = static_cast<double>(stops);
}
BENCHMARK(BM_CurveTick)->Unit(benchmark::kMicrosecond);

// The smoothing alone, about n × 3σ operations: 333 samples at one per point, σ = 6 samples.
void BM_Smoothing(benchmark::State& state) {
  std::vector<double> heights(333);
  for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = i < 200 ? 9 : 81;
  for (auto _ : state) benchmark::DoNotOptimize(NightLightCurveView::smoothed(heights, 6));
}
BENCHMARK(BM_Smoothing)->Unit(benchmark::kMicrosecond);

}  // namespace
