#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class GraphicsContext;

enum class TextTruncation { none, tail, middle };
enum class TextAlignment { left, center, right };

struct TextLayoutOptions {
  // The box width. Without one the text is never wrapped nor truncated.
  std::optional<double> width;
  // Wrap at word boundaries into the width (ignored while truncating).
  bool wraps = false;
  // With a width, cut the one line with an ellipsis at its end or in its middle.
  TextTruncation truncation = TextTruncation::none;
  TextAlignment alignment = TextAlignment::left;
};

// Laid-out text: its size, its baselines, and drawing. Lines are as tall as their fonts'
// ascent plus descent plus leading.
class TextLayout final {
 public:
  explicit TextLayout(const AttributedString& text, TextLayoutOptions options = {});
  ~TextLayout();
  TextLayout(TextLayout&&) noexcept;
  TextLayout& operator=(TextLayout&&) noexcept;

  // The width is the box width when one was given, else the widest line's.
  Size size() const;
  // The width the ink of the text takes up, without the box.
  double usedWidth() const;
  int lineCount() const;
  bool isTruncated() const;
  // From the top of the box to the first and to the last line's baseline.
  double firstBaseline() const;
  double lastBaseline() const;

  // Draws with the box's corner of smallest coordinates at `origin` (its top-left in a
  // top-left user space, its bottom-left where y grows upwards), glyphs upright either way.
  void draw(GraphicsContext& context, Point origin) const;

  // The size of a single unwrapped line (or of the text's own lines) of `text`.
  static Size measure(const AttributedString& text);

 private:
  double alignmentOffset() const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
