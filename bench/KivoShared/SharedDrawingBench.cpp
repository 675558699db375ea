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
    IconSubject subject;
    subject.path = "/usr/share/applications/app" + std::to_string(i) + ".desktop";
    rows.push_back(IconRequest{subject, 32});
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

// The card's name as a keystroke fits it: a short name a little wider than the card.
void BM_FitCardName(benchmark::State& state) {
  ResultTitleLayout layout(TitleStyle::standard(platform::Color::black(), platform::Color::sRGB(0, 0, 1),
                                                platform::Color::white(0.5)));
  int i = 0;
  for (auto _ : state) {
    std::string name = "Program " + std::to_string(i++ % 1000) + " Writer";
    benchmark::DoNotOptimize(layout.fitAttributedTitle(name, {0, 2}, TitleAlignment::centred, 91));
  }
  state.counters["measurements"] = layout.lastFitMeasurements();
}
BENCHMARK(BM_FitCardName);

// A row's title as a keystroke lays it out: a short name that fits, with one or two of its
// letters matched (two or four runs of text), fitted, shaped again for drawing and, with the
// first argument, drawn into a row-sized bitmap at scale 2.
void BM_RowTitle(benchmark::State& state) {
  ResultTitleLayout layout(TitleStyle::standard(platform::Color::black(), platform::Color::sRGB(0, 0, 1),
                                                platform::Color::white(0.5)));
  auto bitmap = platform::BitmapContext::make(400, 40, 2);
  int i = 0;
  for (auto _ : state) {
    std::string name = "Program " + std::to_string(i++ % 1000) + " Writer";
    std::vector<int> matched = state.range(1) == 1 ? std::vector<int>{0} : std::vector<int>{0, 2};
    MeasuredText title = layout.fitAttributedTitle(name, matched, TitleAlignment::left, 300);
    platform::TextLayout text(title.text.string);
    if (state.range(0) != 0) text.draw(bitmap->context(), {10, 10});
    benchmark::DoNotOptimize(title.width);
  }
}
BENCHMARK(BM_RowTitle)->Args({0, 1})->Args({1, 1})->Args({0, 2})->Args({1, 2});

// Drawing a title already laid out, as a row whose layout is kept draws it again.
void BM_DrawLaidOutTitle(benchmark::State& state) {
  ResultTitleLayout layout(TitleStyle::standard(platform::Color::black(), platform::Color::sRGB(0, 0, 1),
                                                platform::Color::white(0.5)));
  auto bitmap = platform::BitmapContext::make(400, 40, static_cast<double>(state.range(0)));
  MeasuredText title = layout.fitAttributedTitle("Program 12 Writer", {0, 2}, TitleAlignment::left, 300);
  platform::TextLayout text(title.text.string);
  for (auto _ : state) text.draw(bitmap->context(), {10, 10});
}
BENCHMARK(BM_DrawLaidOutTitle)->Arg(1)->Arg(2);

void BM_GrainNoise(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GrainTexture::makeGrainNoise());
}
BENCHMARK(BM_GrainNoise);

}  // namespace

BENCHMARK_MAIN();
