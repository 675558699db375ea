#include "platform/graphics/TextLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/detail/Text.h"

namespace platform {

// The glyphs of a line of text in its fonts, shaped item by item as Pango's own layout shapes
// it, without the layout's line breaking and line building, which a single line that is neither
// wrapped nor cut does not need. Made for text Pango lays out left to right; other text takes the
// whole layout. Colours play no part in it, so every layout of the same text in the same fonts
// shares one shaping.
struct Shaping {
  // The glyphs of one item: the text Pango shapes as one, in one font.
  struct Item {
    PangoFont* font = nullptr;
    PangoGlyphString* glyphs = nullptr;
    int offset = 0;  // the item's first byte in the text
    int x = 0;       // where its glyphs start, in Pango units from the line's start
  };
  std::vector<Item> items;
  int width = 0;
  int ascent = 0;  // from the top of the line to its baseline
  int height = 0;
  Shaping() = default;
  Shaping(const Shaping&) = delete;
  Shaping& operator=(const Shaping&) = delete;
  ~Shaping() {
    for (Item& item : items) {
      if (item.glyphs) pango_glyph_string_free(item.glyphs);
      if (item.font) g_object_unref(item.font);
    }
  }
};

// A shaped line in its colours: the shaping's glyphs, item by item, cut into parts of one colour.
struct ShapedLine {
  // A stretch of an item's glyphs in one colour, drawn from `x` (Pango units from the line's start).
  struct Part {
    int first = 0;
    int count = 0;
    int x = 0;
    Color color;
  };
  std::shared_ptr<const Shaping> shaping;
  std::vector<std::vector<Part>> parts;  // one list per item of the shaping
  int width() const { return shaping->width; }
  int ascent() const { return shaping->ascent; }
  int height() const { return shaping->height; }
};

struct TextLayout::Impl {
  // Made on first use where the shaped line serves.
  mutable PangoLayout* layout = nullptr;
  std::unique_ptr<ShapedLine> line;
  AttributedString text;
  TextLayoutOptions options;
  // Made on the first question about characters: where each character starts (and the end),
  // and Pango's break attributes, one per place between characters.
  mutable std::vector<std::size_t> charStarts;
  mutable const PangoLogAttr* attrs = nullptr;
  mutable int attrCount = 0;
  mutable std::vector<PangoLogAttr> lineAttrs;  // a shaped line's own, which need no layout
  ~Impl() {
    if (layout) g_object_unref(layout);
  }

  PangoLayout* pango() const;
  // A shaped line's text is valid UTF-8 and so laid out as it is.
  const char* laidText() const { return line ? text.string().c_str() : pango_layout_get_text(pango()); }
  std::size_t laidLength() const { return line ? text.string().size() : std::strlen(laidText()); }

  void prepareCharacters() const {
    if (!charStarts.empty()) return;
    const char* text = laidText();
    std::size_t length = std::strlen(text);
    for (const char* p = text; static_cast<std::size_t>(p - text) < length; p = g_utf8_next_char(p)) {
      charStarts.push_back(static_cast<std::size_t>(p - text));
    }
    charStarts.push_back(length);
    if (line && !layout) {
      // The breaks the layout would find in a line of one direction and no control characters.
      lineAttrs.resize(charStarts.size());
      pango_get_log_attrs(text, static_cast<int>(length), 0, pango_context_get_language(detail::textContext()),
                          lineAttrs.data(), static_cast<int>(lineAttrs.size()));
      attrs = lineAttrs.data();
      attrCount = static_cast<int>(lineAttrs.size());
      return;
    }
    attrs = pango_layout_get_log_attrs_readonly(pango(), &attrCount);
  }
  // The character that holds byte `index` (the end counts as the place after the last).
  int charAt(std::size_t index) const {
    prepareCharacters();
    auto it = std::upper_bound(charStarts.begin(), charStarts.end(), index);
    return static_cast<int>(std::max<std::ptrdiff_t>(0, (it - charStarts.begin()) - 1));
  }
  std::size_t byteOf(int character) const {
    prepareCharacters();
    return charStarts[static_cast<std::size_t>(std::clamp(character, 0, static_cast<int>(charStarts.size()) - 1))];
  }
  const PangoLogAttr* attrAt(int character) const {
    prepareCharacters();
    if (character < 0 || character >= attrCount) return nullptr;
    return &attrs[character];
  }
};

namespace {

guint16 channel16(double c) { return static_cast<guint16>(std::lround(std::clamp(c, 0.0, 1.0) * 65535)); }

// The runs' fonts, colours (written in `space`), features and spacing as Pango attributes.
PangoAttrList* attributesOf(const AttributedString& text, bool changedLength, ColorSpace space) {
  PangoAttrList* attrs = pango_attr_list_new();
  for (const auto& run : text.runs()) {
    guint start = static_cast<guint>(run.start), end = static_cast<guint>(run.start + run.length);
    if (changedLength) start = 0, end = G_MAXUINT;
    auto add = [&](PangoAttribute* a) {
      a->start_index = start;
      a->end_index = end;
      pango_attr_list_insert(attrs, a);
    };
    PangoFontDescription* d = detail::describe(run.attributes.font);
    add(pango_attr_font_desc_new(d));
    pango_font_description_free(d);
    Color c = run.attributes.color.isPattern()
                  ? Color::black()
                  : run.attributes.color.converted(space).value_or(Color::black());
    add(pango_attr_foreground_new(channel16(c.red), channel16(c.green), channel16(c.blue)));
    add(pango_attr_foreground_alpha_new(std::max<guint16>(1, channel16(c.alpha))));
    // Inter's tabular figures: every digit one width.
    if (run.attributes.font.hasMonospacedDigits() && !run.attributes.font.isMonospaced()) {
      add(pango_attr_font_features_new("tnum"));
    }
    if (run.attributes.kern != 0) add(pango_attr_letter_spacing_new(static_cast<int>(std::lround(run.attributes.kern * PANGO_SCALE))));
    if (changedLength) break;
  }
  return attrs;
}

// Colours are written in `space`, the space of the context the layout is drawn in.
PangoLayout* makeLayout(const AttributedString& text, const TextLayoutOptions& options,
                        ColorSpace space = ColorSpace::sRGB) {
  PangoLayout* layout = pango_layout_new(detail::textContext());
  // Pango wants valid UTF-8; anything else is shown with replacement characters rather than
  // being dropped as a whole.
  gchar* valid = g_utf8_make_valid(text.string().data(), static_cast<gssize>(text.string().size()));
  pango_layout_set_text(layout, valid, -1);
  bool changedLength = std::string_view(valid) != text.string();
  g_free(valid);

  PangoAttrList* attrs = attributesOf(text, changedLength, space);
  const TextAttributes base = text.runs().empty() ? TextAttributes{} : text.runs().front().attributes;
  PangoFontDescription* baseDescription = detail::describe(base.font);
  pango_layout_set_font_description(layout, baseDescription);
  pango_font_description_free(baseDescription);
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);


  if (options.width && *options.width >= 0) {
    pango_layout_set_width(layout, static_cast<int>(std::lround(*options.width * PANGO_SCALE)));
    if (options.truncation != TextTruncation::none) {
      pango_layout_set_single_paragraph_mode(layout, TRUE);
      PangoEllipsizeMode mode = PANGO_ELLIPSIZE_END;
      if (options.truncation == TextTruncation::middle) mode = PANGO_ELLIPSIZE_MIDDLE;
      if (options.truncation == TextTruncation::head) mode = PANGO_ELLIPSIZE_START;
      pango_layout_set_ellipsize(layout, mode);
    } else if (options.wraps) {
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
      // Neither wrapping nor cutting: a long line runs past the box, and the lines are
      // aligned as a block inside it when drawn.
      pango_layout_set_width(layout, -1);
    }
  }
  pango_layout_set_alignment(layout, options.alignment == TextAlignment::center  ? PANGO_ALIGN_CENTER
                                     : options.alignment == TextAlignment::right ? PANGO_ALIGN_RIGHT
                                                                                 : PANGO_ALIGN_LEFT);
  return layout;
}

// Whether a character can be laid out by the shaped line: no line or paragraph break, tab or
// other control character, which the layout's line building handles.
bool plainCharacter(gunichar c) {
  return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && c != 0x2028 && c != 0x2029;
}

// The text's glyphs in the fonts of its runs, or none where the text needs the whole layout. The
// layout divides the text into items by font alone and shapes each whole.
std::shared_ptr<const Shaping> shape(const AttributedString& text) {
  const std::string& string = text.string();
  if (string.empty() || !g_utf8_validate(string.data(), static_cast<gssize>(string.size()), nullptr)) return nullptr;
  for (const char* p = string.data(); p < string.data() + string.size(); p = g_utf8_next_char(p)) {
    if (!plainCharacter(g_utf8_get_char(p))) return nullptr;
  }
  PangoAttrList* fonts = pango_attr_list_new();
  for (const auto& run : text.runs()) {
    PangoFontDescription* d = detail::describe(run.attributes.font);
    PangoAttribute* a = pango_attr_font_desc_new(d);
    pango_font_description_free(d);
    a->start_index = static_cast<guint>(run.start);
    a->end_index = static_cast<guint>(run.start + run.length);
    pango_attr_list_insert(fonts, a);
  }
  GList* items = pango_itemize(detail::textContext(), string.data(), 0, static_cast<int>(string.size()), fonts, nullptr);
  pango_attr_list_unref(fonts);
  auto shaping = std::make_shared<Shaping>();
  bool plain = true;
  PangoRectangle extents{0, 0, 0, 0};
  for (GList* l = items; l; l = l->next) {
    auto* item = static_cast<PangoItem*>(l->data);
    // Right to left wants the layout's reordering.
    if (plain && (item->analysis.level % 2 != 0 || !item->analysis.font)) plain = false;
    if (plain) {
      Shaping::Item shaped;
      shaped.font = PANGO_FONT(g_object_ref(item->analysis.font));
      shaped.glyphs = pango_glyph_string_new();
      shaped.offset = item->offset;
      shaped.x = shaping->width;
      pango_shape_item(item, string.data(), static_cast<int>(string.size()), nullptr, shaped.glyphs, PANGO_SHAPE_NONE);
      // A character no font has is drawn by the layout's renderer as a box with its code.
      if (!PANGO_IS_CAIRO_FONT(shaped.font) || !pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(shaped.font))) plain = false;
      for (int i = 0; plain && i < shaped.glyphs->num_glyphs; ++i) {
        PangoGlyph glyph = shaped.glyphs->glyphs[i].glyph;
        if (glyph != PANGO_GLYPH_EMPTY && (glyph & PANGO_GLYPH_UNKNOWN_FLAG)) plain = false;
      }
      PangoRectangle logical;
      pango_glyph_string_extents(shaped.glyphs, shaped.font, nullptr, &logical);
      shaping->width += logical.width;
      // The line is as tall as its items together, from the highest ascent to the lowest descent.
      if (shaping->items.empty()) {
        extents = logical;
      } else {
        int top = std::min(extents.y, logical.y);
        int bottom = std::max(extents.y + extents.height, logical.y + logical.height);
        extents.y = top;
        extents.height = bottom - top;
      }
      shaping->items.push_back(shaped);  // freed with the shaping
    }
    pango_item_free(item);
  }
  g_list_free(items);
  if (!plain || shaping->items.empty()) return nullptr;
  shaping->ascent = -extents.y;
  shaping->height = extents.height;
  return shaping;
}

// The last lines shaped, by their text and fonts. A launcher shows the same names again and
// again as a query grows and shrinks, and shaping is most of what laying out a name costs. Main
// thread only, as the text context is.
class ShapingCache {
 public:
  std::shared_ptr<const Shaping> shaped(const AttributedString& text) {
    const std::string& string = text.string();
    std::size_t hash = std::hash<std::string_view>{}(string);
    ++clock_;
    Entry* oldest = &entries_[0];
    for (Entry& entry : entries_) {
      if (entry.used != 0 && entry.hash == hash && entry.text == string && sameFonts(entry.fonts, text.runs())) {
        entry.used = clock_;
        return entry.shaping;
      }
      if (entry.used < oldest->used) oldest = &entry;
    }
    // Text that needs the whole layout is remembered too, so that it is not itemized again.
    oldest->shaping = shape(text);
    oldest->hash = hash;
    oldest->text = string;
    oldest->fonts.clear();
    for (const auto& run : text.runs()) oldest->fonts.push_back({run.start, run.length, run.attributes.font});
    oldest->used = clock_;
    return oldest->shaping;
  }

 private:
  struct FontRun {
    std::size_t start, length;
    Font font;
  };
  struct Entry {
    std::uint64_t used = 0;  // 0: empty
    std::size_t hash = 0;
    std::string text;
    std::vector<FontRun> fonts;
    std::shared_ptr<const Shaping> shaping;
  };
  static bool sameFonts(const std::vector<FontRun>& fonts, const std::vector<AttributedString::Run>& runs) {
    if (fonts.size() != runs.size()) return false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (fonts[i].start != runs[i].start || fonts[i].length != runs[i].length || !(fonts[i].font == runs[i].attributes.font)) return false;
    }
    return true;
  }
  // Nine rows and the card, before and after a few letters, in one or two weights each.
  std::array<Entry, 128> entries_;
  std::uint64_t clock_ = 0;
};

// The line shaped and cut into the colours of the characters each glyph stands for, or none where
// the text needs the whole layout.
std::unique_ptr<ShapedLine> shapeLine(const AttributedString& text) {
  const auto& runs = text.runs();
  for (const auto& run : runs) {
    // Spacing is added by the layout's lines, and features ride on items the layout splits.
    if (run.attributes.kern != 0 || (run.attributes.font.hasMonospacedDigits() && !run.attributes.font.isMonospaced())) return nullptr;
  }
  static ShapingCache* cache = new ShapingCache();  // lives as long as the text context
  std::shared_ptr<const Shaping> shaping = cache->shaped(text);
  if (!shaping) return nullptr;
  auto line = std::make_unique<ShapedLine>();
  line->parts.resize(shaping->items.size());
  for (std::size_t k = 0; k < shaping->items.size(); ++k) {
    const Shaping::Item& item = shaping->items[k];
    const PangoGlyphString* g = item.glyphs;
    int x = item.x;
    auto run = runs.begin();
    for (int i = 0; i < g->num_glyphs;) {
      auto at = static_cast<std::size_t>(item.offset + g->log_clusters[i]);
      if (run == runs.end() || at < run->start || at >= run->start + run->length) {
        run = std::ranges::find_if(runs, [&](const AttributedString::Run& r) { return at >= r.start && at < r.start + r.length; });
      }
      if (run == runs.end()) return nullptr;
      ShapedLine::Part part{i, 0, x, run->attributes.color};
      while (i < g->num_glyphs) {
        auto cluster = static_cast<std::size_t>(item.offset + g->log_clusters[i]);
        if (cluster < run->start || cluster >= run->start + run->length) break;
        x += g->glyphs[i].geometry.width;
        ++i;
      }
      part.count = i - part.first;
      // The next colour must start where a cluster does: a colour that changes inside a cluster
      // (a ligature) is the layout's to split.
      std::size_t end = run->start + run->length;
      if (i < g->num_glyphs && static_cast<std::size_t>(item.offset + g->log_clusters[i]) != end) return nullptr;
      line->parts[k].push_back(part);
    }
  }
  line->shaping = std::move(shaping);
  return line;
}

}  // namespace

PangoLayout* TextLayout::Impl::pango() const {
  if (!layout) layout = makeLayout(text, options);
  return layout;
}

TextLayout::TextLayout(const AttributedString& text, TextLayoutOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->text = text;
  // A line without a box is neither wrapped nor cut: it is shaped as the layout would shape it,
  // and the layout itself is made only if something asks it what the line cannot tell.
  if (!options.width) impl_->line = shapeLine(text);
  if (!impl_->line) impl_->layout = makeLayout(text, options);
}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

Size TextLayout::size() const {
  if (const ShapedLine* line = impl_->line.get()) {
    return {static_cast<double>(line->width()) / PANGO_SCALE, static_cast<double>(line->height()) / PANGO_SCALE};
  }
  PangoRectangle logical;
  pango_layout_get_extents(impl_->layout, nullptr, &logical);
  double width = impl_->options.width ? *impl_->options.width : usedWidth();
  return {width, static_cast<double>(logical.height) / PANGO_SCALE};
}

double TextLayout::usedWidth() const {
  if (const ShapedLine* line = impl_->line.get()) return static_cast<double>(line->width()) / PANGO_SCALE;
  int widest = 0;
  PangoLayoutIter* it = pango_layout_get_iter(impl_->layout);
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    widest = std::max(widest, logical.width);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  return static_cast<double>(widest) / PANGO_SCALE;
}

int TextLayout::lineCount() const { return impl_->line ? 1 : pango_layout_get_line_count(impl_->layout); }
bool TextLayout::isTruncated() const { return !impl_->line && pango_layout_is_ellipsized(impl_->layout); }

double TextLayout::firstBaseline() const {
  if (const ShapedLine* line = impl_->line.get()) return static_cast<double>(line->ascent()) / PANGO_SCALE;
  return static_cast<double>(pango_layout_get_baseline(impl_->layout)) / PANGO_SCALE;
}

double TextLayout::lastBaseline() const {
  if (impl_->line) return firstBaseline();
  PangoLayoutIter* it = pango_layout_get_iter(impl_->layout);
  int baseline = pango_layout_iter_get_baseline(it);
  while (pango_layout_iter_next_line(it)) baseline = pango_layout_iter_get_baseline(it);
  pango_layout_iter_free(it);
  return static_cast<double>(baseline) / PANGO_SCALE;
}

std::optional<std::vector<double>> TextLayout::advancesAt(const std::vector<std::size_t>& offsets) const {
  const ShapedLine* line = impl_->line.get();
  if (!line) return std::nullopt;
  // Where each cluster starts, in the order of the text (left to right, as the line is).
  std::vector<std::pair<std::size_t, int>> starts;
  for (std::size_t k = 0; k < line->parts.size(); ++k) {
    const Shaping::Item& item = line->shaping->items[k];
    int x = line->parts[k].empty() ? 0 : line->parts[k].front().x;
    const PangoGlyphString* g = item.glyphs;
    for (int i = 0; i < g->num_glyphs; ++i) {
      if (i == 0 || g->log_clusters[i] != g->log_clusters[i - 1]) starts.emplace_back(static_cast<std::size_t>(item.offset + g->log_clusters[i]), x);
      x += g->glyphs[i].geometry.width;
    }
  }
  std::size_t end = impl_->text.string().size();
  std::vector<double> out;
  out.reserve(offsets.size());
  for (std::size_t offset : offsets) {
    if (offset >= end) {
      out.push_back(static_cast<double>(line->width()) / PANGO_SCALE);
      continue;
    }
    auto found = std::ranges::lower_bound(starts, offset, {}, &std::pair<std::size_t, int>::first);
    if (found == starts.end() || found->first != offset) return std::nullopt;
    out.push_back(static_cast<double>(found->second) / PANGO_SCALE);
  }
  return out;
}

double TextLayout::offsetToCentreIn(double width) const {
  int line = 0;
  if (impl_->line) {
    line = impl_->line->width();
  } else {
    PangoLayoutIter* it = pango_layout_get_iter(impl_->layout);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    pango_layout_iter_free(it);
    line = logical.width;
  }
  int box = static_cast<int>(std::lround(width * PANGO_SCALE));
  // Pango halves the room in its units, and keeps whole pixels whole.
  int x = (box - line) / 2;
  if (((box | line) & (PANGO_SCALE - 1)) == 0) x = PANGO_UNITS_ROUND(x);
  return static_cast<double>(x) / PANGO_SCALE;
}

double TextLayout::alignmentOffset() const {
  if (!impl_->options.width || pango_layout_get_width(impl_->layout) >= 0) return 0;
  double room = *impl_->options.width - usedWidth();
  switch (impl_->options.alignment) {
    case TextAlignment::left: return 0;
    case TextAlignment::center: return room / 2;
    case TextAlignment::right: return room;
  }
  return 0;
}

namespace {

// The shaped line's glyphs, run by run, at its top-left corner: drawn in each run's colour
// (written in `space`), or only outlined for a mask.
void drawLine(cairo_t* cr, const ShapedLine& line, bool outline, ColorSpace space) {
  std::vector<cairo_glyph_t> glyphs;
  double baseline = static_cast<double>(line.ascent()) / PANGO_SCALE;
  for (std::size_t k = 0; k < line.parts.size(); ++k) {
    const Shaping::Item& item = line.shaping->items[k];
    cairo_scaled_font_t* font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item.font));
    for (const ShapedLine::Part& part : line.parts[k]) {
      // Placed as Pango's renderer places them: from the part's start, by whole Pango units.
      glyphs.clear();
      double start = static_cast<double>(part.x) / PANGO_SCALE;
      int position = 0;
      for (int i = part.first; i < part.first + part.count; ++i) {
        const PangoGlyphInfo& info = item.glyphs->glyphs[i];
        if (info.glyph != PANGO_GLYPH_EMPTY) {
          double y = info.geometry.y_offset ? baseline + static_cast<double>(info.geometry.y_offset) / PANGO_SCALE : baseline;
          glyphs.push_back({info.glyph, start + static_cast<double>(position + info.geometry.x_offset) / PANGO_SCALE, y});
        }
        position += info.geometry.width;
      }
      if (glyphs.empty()) continue;
      cairo_save(cr);
      cairo_set_scaled_font(cr, font);
      if (outline) {
        cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
      } else {
        // As the layout's renderer sets a colour: its 16-bit channels, the alpha never zero.
        Color c = part.color.isPattern() ? Color::black() : part.color.converted(space).value_or(Color::black());
        cairo_set_source_rgba(cr, channel16(c.red) / 65535., channel16(c.green) / 65535., channel16(c.blue) / 65535.,
                              std::max<guint16>(1, channel16(c.alpha)) / 65535.);
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
      }
      cairo_restore(cr);
    }
  }
}

// Text under a scale that moves (a card growing in as it opens, shrinking as it closes) would
// make cairo build a font and a glyph cache for every scale it passes through, and keep the
// last few hundred of them: memory that grows with each showing, and glyphs rasterized afresh
// on every frame. Such text is drawn at the nearest scale of a coarse grid, where the same few
// fonts serve every time, and the picture is then laid on at the true scale. At rest the scales
// (the backing's, a flip) lie on the grid and text is drawn directly.
constexpr double textScaleGrid = 64;

void showOnGrid(cairo_t* cr, Size box, const std::function<void(cairo_t*)>& show) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  double qx = std::round(m.xx * textScaleGrid) / textScaleGrid;
  double qy = std::round(m.yy * textScaleGrid) / textScaleGrid;
  double deviceX = 1, deviceY = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &deviceX, &deviceY);
  // A turned or skewed matrix, and one on the grid already, are drawn as they are; so is text
  // in a blend other than over, which the laid-on picture's empty pixels would carry too.
  bool onGrid = (qx == m.xx && qy == m.yy) || m.xy != 0 || m.yx != 0 || qx == 0 || qy == 0 || deviceX != 1 ||
                deviceY != 1 || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER;
  if (onGrid) {
    show(cr);
    return;
  }
  // The text's box with room for ink that leaves it (descenders, overhangs), in grid pixels.
  double room = std::max(4.0, box.height / 2);
  double xs[] = {-room * qx, (box.width + room) * qx}, ys[] = {-room * qy, (box.height + room) * qy};
  double left = std::floor(std::min(xs[0], xs[1])), top = std::floor(std::min(ys[0], ys[1]));
  int width = static_cast<int>(std::ceil(std::max(xs[0], xs[1]) - left));
  int height = static_cast<int>(std::ceil(std::max(ys[0], ys[1]) - top));
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
    show(cr);
    return;
  }
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* grid = cairo_create(picture);
  // Text that names no colour takes the one it would have taken.
  cairo_set_source(grid, cairo_get_source(cr));
  cairo_matrix_t at{qx, 0, 0, qy, -left, -top};
  cairo_set_matrix(grid, &at);
  show(grid);
  cairo_destroy(grid);
  cairo_surface_flush(picture);
  cairo_save(cr);
  double fx = m.xx / qx, fy = m.yy / qy;
  cairo_matrix_t back{fx, 0, 0, fy, m.x0 + fx * left, m.y0 + fy * top};
  cairo_set_matrix(cr, &back);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(picture);
}

}  // namespace

void TextLayout::draw(GraphicsContext& context, Point origin) const {
  Size box = size();
  const ShapedLine* line = impl_->line.get();
  PangoLayout* layout = impl_->layout;
  PangoLayout* converted = nullptr;
  if (!line && context.colorSpace() != ColorSpace::sRGB) {
    layout = converted = makeLayout(impl_->text, impl_->options, context.colorSpace());
  }
  Size reach{std::max(box.width, usedWidth()), box.height};
  auto show = [&](cairo_t* cr) {
    showOnGrid(cr, reach, [&](cairo_t* on) {
      if (line) {
        drawLine(on, *line, false, context.colorSpace());
      } else {
        pango_cairo_show_layout(on, layout);
      }
    });
  };
  context.perform(Rect{origin, {std::max(box.width, usedWidth()), box.height}},
                  [&](cairo_t* cr, bool mask, double alpha) {
                    cairo_save(cr);
                    double dx = 0, dy = 1;
                    cairo_user_to_device_distance(cr, &dx, &dy);
                    cairo_translate(cr, origin.x + alignmentOffset(), origin.y);
                    if (dy < 0) {
                      cairo_translate(cr, 0, box.height);
                      cairo_scale(cr, 1, -1);
                    }
                    if (mask) {
                      if (line) {
                        drawLine(cr, *line, true, context.colorSpace());
                      } else {
                        pango_cairo_layout_path(cr, layout);
                      }
                      cairo_fill(cr);
                    } else if (alpha >= 1) {
                      show(cr);
                    } else {
                      cairo_push_group(cr);
                      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
                      show(cr);
                      cairo_pop_group_to_source(cr);
                      cairo_paint_with_alpha(cr, alpha);
                    }
                    cairo_restore(cr);
                  });
  if (converted) g_object_unref(converted);
}

Size TextLayout::measure(const AttributedString& text) { return TextLayout(text).size(); }

namespace {
double points(int pangoUnits) { return static_cast<double>(pangoUnits) / PANGO_SCALE; }
int pangoUnits(double points) { return static_cast<int>(std::lround(points * PANGO_SCALE)); }
}  // namespace

std::vector<TextLayout::Line> TextLayout::lines() const {
  if (const ShapedLine* line = impl_->line.get()) {
    Line only;
    only.length = impl_->text.string().size();
    only.height = points(line->height());
    only.baseline = points(line->ascent());
    only.width = points(line->width());
    return {only};
  }
  std::vector<Line> out;
  double offset = alignmentOffset();
  PangoLayoutIter* it = pango_layout_get_iter(impl_->pango());
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    Line l;
    l.start = static_cast<std::size_t>(line->start_index);
    l.length = static_cast<std::size_t>(line->length);
    l.top = points(logical.y);
    l.height = points(logical.height);
    l.baseline = points(pango_layout_iter_get_baseline(it));
    l.left = points(logical.x) + offset;
    l.width = points(logical.width);
    out.push_back(l);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  // Pango counts a line's closing break into its length on some lines and not on others; a
  // line here never holds the break, so that its end is the place before the break.
  const char* text = impl_->laidText();
  for (Line& l : out) {
    while (l.length > 0 && (text[l.start + l.length - 1] == '\n' || text[l.start + l.length - 1] == '\r')) --l.length;
  }
  return out;
}

std::size_t TextLayout::cursorPositionAtOrBefore(std::size_t index) const {
  index = std::min(index, impl_->laidLength());
  // Both ends are always places for the caret.
  if (index == 0 || index == impl_->laidLength()) return index;
  int c = impl_->charAt(index);
  // Back to the start of the user-perceived character the index falls in.
  while (c > 0) {
    const PangoLogAttr* a = impl_->attrAt(c);
    if (!a || a->is_cursor_position) break;
    --c;
  }
  return impl_->byteOf(c);
}

int TextLayout::lineForIndex(std::size_t index) const {
  index = cursorPositionAtOrBefore(index);
  auto all = lines();
  // The place after a break starts the next line; a place inside a line belongs to it.
  for (std::size_t i = all.size(); i-- > 0;) {
    if (index >= all[i].start) return static_cast<int>(i);
  }
  return 0;
}

Rect TextLayout::caretRect(std::size_t index) const {
  index = cursorPositionAtOrBefore(index);
  // A line's ends, where a field's caret mostly is while typing, need no layout: the line is
  // laid out left to right.
  if (const ShapedLine* line = impl_->line.get(); line && (index == 0 || index == impl_->laidLength())) {
    return {index == 0 ? 0.0 : points(line->width()), 0, 0, points(line->height())};
  }
  auto all = lines();
  const Line& line = all[static_cast<std::size_t>(lineForIndex(index))];
  PangoRectangle strong;
  pango_layout_get_cursor_pos(impl_->pango(), static_cast<int>(index), &strong, nullptr);
  double x = points(strong.x) + alignmentOffset();
  return {x, line.top, 0, line.height};
}

std::size_t TextLayout::indexForLineX(int lineNumber, double x) const {
  auto all = lines();
  lineNumber = std::clamp(lineNumber, 0, static_cast<int>(all.size()) - 1);
  const Line& l = all[static_cast<std::size_t>(lineNumber)];
  PangoLayoutLine* line = pango_layout_get_line_readonly(impl_->pango(), lineNumber);
  int index = 0, trailing = 0;
  pango_layout_line_x_to_index(line, pangoUnits(x - l.left), &index, &trailing);
  const char* text = impl_->laidText();
  const char* at = g_utf8_offset_to_pointer(text + index, trailing);
  std::size_t result = static_cast<std::size_t>(at - text);
  result = std::clamp(result, l.start, l.start + l.length);
  return cursorPositionAtOrBefore(result);
}

std::size_t TextLayout::indexForPoint(Point point) const {
  auto all = lines();
  int found = static_cast<int>(all.size()) - 1;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (point.y < all[i].top + all[i].height) {
      found = static_cast<int>(i);
      break;
    }
  }
  return indexForLineX(found, point.x);
}

std::vector<Rect> TextLayout::rectsForRange(std::size_t start, std::size_t end) const {
  std::vector<Rect> out;
  std::size_t length = impl_->laidLength();
  start = std::min(start, length);
  end = std::min(end, length);
  if (start >= end) return out;
  auto all = lines();
  double offset = alignmentOffset();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Line& l = all[i];
    std::size_t lineEnd = i + 1 < all.size() ? all[i + 1].start : length;
    if (end <= l.start || start >= lineEnd) continue;
    // A range that runs over the line's break selects the rest of its box, as editors show.
    bool overBreak = end > l.start + l.length && i + 1 < all.size();
    std::size_t s = std::max(start, l.start), e = std::min(end, l.start + l.length);
    double x0 = 0, x1 = 0;
    bool any = false;
    if (s < e) {
      PangoLayoutLine* line = pango_layout_get_line_readonly(impl_->pango(), static_cast<int>(i));
      int* ranges = nullptr;
      int count = 0;
      pango_layout_line_get_x_ranges(line, static_cast<int>(s), static_cast<int>(e), &ranges, &count);
      for (int r = 0; r < count; ++r) {
        double a = points(ranges[2 * r]) + offset, b = points(ranges[2 * r + 1]) + offset;
        x0 = any ? std::min(x0, a) : a;
        x1 = any ? std::max(x1, b) : b;
        any = true;
      }
      g_free(ranges);
    }
    if (!any) x0 = x1 = (s < l.start + l.length || l.length == 0) ? caretRect(s).minX() : l.left + l.width;
    if (overBreak) x1 = std::max(x1, std::max(size().width, usedWidth()) + offset);
    if (x1 > x0 || overBreak) out.push_back({x0, l.top, std::max(0.0, x1 - x0), l.height});
  }
  return out;
}

std::size_t TextLayout::nextCursorPosition(std::size_t index) const {
  impl_->prepareCharacters();
  int count = static_cast<int>(impl_->charStarts.size());
  int c = impl_->charAt(cursorPositionAtOrBefore(index));
  for (++c; c < count - 1; ++c) {
    const PangoLogAttr* a = impl_->attrAt(c);
    if (!a || a->is_cursor_position) break;
  }
  return impl_->byteOf(c);
}

std::size_t TextLayout::previousCursorPosition(std::size_t index) const {
  std::size_t at = cursorPositionAtOrBefore(index);
  if (at == 0) return 0;
  return cursorPositionAtOrBefore(impl_->byteOf(impl_->charAt(at) - 1));
}

std::size_t TextLayout::nextWordEnd(std::size_t index) const {
  impl_->prepareCharacters();
  int last = static_cast<int>(impl_->charStarts.size()) - 1;
  for (int c = impl_->charAt(std::min(index, impl_->laidLength())) + 1; c <= last; ++c) {
    const PangoLogAttr* a = impl_->attrAt(c);
    if (a && a->is_word_end) return impl_->byteOf(c);
  }
  return impl_->byteOf(last);
}

std::size_t TextLayout::previousWordStart(std::size_t index) const {
  for (int c = impl_->charAt(std::min(index, impl_->laidLength())) - 1; c >= 0; --c) {
    const PangoLogAttr* a = impl_->attrAt(c);
    if (a && a->is_word_start) return impl_->byteOf(c);
  }
  return 0;
}

}  // namespace platform
