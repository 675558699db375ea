#include "platform/graphics/Font.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/graphics/detail/Text.h"

namespace platform {
namespace detail {
namespace {

// The folder of the DejaVu files: where Debian installs them, else wherever the system's
// fontconfig finds them.
std::filesystem::path dejaVuFolder() {
  std::filesystem::path found = "/usr/share/fonts/truetype/dejavu";
  std::error_code error;
  if (std::filesystem::exists(found / "DejaVuSans.ttf", error)) return found;
  found.clear();
  if (FcConfig* system = FcInitLoadConfigAndFonts()) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(Font::kSystemFamily));
    FcConfigSubstitute(system, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(system, pattern, &result)) {
      FcChar8* family = nullptr;
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
          FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
          std::string(reinterpret_cast<char*>(family)) == Font::kSystemFamily)
        found = std::filesystem::path(reinterpret_cast<char*>(file)).parent_path();
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(system);
  }
  return found;
}

struct TextSystem {
  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;

  TextSystem() {
    fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!fontMap) fontMap = pango_cairo_font_map_new();
    // Only the DejaVu files: the same text gets the same font, and the same measures, on every
    // machine, whatever else is installed. Fontconfig's own rules are left out for the same
    // reason. Without the files, the system's configuration serves.
    std::filesystem::path folder = dejaVuFolder();
    std::error_code error;
    if (PANGO_IS_FC_FONT_MAP(fontMap) && std::filesystem::is_directory(folder, error)) {
      FcConfig* config = FcConfigCreate();
      if (FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str())) &&
          FcConfigBuildFonts(config)) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
      }
      FcConfigDestroy(config);
    }
    context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    // No hinting of outlines or metrics: widths do not snap to pixels, so a text measures the
    // same at every scale and in every position.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 72);
    pango_context_set_round_glyph_positions(context, FALSE);
    PangoLanguage* language = pango_language_from_string("en");
    pango_context_set_language(context, language);
  }
};

TextSystem& textSystem() {
  // Lives for the life of the process: Pango's caches hold on to the font map anyway.
  static TextSystem* system = new TextSystem();
  return *system;
}

}  // namespace

PangoContext* textContext() { return textSystem().context; }

int pangoWeight(FontWeight weight) {
  switch (weight) {
    case FontWeight::ultraLight: return 100;
    case FontWeight::thin: return 200;
    case FontWeight::light: return 300;
    case FontWeight::regular: return 400;
    case FontWeight::medium: return 500;
    case FontWeight::semibold: return 600;
    case FontWeight::bold: return 700;
    case FontWeight::heavy: return 800;
    case FontWeight::black: return 900;
  }
  return 400;
}

PangoFontDescription* describe(const Font& font) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font.family().c_str());
  pango_font_description_set_absolute_size(d, font.size() * PANGO_SCALE);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(pangoWeight(font.weight())));
  return d;
}

}  // namespace detail

Font::Font(std::string family, double size, FontWeight weight)
    : family_(std::move(family)), size_(size > 0 && std::isfinite(size) ? size : 13), weight_(weight) {}

Font Font::system(double size, FontWeight weight) { return Font(kSystemFamily, size, weight); }
Font Font::monospaced(double size, FontWeight weight) { return Font(kMonospacedFamily, size, weight); }
Font Font::withSize(double size) const { return Font(family_, size, weight_); }
Font Font::withWeight(FontWeight weight) const { return Font(family_, size_, weight); }

FontMetrics Font::metrics() const {
  // Measures scale with the size, so the face's own units are read once per family and weight.
  static std::map<std::tuple<std::string, int>, FontMetrics> perUnit;
  static std::mutex lock;
  std::lock_guard guard(lock);
  auto key = std::make_tuple(family_, detail::pangoWeight(weight_));
  auto it = perUnit.find(key);
  if (it == perUnit.end()) {
    FontMetrics unit;
    PangoFontDescription* d = detail::describe(withSize(1000));
    PangoFont* font = pango_context_load_font(detail::textContext(), d);
    pango_font_description_free(d);
    if (font) {
      hb_font_t* hb = pango_font_get_hb_font(font);
      hb_face_t* face = hb ? hb_font_get_face(hb) : nullptr;
      if (face) {
        hb_font_t* plain = hb_font_create(face);
        double upem = hb_face_get_upem(face);
        auto read = [&](hb_ot_metrics_tag_t tag) {
          hb_position_t v = 0;
          return hb_ot_metrics_get_position(plain, tag, &v) ? v / upem : 0.0;
        };
        unit.ascent = read(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
        unit.descent = -read(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
        unit.leading = read(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP);
        unit.capHeight = read(HB_OT_METRICS_TAG_CAP_HEIGHT);
        unit.xHeight = read(HB_OT_METRICS_TAG_X_HEIGHT);
        // Older tables have no capital and x heights; the tops of "H" and "x" give them.
        auto glyphTop = [&](hb_codepoint_t c) {
          hb_codepoint_t glyph;
          hb_glyph_extents_t extents;
          if (!hb_font_get_nominal_glyph(plain, c, &glyph) || !hb_font_get_glyph_extents(plain, glyph, &extents))
            return 0.0;
          return extents.y_bearing / upem;
        };
        if (unit.capHeight <= 0) unit.capHeight = glyphTop('H');
        if (unit.xHeight <= 0) unit.xHeight = glyphTop('x');
        hb_font_destroy(plain);
      }
      g_object_unref(font);
    }
    if (unit.ascent <= 0) {
      // No usable font file: measures in the proportions of a common sans face.
      unit = {0.93, 0.24, 0, 0.73, 0.55};
    }
    it = perUnit.emplace(key, unit).first;
  }
  const FontMetrics& u = it->second;
  return {u.ascent * size_, u.descent * size_, u.leading * size_, u.capHeight * size_, u.xHeight * size_};
}

double Font::defaultBaselineOffset() const {
  FontMetrics m = metrics();
  return m.ascent + m.leading / 2;
}

}  // namespace platform
