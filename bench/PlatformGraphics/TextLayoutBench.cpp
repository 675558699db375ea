// A result row's title laid out on one line: the whole of it (TextLayout, as the rows lay out a
// title for every keystroke), and only Pango's itemizing and shaping of the same text, which is
// what a line without a box cannot do without. With the argument 1 the program is left idle for
// 0.1 s before every ninth title, as a launcher waits between keys: a processor that has slept
// runs the first work after it several times slower.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "platform/graphics/TextLayout.h"
#include "platform/graphics/detail/Text.h"

namespace {
using namespace platform;

AttributedString title(int i) {
  AttributedString s;
  TextAttributes strong{Font::system(13, FontWeight::semibold), Color::sRGB(0, 0.48, 1)};
  TextAttributes plain{Font::system(13), Color::black()};
  s.append("P", strong);
  s.append("r", plain);
  s.append("o", strong);
  s.append("gram " + std::to_string(i % 1000) + " Writer", plain);
  return s;
}

void maybeIdle(benchmark::State& state, int i) {
  if (state.range(0) != 0 && i % 9 == 0) {
    state.PauseTiming();
    usleep(100000);
    state.ResumeTiming();
  }
}

void BM_Layout(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    maybeIdle(state, i);
    TextLayout layout(title(i++));
    benchmark::DoNotOptimize(layout.size());
  }
}
BENCHMARK(BM_Layout)->Arg(0);
BENCHMARK(BM_Layout)->Arg(1)->Iterations(450);

void BM_ItemizeAndShape(benchmark::State& state) {
  int i = 0;
  PangoContext* context = detail::textContext();
  for (auto _ : state) {
    maybeIdle(state, i);
    AttributedString s = title(i++);
    PangoAttrList* attrs = pango_attr_list_new();
    for (const auto& run : s.runs()) {
      PangoFontDescription* d = detail::describe(run.attributes.font);
      PangoAttribute* a = pango_attr_font_desc_new(d);
      pango_font_description_free(d);
      a->start_index = static_cast<guint>(run.start);
      a->end_index = static_cast<guint>(run.start + run.length);
      pango_attr_list_insert(attrs, a);
    }
    const std::string& text = s.string();
    GList* items = pango_itemize(context, text.c_str(), 0, static_cast<int>(text.size()), attrs, nullptr);
    int width = 0;
    for (GList* l = items; l; l = l->next) {
      auto* item = static_cast<PangoItem*>(l->data);
      PangoGlyphString* glyphs = pango_glyph_string_new();
      pango_shape_item(item, text.c_str(), static_cast<int>(text.size()), nullptr, glyphs, PANGO_SHAPE_NONE);
      width += pango_glyph_string_get_width(glyphs);
      pango_glyph_string_free(glyphs);
      pango_item_free(item);
    }
    g_list_free(items);
    pango_attr_list_unref(attrs);
    benchmark::DoNotOptimize(width);
  }
}
BENCHMARK(BM_ItemizeAndShape)->Arg(0);
BENCHMARK(BM_ItemizeAndShape)->Arg(1)->Iterations(450);

}  // namespace

BENCHMARK_MAIN();
