#include "platform/graphics/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/detail/Text.h"

namespace platform {

struct TextLayout::Impl {
  PangoLayout* layout = nullptr;
  AttributedString text;
  TextLayoutOptions options;
  ~Impl() {
    if (layout) g_object_unref(layout);
  }
};

namespace {

guint16 channel16(double c) { return static_cast<guint16>(std::lround(std::clamp(c, 0.0, 1.0) * 65535)); }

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

  PangoAttrList* attrs = pango_attr_list_new();
  const TextAttributes base = text.runs().empty() ? TextAttributes{} : text.runs().front().attributes;
  PangoFontDescription* baseDescription = detail::describe(base.font);
  pango_layout_set_font_description(layout, baseDescription);
  pango_font_description_free(baseDescription);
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
    if (run.attributes.kern != 0) add(pango_attr_letter_spacing_new(static_cast<int>(std::lround(run.attributes.kern * PANGO_SCALE))));
    if (changedLength) break;
  }
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  if (options.width && *options.width >= 0) {
    pango_layout_set_width(layout, static_cast<int>(std::lround(*options.width * PANGO_SCALE)));
    if (options.truncation != TextTruncation::none) {
      pango_layout_set_single_paragraph_mode(layout, TRUE);
      pango_layout_set_ellipsize(layout, options.truncation == TextTruncation::middle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                       : PANGO_ELLIPSIZE_END);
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

}  // namespace

TextLayout::TextLayout(const AttributedString& text, TextLayoutOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->text = text;
  impl_->layout = makeLayout(text, options);
}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

Size TextLayout::size() const {
  PangoRectangle logical;
  pango_layout_get_extents(impl_->layout, nullptr, &logical);
  double width = impl_->options.width ? *impl_->options.width : usedWidth();
  return {width, static_cast<double>(logical.height) / PANGO_SCALE};
}

double TextLayout::usedWidth() const {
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

int TextLayout::lineCount() const { return pango_layout_get_line_count(impl_->layout); }
bool TextLayout::isTruncated() const { return pango_layout_is_ellipsized(impl_->layout); }

double TextLayout::firstBaseline() const {
  return static_cast<double>(pango_layout_get_baseline(impl_->layout)) / PANGO_SCALE;
}

double TextLayout::lastBaseline() const {
  PangoLayoutIter* it = pango_layout_get_iter(impl_->layout);
  int baseline = pango_layout_iter_get_baseline(it);
  while (pango_layout_iter_next_line(it)) baseline = pango_layout_iter_get_baseline(it);
  pango_layout_iter_free(it);
  return static_cast<double>(baseline) / PANGO_SCALE;
}

double TextLayout::alignmentOffset() const {
  if (pango_layout_get_width(impl_->layout) >= 0 || !impl_->options.width) return 0;
  double room = *impl_->options.width - usedWidth();
  switch (impl_->options.alignment) {
    case TextAlignment::left: return 0;
    case TextAlignment::center: return room / 2;
    case TextAlignment::right: return room;
  }
  return 0;
}

void TextLayout::draw(GraphicsContext& context, Point origin) const {
  Size box = size();
  PangoLayout* layout = impl_->layout;
  PangoLayout* converted = nullptr;
  if (context.colorSpace() != ColorSpace::sRGB) layout = converted = makeLayout(impl_->text, impl_->options, context.colorSpace());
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
                      pango_cairo_layout_path(cr, layout);
                      cairo_fill(cr);
                    } else if (alpha >= 1) {
                      pango_cairo_show_layout(cr, layout);
                    } else {
                      cairo_push_group(cr);
                      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
                      pango_cairo_show_layout(cr, layout);
                      cairo_pop_group_to_source(cr);
                      cairo_paint_with_alpha(cr, alpha);
                    }
                    cairo_restore(cr);
                  });
  if (converted) g_object_unref(converted);
}

Size TextLayout::measure(const AttributedString& text) { return TextLayout(text).size(); }

}  // namespace platform
