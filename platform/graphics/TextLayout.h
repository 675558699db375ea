#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class GraphicsContext;

enum class TextTruncation { none, tail, middle, head };
enum class TextAlignment { left, center, right };

struct TextLayoutOptions {
  // The box width. Without one the text is never wrapped nor truncated.
  std::optional<double> width;
  // Wrap at word boundaries into the width (ignored while truncating).
  bool wraps = false;
  // With a width, cut the one line with an ellipsis at its end, in its middle or at its start.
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

  // How far along a line shaped on its own (made without a box) each of the byte offsets lies,
  // in points, each offset where a cluster of glyphs (a character, a ligature) starts or at the
  // end; none for text laid out whole, or an offset inside a cluster.
  std::optional<std::vector<double>> advancesAt(const std::vector<std::size_t>& offsets) const;
  // Where the first line starts from the left of a box `width` wide that it is centred in, to
  // the unit, as a layout of that width with centred lines places it: a layout made without a
  // width can then be drawn in such a box without being shaped again.
  double offsetToCentreIn(double width) const;
  // Draws with the box's corner of smallest coordinates at `origin` (its top-left in a
  // top-left user space, its bottom-left where y grows upwards), glyphs upright either way.
  void draw(GraphicsContext& context, Point origin) const;

  // The size of a single unwrapped line (or of the text's own lines) of `text`.
  static Size measure(const AttributedString& text);

  // Geometry for editing and placing things at characters. Indices are byte offsets into the
  // text (valid UTF-8); places are in the box's space: its top-left corner at (0, 0), y growing
  // downwards, x as the text is drawn (alignment included).
  struct Line {
    std::size_t start = 0;   // first byte of the line
    std::size_t length = 0;  // bytes, without the line break that ends it
    double top = 0;
    double height = 0;
    double baseline = 0;  // from the top of the box
    double left = 0;      // where the line's ink starts
    double width = 0;
  };
  std::vector<Line> lines() const;
  // The line that holds the place before `index`; the place after a line break belongs to the
  // next line.
  int lineForIndex(std::size_t index) const;
  // The insertion point before the character at `index` (after the last one at the end): a
  // rectangle of no width, as tall as its line.
  Rect caretRect(std::size_t index) const;
  // The place between user-perceived characters nearest to a point; a point above or below
  // the text finds the first or the last line, one beside a line its near end.
  std::size_t indexForPoint(Point point) const;
  // The place on a line nearest to a horizontal position, for moving up and down a line.
  std::size_t indexForLineX(int line, double x) const;
  // The boxes a byte range covers, one per line it touches, each as tall as its line. A range
  // that runs over a line break covers the rest of that line's box.
  std::vector<Rect> rectsForRange(std::size_t start, std::size_t end) const;

  // Neighbouring places between user-perceived characters (grapheme clusters: an emoji with its
  // modifiers, a letter with its combining marks), clamped to the text.
  std::size_t nextCursorPosition(std::size_t index) const;
  std::size_t previousCursorPosition(std::size_t index) const;
  // The place at `index`, or the one before it when `index` falls inside a character.
  std::size_t cursorPositionAtOrBefore(std::size_t index) const;
  // The end of the word at or after `index`, and the start of the word before it; the text's
  // end and start when there is none.
  std::size_t nextWordEnd(std::size_t index) const;
  std::size_t previousWordStart(std::size_t index) const;

 private:
  double alignmentOffset() const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
