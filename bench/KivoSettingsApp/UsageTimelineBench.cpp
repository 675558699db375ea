#include <benchmark/benchmark.h>

#include "KivoSettings/pages/UsageFormatting.h"
#include "KivoSettings/pages/UsageTimelineView.h"
#include "core/settings/UsageLog.h"
#include "platform/graphics/BitmapContext.h"

namespace {

using namespace kivo;

UsageSummary thirtyDays(std::int64_t offset) {
  const auto& calendar = UsageLog::calendar();
  platform::PlistDate today = *calendar.date(2026, 3, 2);
  UsageSummary summary;
  for (int i = 0; i < UsageSummary::dayCount; ++i) {
    summary.days.push_back({*calendar.addingDays(today, i - 29), 100 + (i * 37 + offset) % 90});
  }
  summary.total = 123456;
  summary.since = *calendar.date(2025, 3, 3);
  return summary;
}

// Each status refresh hands the chart Kivo's summary, nearly always the one it shows already:
// that costs a comparison, no scale, no redraw and no tool tips.
void BM_EqualSummary(benchmark::State& state) {
  UsageTimelineView chart(platform::Rect{0, 0, 406, 160});
  auto summary = thirtyDays(0);
  chart.setSummary(summary);
  for (auto _ : state) {
    chart.setSummary(summary);
    benchmark::DoNotOptimize(chart.toolTipBuilds());
  }
}
BENCHMARK(BM_EqualSummary);

// A new day's figures: the scale, its label and thirty tool-tip rectangles again.
void BM_ChangedSummary(benchmark::State& state) {
  UsageTimelineView chart(platform::Rect{0, 0, 406, 160});
  UsageSummary summaries[] = {thirtyDays(0), thirtyDays(1)};
  std::size_t next = 0;
  for (auto _ : state) {
    chart.setSummary(summaries[next ^= 1]);
    benchmark::DoNotOptimize(chart.ceiling());
  }
}
BENCHMARK(BM_ChangedSummary);

// One drawing of the chart at scale 2: hairlines, three labels, line and area.
void BM_DrawChart(benchmark::State& state) {
  UsageTimelineView chart(platform::Rect{0, 0, 406, 160});
  chart.setSummary(thirtyDays(0));
  auto bitmap = platform::BitmapContext::make(platform::Size{406, 160}, 2);
  for (auto _ : state) {
    chart.draw(bitmap->context(), chart.bounds());
  }
}
BENCHMARK(BM_DrawChart)->Unit(benchmark::kMicrosecond);

void BM_CountAndDate(benchmark::State& state) {
  auto date = *UsageLog::calendar().date(2026, 3, 2);
  std::int64_t count = 1234567;
  for (auto _ : state) {
    benchmark::DoNotOptimize(usageCountStyle().format(count++));
    benchmark::DoNotOptimize(usageDateFormatter("EEE d MMM").string(date));
  }
}
BENCHMARK(BM_CountAndDate);

}  // namespace

BENCHMARK_MAIN();
