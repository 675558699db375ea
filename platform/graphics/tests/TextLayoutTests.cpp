#include "platform/graphics/TextLayout.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count of the heap, which its allocator keeps apart from malloc's.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/tests/Artifacts.h"

namespace platform {
namespace {

AttributedString text(std::string s, Font font = Font::system(13), double kern = 0) {
  return AttributedString(std::move(s), {font, Color::black(), kern});
}

TEST(Font, TheOneFamilyIsChosenDeterministically) {
  // Inter: 2816 units per em, ascender 2728, descender 680, capitals 2048 high.
  FontMetrics m = Font::system(13).metrics();
  EXPECT_NEAR(m.ascent, 13 * 2728.0 / 2816, 1e-9);
  EXPECT_NEAR(m.descent, 13 * 680.0 / 2816, 1e-9);
  EXPECT_NEAR(m.capHeight, 13 * 2048.0 / 2816, 1e-9);
  EXPECT_EQ(m.leading, 0);
  EXPECT_NEAR(Font::system(26).metrics().ascent, 2 * m.ascent, 1e-9);
  // A line is as tall as the font's ascent and descent, and the first baseline sits at its ascent.
  TextLayout line(text("Kivo"));
  EXPECT_NEAR(line.size().height, m.ascent + m.descent, 0.05);
  EXPECT_NEAR(line.firstBaseline(), m.ascent, 0.05);
}

TEST(TextLayout, WidthGrowsWithWeightKernAndSize) {
  double regular = TextLayout::measure(text("Settings")).width;
  EXPECT_GT(regular, 30);
  EXPECT_GT(TextLayout::measure(text("Settings", Font::system(13, FontWeight::bold))).width, regular);
  // Kerning spaces the characters apart: seven gaps between eight letters.
  EXPECT_NEAR(TextLayout::measure(text("Settings", Font::system(13), 1)).width, regular + 7, 0.05);
  EXPECT_NEAR(TextLayout::measure(text("Settings", Font::system(26))).width, 2 * regular, 0.1);
  // Measuring does not depend on where or at what scale text is drawn: no hinting.
  EXPECT_EQ(TextLayout::measure(text("Settings")).width, regular);
}

TEST(TextLayout, BrokenUTF8IsShownNotDropped) {
  Size broken = TextLayout::measure(text(std::string("ab\xff\xfe") + "cd"));
  EXPECT_GT(broken.width, TextLayout::measure(text("abcd")).width);
  EXPECT_EQ(TextLayout::measure(text("")).width, 0);
}

TEST(TextLayout, RunsKeepTheirOwnFonts) {
  AttributedString s = text("ab");
  s.append("cd", {Font::system(26), Color::black(), 0});
  EXPECT_EQ(s.runs().size(), 2u);
  double mixed = TextLayout::measure(s).width;
  EXPECT_NEAR(mixed, TextLayout::measure(text("ab")).width + TextLayout::measure(text("cd", Font::system(26))).width,
              0.1);
  EXPECT_NEAR(TextLayout::measure(s).height, TextLayout::measure(text("cd", Font::system(26))).height, 0.05);
}

TEST(TextLayout, TruncatesAtTheTailInTheMiddleOrAtTheHead) {
  const std::string longText = "A rather long title that cannot fit";
  for (TextTruncation t : {TextTruncation::tail, TextTruncation::middle, TextTruncation::head}) {
    TextLayout cut(text(longText), {.width = 80, .truncation = t});
    EXPECT_TRUE(cut.isTruncated());
    EXPECT_EQ(cut.lineCount(), 1);
    EXPECT_LE(cut.usedWidth(), 80);
    EXPECT_EQ(cut.size().width, 80);
  }
  TextLayout fits(text("Short"), {.width = 80, .truncation = TextTruncation::tail});
  EXPECT_FALSE(fits.isTruncated());
  TextLayout wrapped(text(longText), {.width = 80, .wraps = true});
  EXPECT_GT(wrapped.lineCount(), 1);
  EXPECT_GT(wrapped.lastBaseline(), wrapped.firstBaseline());
}

TEST(TextLayout, DrawsUprightWhicheverWayTheAxisPoints) {
  // A "T": its bar is at the top of the glyph, so the first inked row is its widest.
  for (Origin origin : {Origin::topLeft, Origin::bottomLeft}) {
    auto b = BitmapContext::make(60, 40, 1, origin);
    TextLayout layout(text("T", Font::system(30)));
    double y = origin == Origin::topLeft ? 2 : 40 - 2 - layout.size().height;
    layout.draw(b->context(), {5, y});
    testing::writeArtifact(*b, origin == Origin::topLeft ? "graphics-text-top-left" : "graphics-text-bottom-left");
    int firstRow = -1, lastRow = -1;
    auto inked = [&](int row) {
      int n = 0;
      for (int x = 0; x < 60; ++x) n += b->pixel(x, row).alpha > 128;
      return n;
    };
    for (int row = 0; row < 40; ++row)
      if (inked(row) > 0) {
        if (firstRow < 0) firstRow = row;
        lastRow = row;
      }
    ASSERT_GE(firstRow, 0);
    EXPECT_GT(inked(firstRow + 1), inked(lastRow - 1));
    // The bar's top lies at the cap height below the baseline, measured from the box's top.
    double capTop = 2 + layout.firstBaseline() - Font::system(30).metrics().capHeight;
    EXPECT_NEAR(firstRow, capTop, 1.5);
  }
}

// Text drawn under a scale between the usual ones (a card growing in as it opens) lands where
// the scale puts it, at the scaled size, whole: a line and a laid-out box, either way up.
TEST(TextLayout, TextUnderAPassingScaleLandsWhereTheScalePutsIt) {
  struct Ink {
    double left = 1e9, top = 1e9, right = -1, bottom = -1, alpha = 0;
  };
  auto inkOf = [](BitmapContext& b) {
    Ink ink;
    for (int y = 0; y < b.pixelHeight(); ++y) {
      for (int x = 0; x < b.pixelWidth(); ++x) {
        double a = b.pixel(x, y).alpha;
        ink.alpha += a;
        if (a < 64) continue;
        ink.left = std::min<double>(ink.left, x);
        ink.right = std::max<double>(ink.right, x + 1);
        ink.top = std::min<double>(ink.top, y);
        ink.bottom = std::max<double>(ink.bottom, y + 1);
      }
    }
    return ink;
  };
  const Point about{20, 15};
  for (bool boxed : {false, true}) {
    TextLayout layout = boxed ? TextLayout(text("Program 42 Writer"), {.width = 150, .truncation = TextTruncation::tail})
                              : TextLayout(text("Program 42 Writer"));
    for (Origin origin : {Origin::topLeft, Origin::bottomLeft}) {
      auto drawn = [&](double scale) {
        auto b = BitmapContext::make(200, 50, 1, origin);
        GraphicsContext& c = b->context();
        c.translate(about.x, about.y);
        c.scaleBy(scale, scale);
        c.translate(-about.x, -about.y);
        layout.draw(c, {12, 12});
        return b;
      };
      auto still = drawn(1);
      Ink at = inkOf(*still);
      ASSERT_GT(at.alpha, 0);
      for (double scale : {0.9713, 1.0371, 0.9}) {
        SCOPED_TRACE(::testing::Message() << (boxed ? "boxed" : "line") << " scale " << scale
                                        << (origin == Origin::topLeft ? " top-left" : " bottom-left"));
        auto b = drawn(scale);
        if (scale == 0.9713) testing::writeArtifact(*b, boxed ? "graphics-text-passing-scale-box" : "graphics-text-passing-scale-line");
        Ink ink = inkOf(*b);
        // Pixels from the top of the bitmap, where the scale's fixed point lies either way up.
        // Glyph edges at a smaller size move by up to a pixel and a half from a plain scaling.
        double fixedY = origin == Origin::topLeft ? about.y : 50 - about.y;
        EXPECT_NEAR(ink.left, about.x + (at.left - about.x) * scale, 1.5);
        EXPECT_NEAR(ink.right, about.x + (at.right - about.x) * scale, 1.5);
        EXPECT_NEAR(ink.top, fixedY + (at.top - fixedY) * scale, 1.5);
        EXPECT_NEAR(ink.bottom, fixedY + (at.bottom - fixedY) * scale, 1.5);
        EXPECT_NEAR(ink.alpha / (at.alpha * scale * scale), 1.0, 0.04);
      }
    }
  }
}

// The bytes the process holds allocated now: the sanitizer's count where it keeps the heap.
std::size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// A card grows in and shrinks away at other scales each time it shows: text drawn at every one
// of them must not leave fonts and glyphs behind for each, or memory grows with every showing.
TEST(TextLayout, ScalesThatPassByLeaveNoFontsBehind) {
  TextLayout line(text("Program 42 Writer"));
  TextLayout boxed(text("Program 42 Writer"), {.width = 150, .truncation = TextTruncation::tail});
  auto b = BitmapContext::make(200, 50, 1, Origin::topLeft);
  auto drawAt = [&](double scale) {
    GraphicsContext& c = b->context();
    c.save();
    c.scaleBy(scale, scale);
    line.draw(c, {4, 4});
    boxed.draw(c, {4, 24});
    c.restore();
  };
  // Every scale between 0.9 and 1.1 that text is drawn at for itself, once.
  for (int i = 0; i <= 200; ++i) drawAt(0.9 + i * 0.001);
  std::size_t before = allocatedBytes();
  for (int i = 0; i < 300; ++i) drawAt(0.9 + 0.2 * (((i * 7919) % 300) + 0.37) / 300);
  std::size_t after = allocatedBytes();
  EXPECT_LT(after > before ? after - before : 0, 256u * 1024) << "bytes held after 300 passing scales";
}

TEST(TextLayout, ColoursAreWrittenInTheContextsSpace) {
  auto b = BitmapContext::make(40, 40, 1, Origin::topLeft, ColorSpace::displayP3);
  // A full block fills its cell with ink.
  TextLayout block(AttributedString("\u2588", {Font::system(30), Color::sRGB(1, 0, 0), 0}));
  block.draw(b->context(), {2, 2});
  Rgba8 p = b->pixel(10, 20);
  EXPECT_EQ(p.alpha, 255);
  EXPECT_NEAR(p.red, 234, 1);
  EXPECT_NEAR(p.green, 51, 1);
}

TEST(TextLayout, AlignsWithinItsWidth) {
  auto b = BitmapContext::make(100, 20);
  TextLayout layout(text("I"), {.width = 100, .alignment = TextAlignment::right});
  layout.draw(b->context(), {0, 0});
  int leftmost = 100;
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 20; ++y)
      if (b->pixel(x, y).alpha > 0) leftmost = std::min(leftmost, x);
  EXPECT_GT(leftmost, 90);
}

// A line laid out without a box is shaped item by item, without the layout's line building: it
// measures and draws exactly as the whole layout does (here one given a box, without wrapping or
// cutting), for plain and highlighted text, ligatures, tabular figures, accents and combining
// marks, another face for emoji, sizes and weights, colours, a faded context and both scales; and
// text that needs the layout (right to left, a tab, a line break, characters no font has) is
// laid out by it. Shapings are kept for the text in its fonts, so the same text comes again in
// other fonts, other runs and other colours, and must not take an earlier one's glyphs or colours.
TEST(TextLayout, ALineWithoutABoxMeasuresAndDrawsAsTheWholeLayout) {
  auto runs = [](std::initializer_list<std::pair<std::string, TextAttributes>> parts) {
    AttributedString s;
    for (const auto& [t, a] : parts) s.append(t, a);
    return s;
  };
  TextAttributes plain{Font::system(13), Color::black()};
  TextAttributes strong{Font::system(13, FontWeight::semibold), Color::sRGB(0, 0.48, 1)};
  TextAttributes red{Font::system(13), Color::sRGB(0.8, 0.1, 0.1, 0.7)};
  const AttributedString cases[] = {
      text("Kivo Settings"),
      runs({{"P", strong}, {"r", plain}, {"o", strong}, {"gram 12 Writer", plain}}),
      runs({{"ab", plain}, {"cd", red}, {"ef ", plain}}),
      text("office affluent ffi"),
      text("12:30 \u2192 4\u00d75", Font::monospacedDigitSystem(13)),
      text("r\u00e9sum\u00e9 \u00c6r\u00f8 e\u0301 \u00df"),
      text("Kivo \U0001F680 launch"),
      text("Bold title", Font::system(24, FontWeight::bold)),
      text("small print ", Font::system(11)),
      text("Ctrl+2", Font::system(12, FontWeight::medium)),
      text("\u23ce", Font::system(13, FontWeight::medium)),
      text("\u05e9\u05dc\u05d5\u05dd Kivo"),
      text("\u6f22\u5b57 \ue000 Kivo"),
      text("tab\there"),
      text("two\nlines"),
      runs({{"Pro", strong}, {"gram 12 Writer", plain}}),
      text("Program 12 Writer"),
      runs({{"a", red}, {"bcdef ", plain}}),
      text("Kivo Settings", Font::system(24, FontWeight::bold)),
      runs({{"Kivo ", plain}, {"Settings", red}}),
  };
  for (const AttributedString& line : cases) {
    TextLayout shaped(line);
    TextLayout whole(line, {.width = 2000});
    EXPECT_EQ(shaped.usedWidth(), whole.usedWidth()) << line.string();
    EXPECT_EQ(shaped.size().height, whole.size().height) << line.string();
    EXPECT_EQ(shaped.firstBaseline(), whole.firstBaseline()) << line.string();
    EXPECT_EQ(shaped.lastBaseline(), whole.lastBaseline()) << line.string();
    EXPECT_EQ(shaped.lineCount(), whole.lineCount()) << line.string();
    EXPECT_EQ(shaped.caretRect(line.string().size()), whole.caretRect(line.string().size())) << line.string();
    EXPECT_EQ(shaped.caretRect(0), whole.caretRect(0)) << line.string();
    // Every step a caret can take, by character and by word, from every byte of the text.
    for (std::size_t i = 0; i <= line.string().size(); ++i) {
      EXPECT_TRUE(shaped.cursorPositionAtOrBefore(i) == whole.cursorPositionAtOrBefore(i) &&
                  shaped.nextCursorPosition(i) == whole.nextCursorPosition(i) &&
                  shaped.previousCursorPosition(i) == whole.previousCursorPosition(i) &&
                  shaped.nextWordEnd(i) == whole.nextWordEnd(i) && shaped.previousWordStart(i) == whole.previousWordStart(i))
          << line.string() << " at " << i;
    }
    auto shapedLines = shaped.lines(), wholeLines = whole.lines();
    ASSERT_EQ(shapedLines.size(), wholeLines.size()) << line.string();
    for (std::size_t i = 0; i < shapedLines.size(); ++i) {
      const TextLayout::Line &a = shapedLines[i], &b = wholeLines[i];
      EXPECT_TRUE(a.start == b.start && a.length == b.length && a.top == b.top && a.height == b.height &&
                  a.baseline == b.baseline && a.left == b.left && a.width == b.width)
          << line.string() << " line " << i;
    }
    for (double scale : {1.0, 2.0}) {
      for (double alpha : {1.0, 0.5}) {
        auto a = BitmapContext::make(static_cast<int>(220 * scale), static_cast<int>(64 * scale), scale);
        auto b = BitmapContext::make(static_cast<int>(220 * scale), static_cast<int>(64 * scale), scale);
        a->context().setAlpha(alpha);
        b->context().setAlpha(alpha);
        shaped.draw(a->context(), {4.25, 3});
        whole.draw(b->context(), {4.25, 3});
        int differing = 0;
        for (int y = 0; y < a->pixelHeight(); ++y) {
          for (int x = 0; x < a->pixelWidth(); ++x) differing += a->pixel(x, y) != b->pixel(x, y);
        }
        EXPECT_EQ(differing, 0) << line.string() << " at " << scale << ", alpha " << alpha;
      }
    }
  }
}

// A layout made without a width, drawn at its offset for a box that holds it, shows the very
// pixels a layout of that width with centred lines shows, at any scale, for widths whole and not.
TEST(TextLayout, ALineCentredByItsOffsetDrawsAsACentredLayout) {
  AttributedString mixed;
  mixed.append("Pr", {Font::system(13, FontWeight::semibold), Color::sRGB(0, 0.48, 1)});
  mixed.append("ogram 12 Writer", {Font::system(13), Color::black()});
  for (const AttributedString& line : {text("Kivo Settings"), text("Il"), mixed}) {
    double own = TextLayout(line).size().width;
    for (double width : {own, std::ceil(own), std::ceil(own) + 1, own + 0.3, own + 17, own + 28.5}) {
      for (double scale : {1.0, 2.0}) {
        auto centred = BitmapContext::make(static_cast<int>(160 * scale), static_cast<int>(20 * scale), scale);
        auto placed = BitmapContext::make(static_cast<int>(160 * scale), static_cast<int>(20 * scale), scale);
        TextLayout(line, {.width = width, .truncation = TextTruncation::tail, .alignment = TextAlignment::center})
            .draw(centred->context(), {3, 2});
        TextLayout free(line);
        free.draw(placed->context(), {3 + free.offsetToCentreIn(width), 2});
        int differing = 0;
        for (int y = 0; y < centred->pixelHeight(); ++y) {
          for (int x = 0; x < centred->pixelWidth(); ++x) differing += centred->pixel(x, y) != placed->pixel(x, y);
        }
        EXPECT_EQ(differing, 0) << line.string() << " in " << width << " at " << scale;
      }
    }
  }
}

// Editing geometry: caret places, hit-testing, ranges and character steps.

TEST(TextLayoutGeometry, CaretPlacesAndHitTestingAgreeOnOneLine) {
  TextLayout layout(text("Kivo æøå"));
  const std::size_t length = std::string("Kivo æøå").size();
  double previous = -1;
  for (std::size_t i = 0; i <= length; i = layout.nextCursorPosition(i)) {
    Rect caret = layout.caretRect(i);
    EXPECT_GT(caret.minX(), previous) << i;
    EXPECT_EQ(caret.width(), 0);
    EXPECT_NEAR(caret.height(), layout.size().height, 0.01);
    // A point just right of a place, and one just left of it, both find it.
    EXPECT_EQ(layout.indexForPoint({caret.minX() + 0.5, 5}), i) << i;
    EXPECT_EQ(layout.indexForPoint({caret.minX() - 0.5, 5}), i) << i;
    previous = caret.minX();
    if (i == length) break;
  }
  EXPECT_NEAR(layout.caretRect(length).minX(), layout.usedWidth(), 0.01);
  EXPECT_EQ(layout.indexForPoint({-30, -30}), 0u);
  EXPECT_EQ(layout.indexForPoint({500, 5}), length);
  EXPECT_EQ(layout.indexForPoint({2, 500}), 0u);  // below the only line: that line
}

TEST(TextLayoutGeometry, StepsByUserPerceivedCharacters) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::size_t> places;
  };
  const std::vector<Case> cases = {
      {"Danish letters", "æøå", {0, 2, 4, 6}},
      {"a combining accent stays with its letter", "e\u0301x", {0, 3, 4}},
      {"thumbs up with a skin tone", "\U0001F44D\U0001F3FDa", {0, 8, 9}},
      {"a flag is one character", "\U0001F1E9\U0001F1F0!", {0, 8, 9}},
      {"a family joined by zero-width joiners", "a\U0001F469\u200D\U0001F467", {0, 1, 12}},
  };
  for (const auto& c : cases) {
    TextLayout layout(text(c.text));
    std::vector<std::size_t> forward{0};
    for (std::size_t i = 0; i < c.text.size();) forward.push_back(i = layout.nextCursorPosition(i));
    EXPECT_EQ(forward, c.places) << c.what;
    std::vector<std::size_t> backward{c.text.size()};
    for (std::size_t i = c.text.size(); i > 0;) backward.insert(backward.begin(), i = layout.previousCursorPosition(i));
    EXPECT_EQ(backward, c.places) << c.what;
    // A byte inside a character is read as the place before it.
    if (c.places.size() > 1 && c.places[1] > 1) {
      EXPECT_EQ(layout.caretRect(c.places[1] - 1), layout.caretRect(0)) << c.what;
    }
  }
}

TEST(TextLayoutGeometry, LinesRangesAndVerticalPlaces) {
  const std::string s = "one\ntwo three\n";
  TextLayout layout(text(s));
  auto lines = layout.lines();
  ASSERT_EQ(lines.size(), 3u);  // the break at the end opens an empty last line
  EXPECT_EQ(lines[0].start, 0u);
  EXPECT_EQ(lines[0].length, 3u);
  EXPECT_EQ(lines[1].start, 4u);
  EXPECT_EQ(lines[1].length, 9u);
  EXPECT_EQ(lines[2].start, s.size());
  EXPECT_NEAR(lines[1].top, lines[0].top + lines[0].height, 0.01);
  EXPECT_EQ(layout.lineForIndex(3), 0);
  EXPECT_EQ(layout.lineForIndex(4), 1);
  EXPECT_EQ(layout.lineForIndex(s.size()), 2);
  EXPECT_NEAR(layout.caretRect(4).minY(), lines[1].top, 0.01);
  EXPECT_EQ(layout.caretRect(4).minX(), 0);
  // Past a line's end lands before its break, not after it.
  EXPECT_EQ(layout.indexForPoint({400, lines[0].top + 2}), 3u);
  EXPECT_EQ(layout.indexForPoint({400, 1000}), s.size());
  // Moving down from the end of "one" keeps the column.
  double x = layout.caretRect(3).minX();
  std::size_t below = layout.indexForLineX(1, x);
  EXPECT_NEAR(layout.caretRect(below).minX(), x, 5);
  EXPECT_EQ(layout.indexForLineX(9, 0), s.size());  // lines past the last clamp

  // "ne\ntw": two boxes, the first running to the edge of the text because it covers a break.
  auto rects = layout.rectsForRange(1, 6);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_NEAR(rects[0].minX(), layout.caretRect(1).minX(), 0.01);
  EXPECT_GE(rects[0].maxX(), layout.caretRect(3).minX());
  EXPECT_NEAR(rects[1].minX(), 0, 0.01);
  EXPECT_NEAR(rects[1].maxX(), layout.caretRect(6).minX(), 0.01);
  EXPECT_NEAR(rects[1].minY(), lines[1].top, 0.01);
  EXPECT_TRUE(layout.rectsForRange(2, 2).empty());
}

TEST(TextLayoutGeometry, PlacesFollowAlignmentAndWrapping) {
  TextLayout centred(text("mid"), {.width = 200, .alignment = TextAlignment::center});
  double used = centred.usedWidth();
  EXPECT_NEAR(centred.caretRect(0).minX(), (200 - used) / 2, 0.5);
  auto rects = centred.rectsForRange(0, 3);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_NEAR(rects[0].minX(), centred.caretRect(0).minX(), 0.5);
  EXPECT_NEAR(rects[0].width(), used, 0.5);
  EXPECT_EQ(centred.indexForPoint({centred.caretRect(3).minX() + 1, 5}), 3u);

  TextLayout wrapped(text("alpha beta gamma delta"), {.width = 60, .wraps = true});
  ASSERT_GT(wrapped.lineCount(), 1);
  auto lines = wrapped.lines();
  EXPECT_EQ(wrapped.lineForIndex(lines[1].start + 1), 1);
  EXPECT_GT(wrapped.caretRect(lines[1].start + 1).minY(), wrapped.caretRect(0).minY());
}

TEST(TextLayoutGeometry, WordSteps) {
  const std::string s = "hello, wide world";
  TextLayout layout(text(s));
  EXPECT_EQ(layout.nextWordEnd(0), 5u);
  EXPECT_EQ(layout.nextWordEnd(5), 11u);
  EXPECT_EQ(layout.nextWordEnd(8), 11u);
  EXPECT_EQ(layout.nextWordEnd(11), s.size());
  EXPECT_EQ(layout.nextWordEnd(s.size()), s.size());
  EXPECT_EQ(layout.previousWordStart(s.size()), 12u);
  EXPECT_EQ(layout.previousWordStart(12), 7u);
  EXPECT_EQ(layout.previousWordStart(9), 7u);
  EXPECT_EQ(layout.previousWordStart(7), 0u);
  EXPECT_EQ(layout.previousWordStart(0), 0u);
  // Danish words are words.
  TextLayout danish(text("blå bær"));
  EXPECT_EQ(danish.nextWordEnd(0), std::string("blå").size());
}

}  // namespace
}  // namespace platform
