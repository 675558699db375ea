#pragma once

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace kivo {

// Ready bitmaps of emoji for the emoji grid, copied from the colour emoji font's own bitmap
// strikes instead of typesetting every cell as text. Linux's Noto Color Emoji keeps its bitmaps
// in the CBDT/CBLC tables (other colour fonts in "sbix"); FreeType reads either kind, and
// HarfBuzz shapes a sequence (a flag, a keycap, a skin tone, a family joined by ZWJ) into the
// font's one glyph for it. An emoji the font cannot give as bitmaps gets none, and the grid
// draws that one as text.
//
// Main thread only: the FreeType face and the cache are not shared with other threads.
class EmojiImages final {
 public:
  static constexpr double pointSize = 24;
  // The most emoji kept ready, per scale and colour space; a little more than every cell that a
  // few searches show, so that typing redraws from the cache.
  static constexpr std::size_t cacheLimit = 512;

  // The colour emoji font of our private font set.
  static std::filesystem::path fontPath();

  struct Item {
    std::string emoji;
    // The baseline origin of the emoji in the line's top-down coordinates, in points.
    platform::Point origin;
  };
  struct Prepared {
    struct Piece {
      // Drawn at the grid's scale, so that the grid copies its pixels one to one.
      platform::Image image;
      // The piece's lower-left corner, on a whole device pixel, in the top-down coordinates
      // the item's origin is given in.
      platform::Point corner;
      platform::Size size;
    };
    // One per glyph of the emoji, in glyph order.
    std::vector<Piece> images;
  };

  // None for a file that cannot be read, is no font, or holds no colour bitmaps.
  static std::unique_ptr<EmojiImages> make(const std::filesystem::path& font = fontPath());
  ~EmojiImages();
  EmojiImages(const EmojiImages&) = delete;
  EmojiImages& operator=(const EmojiImages&) = delete;

  // One answer per item, in order; none tells the caller to draw that emoji as text (a glyph the
  // font lacks, one without a bitmap in any strike large enough, a bitmap that cannot be made).
  std::vector<std::optional<Prepared>> prepare(std::span<const Item> items, platform::ColorSpace space,
                                               double scale);
  // The ink box of the emoji's bitmaps at the font's size, in points, relative to its baseline
  // origin with y growing upwards (as a font's glyph bounds are); none as `prepare` gives none.
  std::optional<platform::Rect> inkBounds(const std::string& emoji);

  // The font's strike sizes, in pixels per em, ascending.
  const std::vector<int>& strikes() const { return strikeSizes_; }
  // How many emoji were looked up in the font since it was opened: what the cache spared.
  int rendered() const { return rendered_; }

 private:
  // A glyph's bitmap at the item's scale, placed relative to the item's origin (unrounded).
  struct Glyph {
    platform::Image image;
    double left = 0;    // x from the origin to the bitmap's left edge
    double bottom = 0;  // y (downwards) from the origin to the bitmap's bottom edge
    platform::Size size;  // of the image: whole device pixels
    platform::Size ink;   // of the bitmap at the font's size, unrounded
  };
  using Key = std::tuple<std::string, double, platform::ColorSpace>;
  struct Entry {
    std::optional<std::vector<Glyph>> glyphs;
    std::list<Key>::iterator use;
  };
  struct Fonts;
  explicit EmojiImages(std::unique_ptr<Fonts> fonts);
  const std::optional<std::vector<Glyph>>& glyphs(const std::string& emoji, platform::ColorSpace space, double scale);
  std::optional<std::vector<Glyph>> draw(const std::string& emoji, platform::ColorSpace space, double scale);

  std::unique_ptr<Fonts> fonts_;
  std::vector<int> strikeSizes_;
  std::map<Key, Entry> cache_;
  std::list<Key> uses_;  // most recently used first
  int rendered_ = 0;
};

}  // namespace kivo
