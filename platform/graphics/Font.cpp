#include "platform/graphics/Font.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include <fmt/format.h>

#include "platform/foundation/Log.h"
#include "platform/graphics/detail/Text.h"

namespace platform {
namespace detail {
namespace {

struct FoundFace {
  std::filesystem::path file;
  std::string family;  // as the file names it; empty when unknown
};

// The machine's own fontconfig set, asked for only when a face needs it. It is fontconfig's
// default set, which Pango's font map reads anyway: reading a set of one's own parses every
// configuration file and maps every cache once more, tens of milliseconds of a start.
class SystemFonts {
 public:
  SystemFonts() = default;
  SystemFonts(const SystemFonts&) = delete;
  SystemFonts& operator=(const SystemFonts&) = delete;
  ~SystemFonts() {
    if (config_ != nullptr) FcConfigDestroy(config_);
  }
  FcConfig* get() {
    if (!asked_) {
      asked_ = true;
      config_ = FcConfigReference(nullptr);
    }
    return config_;
  }

 private:
  FcConfig* config_ = nullptr;
  bool asked_ = false;
};

// The family of the face in `file` whose PostScript name is `postScriptName`, read from the
// file itself; empty when no face of the file has that name.
std::string familyInFile(const std::filesystem::path& file, const char* postScriptName) {
  int count = 1;
  for (int index = 0; index < count; ++index) {
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), static_cast<unsigned>(index),
                                         nullptr, &count);
    if (pattern == nullptr) return {};
    FcChar8* name = nullptr;
    FcChar8* family = nullptr;
    std::string found;
    if (FcPatternGetString(pattern, FC_POSTSCRIPT_NAME, 0, &name) == FcResultMatch &&
        std::string_view(reinterpret_cast<char*>(name)) == postScriptName &&
        FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch) {
      found = reinterpret_cast<char*>(family);
    }
    FcPatternDestroy(pattern);
    if (!found.empty()) return found;
  }
  return {};
}

// Where a face's file is: where Debian installs it, else wherever the system's fontconfig finds
// a file of exactly that PostScript name, or of that family and style.
FoundFace findFace(const FontFace& face, SystemFonts& systemFonts) {
  std::error_code error;
  FoundFace found;
  if (face.debianPath && *face.debianPath && std::filesystem::exists(face.debianPath, error)) {
    found.file = face.debianPath;
    if (face.postScriptName) found.family = familyInFile(found.file, face.postScriptName);
    return found;
  }
  if (FcConfig* system = systemFonts.get()) {
    FcPattern* pattern = FcPatternCreate();
    if (face.postScriptName) {
      FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(face.postScriptName));
    } else {
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.family));
      if (face.style) FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(face.style));
    }
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_POSTSCRIPT_NAME, nullptr);
    if (FcFontSet* set = FcFontList(system, pattern, objects)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        if (face.postScriptName) {
          FcChar8* name = nullptr;
          if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &name) != FcResultMatch ||
              std::string_view(reinterpret_cast<char*>(name)) != face.postScriptName) {
            continue;
          }
        }
        found.file = reinterpret_cast<char*>(file);
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
          found.family = reinterpret_cast<char*>(family);
        }
        break;
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  }
  return found;
}

constexpr FontFace faceFiles[] = {
    {Font::kSystemFamily, "Thin", "/usr/share/fonts/opentype/inter/Inter-Thin.otf"},
    {Font::kSystemFamily, "ExtraLight", "/usr/share/fonts/opentype/inter/Inter-ExtraLight.otf"},
    {Font::kSystemFamily, "Light", "/usr/share/fonts/opentype/inter/Inter-Light.otf"},
    {Font::kSystemFamily, "Regular", "/usr/share/fonts/opentype/inter/Inter-Regular.otf"},
    {Font::kSystemFamily, "Medium", "/usr/share/fonts/opentype/inter/Inter-Medium.otf"},
    {Font::kSystemFamily, "SemiBold", "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf"},
    {Font::kSystemFamily, "Bold", "/usr/share/fonts/opentype/inter/Inter-Bold.otf"},
    {Font::kSystemFamily, "ExtraBold", "/usr/share/fonts/opentype/inter/Inter-ExtraBold.otf"},
    {Font::kSystemFamily, "Black", "/usr/share/fonts/opentype/inter/Inter-Black.otf"},
    {Font::kEmojiFamily, nullptr, "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"},
    {Font::kFallbackFamily, "Book", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {Font::kFallbackFamily, "Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    {Font::kMonospacedFamily, "Book", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    {Font::kMonospacedFamily, "Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"},
    // The hand-lettered faces, asked for by PostScript name: the two the tour's stickers name
    // first, when the machine has them, and Debian's Comic Neue as the one a setup installs.
    {"Comic Sans MS", nullptr, "/usr/share/fonts/truetype/msttcorefonts/Comic_Sans_MS.ttf", "ComicSansMS", true},
    {"Chalkboard SE", "Regular", nullptr, "ChalkboardSE-Regular", true},
    {Font::kHandLetteredFamily, "Regular", "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf",
     "ComicNeue-Regular", true},
};

const Logger& fontLog() {
  static const Logger log("platform", "fonts");
  return log;
}

}  // namespace

// The two rules the private set keeps. Pango asks for the family "emoji" for every run of
// emoji (a grinning face, a heart with its emoji selector): that is the colour font, before
// DejaVu's black-and-white faces of the same characters. And a font made of bitmaps (the colour
// emoji, drawn at one size of 109 pixels) is scaled to the size asked for, as outlines are,
// instead of showing at the size of its bitmaps.
constexpr const char* privateSetRules = R"(<?xml version="1.0"?>
<fontconfig>
  <alias binding="same">
    <family>emoji</family>
    <prefer><family>Noto Color Emoji</family></prefer>
  </alias>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="kivobitmapscale" mode="assign">
      <divide><name target="pattern">pixelsize</name><name target="font">pixelsize</name></divide>
    </edit>
  </match>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="matrix" mode="assign">
      <times>
        <name>matrix</name>
        <matrix><name>kivobitmapscale</name><double>0</double><double>0</double><name>kivobitmapscale</name></matrix>
      </times>
    </edit>
    <edit name="size" mode="assign"><divide><name>size</name><name>kivobitmapscale</name></divide></edit>
  </match>
</fontconfig>
)";

PrivateFontSet buildPrivateFontSet(std::span<const FontFace> faces) {
  PrivateFontSet set;
  FcConfig* config = FcConfigCreate();
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(privateSetRules), FcTrue);
  int added = 0;
  std::set<std::string> present;
  SystemFonts systemFonts;
  for (const auto& face : faces) {
    FoundFace found = findFace(face, systemFonts);
    const auto& file = found.file;
    if (!file.empty() && FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
      ++added;
      present.insert(face.family);
      if (face.postScriptName) {
        set.postScriptFamilies[face.postScriptName] = found.family.empty() ? face.family : found.family;
      }
    } else if (!face.optional) {
      set.missing.insert(face.family);
    }
  }
  // A family is missing only when none of its faces was found; a lost weight of a family that
  // is there is drawn by its nearest weight.
  for (const auto& family : present) set.missing.erase(family);
  if (added > 0 && FcConfigBuildFonts(config)) {
    set.config = config;
  } else {
    FcConfigDestroy(config);
  }
  for (const auto& family : set.missing) {
    fontLog().log(LogLevel::error, fmt::format("The font family \"{}\" is not installed; its text falls back to {}",
                                               family,
                                               family == Font::kFallbackFamily ? "the system's fonts" : Font::kFallbackFamily));
  }
  return set;
}

namespace {

// The private set read ahead by Font::prepare, until the text system takes it.
struct PreparedSet {
  std::mutex mutex;
  std::future<PrivateFontSet> set;
  bool taken = false;
};

PreparedSet& preparedSet() {
  static PreparedSet* prepared = new PreparedSet();
  return *prepared;
}

PrivateFontSet takePrivateFontSet() {
  auto& prepared = preparedSet();
  std::future<PrivateFontSet> set;
  {
    std::lock_guard lock(prepared.mutex);
    prepared.taken = true;
    set = std::move(prepared.set);
  }
  return set.valid() ? set.get() : buildPrivateFontSet(faceFiles);
}

struct TextSystem {
  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;
  std::set<std::string> missingFamilies;
  std::map<std::string, std::string> postScriptFamilies;

  TextSystem() {
    fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!fontMap) fontMap = pango_cairo_font_map_new();
    // Only our own files: the same text gets the same font, and the same measures, on every
    // machine, whatever else is installed. Fontconfig's own rules are left out for the same
    // reason. Without any of the files, the system's configuration serves. Built once per
    // process, so a missing family is logged once.
    if (PANGO_IS_FC_FONT_MAP(fontMap)) {
      PrivateFontSet set = takePrivateFontSet();
      missingFamilies = std::move(set.missing);
      postScriptFamilies = std::move(set.postScriptFamilies);
      if (set.config) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), set.config);
        FcConfigDestroy(set.config);
      }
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

const std::set<std::string>& missingFontFamilies() { return textSystem().missingFamilies; }

std::optional<std::string> familyForPostScriptName(std::string_view name) {
  const auto& families = textSystem().postScriptFamilies;
  auto found = families.find(std::string(name));
  if (found == families.end()) return std::nullopt;
  return found->second;
}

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
  // The family first, then emoji, then DejaVu for every character neither has.
  std::string families = font.family() + "," + Font::kEmojiFamily + "," + Font::kFallbackFamily;
  pango_font_description_set_family(d, families.c_str());
  pango_font_description_set_absolute_size(d, font.size() * PANGO_SCALE);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(pangoWeight(font.weight())));
  return d;
}

}  // namespace detail

void Font::prepare() {
  auto& prepared = detail::preparedSet();
  std::lock_guard lock(prepared.mutex);
  if (prepared.taken || prepared.set.valid()) return;
  // Fontconfig may be used from any thread; Pango, which stays on the main thread, only takes
  // the finished set.
  prepared.set = std::async(std::launch::async, [] { return detail::buildPrivateFontSet(detail::faceFiles); });
}

Font::Font(std::string family, double size, FontWeight weight)
    : family_(std::move(family)), size_(size > 0 && std::isfinite(size) ? size : 13), weight_(weight) {}

Font Font::system(double size, FontWeight weight) { return Font(kSystemFamily, size, weight); }
Font Font::monospaced(double size, FontWeight weight) { return Font(kMonospacedFamily, size, weight); }
Font Font::monospacedDigitSystem(double size, FontWeight weight) {
  Font font(kSystemFamily, size, weight);
  font.monospacedDigits_ = true;
  return font;
}
std::optional<Font> Font::named(std::string_view postScriptName, double size) {
  auto family = detail::familyForPostScriptName(postScriptName);
  if (!family) return std::nullopt;
  return Font(*family, size, FontWeight::regular);
}

Font Font::withSize(double size) const {
  Font font = *this;
  font.size_ = Font(family_, size, weight_).size_;
  return font;
}
Font Font::withWeight(FontWeight weight) const {
  Font font = *this;
  font.weight_ = weight;
  return font;
}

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
