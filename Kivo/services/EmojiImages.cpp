#include "Kivo/services/EmojiImages.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"

namespace kivo {

// The font as both libraries see it: FreeType for its bitmap strikes, HarfBuzz for shaping.
struct EmojiImages::Fonts {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* shapingFace = nullptr;
  hb_font_t* shaping = nullptr;
  double unitsPerEm = 0;

  ~Fonts() {
    if (shaping) hb_font_destroy(shaping);
    if (shapingFace) hb_face_destroy(shapingFace);
    if (blob) hb_blob_destroy(blob);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

// Halves away from zero, as pixel snapping rounds.
double snap(double v, double scale) { return std::round(v * scale) / scale; }

}  // namespace

std::filesystem::path EmojiImages::fontPath() { return "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"; }

std::unique_ptr<EmojiImages> EmojiImages::make(const std::filesystem::path& font) {
  auto fonts = std::make_unique<Fonts>();
  if (FT_Init_FreeType(&fonts->library) != 0) return nullptr;
  if (FT_New_Face(fonts->library, font.c_str(), 0, &fonts->face) != 0) return nullptr;
  // Only a colour font with bitmap strikes serves: an outline font's emoji are text.
  if (!FT_HAS_COLOR(fonts->face) || fonts->face->num_fixed_sizes < 1) return nullptr;
  fonts->blob = hb_blob_create_from_file_or_fail(font.c_str());
  if (!fonts->blob) return nullptr;
  fonts->shapingFace = hb_face_create(fonts->blob, 0);
  fonts->unitsPerEm = hb_face_get_upem(fonts->shapingFace);
  if (fonts->unitsPerEm <= 0) return nullptr;
  fonts->shaping = hb_font_create(fonts->shapingFace);
  return std::unique_ptr<EmojiImages>(new EmojiImages(std::move(fonts)));
}

EmojiImages::EmojiImages(std::unique_ptr<Fonts> fonts) : fonts_(std::move(fonts)) {
  for (int i = 0; i < fonts_->face->num_fixed_sizes; ++i) {
    strikeSizes_.push_back(static_cast<int>(fonts_->face->available_sizes[i].y_ppem >> 6));
  }
  std::sort(strikeSizes_.begin(), strikeSizes_.end());
}

EmojiImages::~EmojiImages() = default;

std::optional<std::vector<EmojiImages::Glyph>> EmojiImages::draw(const std::string& emoji, platform::ColorSpace space,
                                                                 double scale) {
  if (emoji.empty() || !(scale > 0)) return std::nullopt;
  FT_Face face = fonts_->face;
  // Pixels per em wanted: a smaller strike, blown up, would look blurred next to the rest,
  // so none smaller is used and the emoji is drawn as text instead.
  long wanted = std::lround(pointSize * scale);
  std::vector<int> strikes;  // indexes into the face's sizes, by ascending size, of those large enough
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    if ((face->available_sizes[i].y_ppem >> 6) >= wanted) strikes.push_back(i);
  }
  std::stable_sort(strikes.begin(), strikes.end(), [&](int a, int b) {
    return face->available_sizes[a].y_ppem < face->available_sizes[b].y_ppem;
  });
  if (strikes.empty()) return std::nullopt;

  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, emoji.data(), static_cast<int>(emoji.size()), 0, static_cast<int>(emoji.size()));
  hb_buffer_guess_segment_properties(buffer);
  // Variation selectors and joiners the font leaves unligated show nothing, and so need no
  // bitmap (the font's blank space glyph has none).
  hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  hb_shape(fonts_->shaping, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  double pointsPerUnit = pointSize / fonts_->unitsPerEm;

  std::vector<Glyph> glyphs;
  double penX = 0;
  double penY = 0;
  bool complete = true;
  for (unsigned i = 0; i < count && complete; ++i) {
    // Glyph 0 is the font's "missing" box: a character the font does not have.
    if (infos[i].codepoint == 0) {
      complete = false;
      break;
    }
    double x = penX + positions[i].x_offset * pointsPerUnit;
    double y = penY + positions[i].y_offset * pointsPerUnit;
    penX += positions[i].x_advance * pointsPerUnit;
    penY += positions[i].y_advance * pointsPerUnit;
    // The first strike large enough that has the glyph as a colour bitmap.
    const FT_GlyphSlot slot = face->glyph;
    std::optional<int> ppem;
    for (int strike : strikes) {
      if (FT_Select_Size(face, strike) != 0) continue;
      if (FT_Load_Glyph(face, infos[i].codepoint, FT_LOAD_COLOR) != 0) continue;
      if (slot->format != FT_GLYPH_FORMAT_BITMAP || slot->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA ||
          slot->bitmap.width == 0 || slot->bitmap.rows == 0) {
        continue;
      }
      ppem = static_cast<int>(face->available_sizes[strike].y_ppem >> 6);
      break;
    }
    if (!ppem) {
      complete = false;
      break;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    int width = static_cast<int>(bitmap.width);
    int rows = static_cast<int>(bitmap.rows);
    // FreeType keeps the rows top down with a positive pitch for these bitmaps; a bottom-up
    // bitmap starts its first row at the far end.
    const std::uint8_t* top = bitmap.pitch >= 0 ? bitmap.buffer : bitmap.buffer - bitmap.pitch * (rows - 1);
    int pitch = std::abs(bitmap.pitch);
    auto strikeImage = platform::Image::fromPixels(
        width, rows, std::span<const std::uint8_t>(top, static_cast<std::size_t>(pitch) * rows), pitch);
    if (!strikeImage) {
      complete = false;
      break;
    }
    double points = pointSize / *ppem;
    // Drawn once at the size it shows, so that the grid copies the pixels instead of scaling
    // every cell of every line again.
    int pixelWidth = std::max(1, static_cast<int>(std::lround(width * points * scale)));
    int pixelHeight = std::max(1, static_cast<int>(std::lround(rows * points * scale)));
    auto context = platform::BitmapContext::make(pixelWidth, pixelHeight, scale, platform::Origin::topLeft, space);
    if (!context) {
      complete = false;
      break;
    }
    platform::Size size{pixelWidth / scale, pixelHeight / scale};
    context->context().setInterpolationQuality(platform::InterpolationQuality::high);
    context->context().drawImage(*strikeImage, {0, 0, size.width, size.height});
    auto image = context->makeImage();
    if (!image) {
      complete = false;
      break;
    }
    double minX = slot->bitmap_left * points;
    double minY = (slot->bitmap_top - rows) * points;
    glyphs.push_back({std::move(*image), x + minX, -y - minY, size, {width * points, rows * points}});
  }
  hb_buffer_destroy(buffer);
  ++rendered_;
  if (!complete) return std::nullopt;
  return glyphs;
}

const std::optional<std::vector<EmojiImages::Glyph>>& EmojiImages::glyphs(const std::string& emoji,
                                                                          platform::ColorSpace space, double scale) {
  Key key{emoji, scale, space};
  if (auto found = cache_.find(key); found != cache_.end()) {
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return found->second.glyphs;
  }
  auto drawn = draw(emoji, space, scale);
  while (cache_.size() >= cacheLimit && !uses_.empty()) {
    cache_.erase(uses_.back());
    uses_.pop_back();
  }
  uses_.push_front(key);
  return cache_.emplace(std::move(key), Entry{std::move(drawn), uses_.begin()}).first->second.glyphs;
}

std::vector<std::optional<EmojiImages::Prepared>> EmojiImages::prepare(std::span<const Item> items,
                                                                        platform::ColorSpace space, double scale) {
  std::vector<std::optional<Prepared>> out;
  out.reserve(items.size());
  for (const Item& item : items) {
    const auto& drawn = glyphs(item.emoji, space, scale);
    if (!drawn) {
      out.emplace_back();
      continue;
    }
    Prepared prepared;
    for (const Glyph& glyph : *drawn) {
      prepared.images.push_back({glyph.image,
                                 {snap(item.origin.x + glyph.left, scale), snap(item.origin.y + glyph.bottom, scale)},
                                 glyph.size});
    }
    out.push_back(std::move(prepared));
  }
  return out;
}

std::optional<platform::Rect> EmojiImages::inkBounds(const std::string& emoji) {
  const auto& drawn = glyphs(emoji, platform::ColorSpace::sRGB, 1);
  if (!drawn || drawn->empty()) return std::nullopt;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Glyph& glyph : *drawn) {
    minX = std::min(minX, glyph.left);
    maxX = std::max(maxX, glyph.left + glyph.ink.width);
    minY = std::min(minY, -glyph.bottom);
    maxY = std::max(maxY, -glyph.bottom + glyph.ink.height);
  }
  return platform::Rect{minX, minY, maxX - minX, maxY - minY};
}

}  // namespace kivo
