/*
 * Renders text controls through the headless display and judges them by sampled pixels, with
 * tolerances rather than stored reference images. The cases build a window inside a fresh
 * UIEnvironment, which is declared first so that it outlives the window, then take a snapshot and
 * look at points in window coordinates through at() and darkness(). Where colours depend on the
 * appearance, the whole scene is rebuilt for light and for dark. The placeholder case instead
 * drives the manual clock and reads the image the server has presented, so it also covers
 * redrawing after a key press.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/HeadlessDisplayServer.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

std::shared_ptr<TextField> field(View& parent, Rect frame, std::string text, std::string placeholder = {}) {
  auto f = std::make_shared<TextField>(std::move(text));
  f->setFrame(frame);
  f->setPlaceholderString(std::move(placeholder));
  parent.addSubview(f);
  return f;
}

// Pixels are addressed from the top row; the window's y axis grows upwards.
Rgba8 at(const Image& image, double x, double yFromBottom) {
  int px = static_cast<int>(x * image.scale());
  // Counts rows up from the last one: in an image 600 rows high at scale 2, y 217 gives 600 - 1 -
  // 434 = row 165. A y equal to the full height would give row -1, so callers stay below the top
  // edge.
  int py = image.pixelHeight() - 1 - static_cast<int>(yFromBottom * image.scale());
  return image.pixel(px, py);
}

// Runs from 0 for white to 765 for black and ignores alpha. Checks that must hold in both
// appearances compare the absolute difference of two values, since ink is lighter than its
// background in the dark one.
int darkness(Rgba8 c) { return 255 * 3 - (c.red + c.green + c.blue); }

// The fields of a settings page as a person sees them: one being edited with its caret, one
// showing its placeholder, a rounded centred one, search fields with text and without, and a
// monospaced text view holding a selection.
struct TextGallery {
  Window window{{0, 0, 420, 300}, WindowStyle::titled | WindowStyle::closable};
  std::shared_ptr<TextField> editing;
  std::shared_ptr<TextField> empty;
  std::shared_ptr<TextField> rounded;
  std::shared_ptr<SearchField> search = std::make_shared<SearchField>("emoji");
  std::shared_ptr<SearchField> searchEmpty = std::make_shared<SearchField>();
  std::shared_ptr<TextView> text = std::make_shared<TextView>(Rect{20, 20, 380, 92});

  explicit TextGallery(std::string_view appearance) {
    window.setTitle("Text");
    window.setAppearance(Appearance::named(appearance));
    View& content = *window.contentView();
    auto title = TextField::label("Trigger prefix");
    title->setFrame({20, 238, 120, 17});
    content.addSubview(title);
    editing = field(content, {150, 236, 250, 22}, "Kivo æøå \U0001F44D\U0001F3FD");
    empty = field(content, {150, 206, 250, 22}, "", "Names, separated by commas");
    rounded = field(content, {150, 176, 112, 22}, ";");
    rounded->setBezelStyle(TextField::BezelStyle::rounded);
    rounded->setAlignment(TextAlignment::center);
    rounded->setFont(Font::system(12));
    search->setFrame({20, 140, 180, 22});
    searchEmpty->setFrame({220, 140, 180, 22});
    searchEmpty->setPlaceholderString("Search apps");
    content.addSubview(search);
    content.addSubview(searchEmpty);
    text->setFont(Font::monospaced(12));
    text->setDrawsBackground(true);
    text->setTextContainerInset({4, 4});
    text->setString("Hej {name},\n\ntak for i går — vi ses på fredag.\n{cursor}");
    // "Hej {name}," takes offsets 0 to 10 and the two line breaks 11 and 12, so this selects
    // "tak".
    text->setSelectedRange({13, 3});
    content.addSubview(text);
    window.makeKeyAndOrderFront();
    // Comes before the use of currentEditor() below, whose result is dereferenced unchecked. It
    // also leaves the text view without the keyboard, which the selection colour check relies on.
    window.makeFirstResponder(editing.get());
    editing->currentEditor()->setSelectedRange({4, 0});  // after "Kivo"
  }
};

TEST(TextRendering, FieldsSearchFieldsAndAMonospacedTextView) {
  for (auto appearance : {Appearance::aqua, Appearance::darkAqua}) {
    testing::UIEnvironment env;
    TextGallery g(appearance);
    bool dark = appearance == Appearance::darkAqua;
    HeadlessDisplay::writeArtifact(g.window, dark ? "text-fields-dark" : "text-fields-light");
    auto shot = HeadlessDisplay::snapshot(g.window, 2);
    ASSERT_TRUE(shot);
    // The caret stands just after the text of the edited field, in the text's colour.
    Rect caret = g.editing->currentEditor()->caretRect();
    // Converting to a null view gives window coordinates, which is what at() expects.
    Rect c = g.editing->currentEditor()->convertRectToView(caret, nullptr);
    // A quarter point is half a pixel at scale 2, so the sample stays in the caret's first pixel
    // column, while the next one, 3 points in, lands beside the caret.
    Rgba8 ink = at(*shot, c.minX() + 0.25, c.midY());
    Rgba8 beside = at(*shot, c.minX() + 3, c.midY());
    if (dark) {
      EXPECT_GT(ink.red, 200) << "the caret is light on dark";
    } else {
      EXPECT_LT(ink.red, 60) << "the caret is dark on light";
    }
    EXPECT_GT(std::abs(darkness(ink) - darkness(beside)), 300);
    // The placeholder is drawn, paler than text.
    bool inked = false;
    // Walks the middle row of the empty field, which spans y 206 to 228, in steps of one pixel.
    // The reference at x 395 is near the field's right end, beyond the placeholder, and the
    // threshold is low because placeholder ink is pale.
    for (double x = 155; x < 260 && !inked; x += 0.5) {
      Rgba8 p = at(*shot, x, 217);
      inked = std::abs(darkness(p) - darkness(at(*shot, 395, 217))) > 80;
    }
    EXPECT_TRUE(inked) << "placeholder";
    // The text view shows its selection in the selection colour, though it lacks the keyboard.
    Rect sel = g.text->rectsForCharacterRange({13, 3}).front();
    Rect s = g.text->convertRectToView(sel, nullptr);
    Color expected = DynamicColor::unemphasizedSelectedTextBackground().resolved(*Appearance::named(appearance));
    // Taken near the top left corner of the selection, where letter strokes are less likely to
    // cover the background.
    Rgba8 behind = at(*shot, s.minX() + 1, s.maxY() - 1);
    EXPECT_NEAR(behind.red, expected.red * 255, 2);
  }
}

TEST(TextRendering, ASelectionAndAComposition) {
  for (auto appearance : {Appearance::aqua, Appearance::darkAqua}) {
    testing::UIEnvironment env;
    Window window({0, 0, 300, 90}, WindowStyle::titled);
    window.setAppearance(Appearance::named(appearance));
    auto selected = field(*window.contentView(), {20, 40, 260, 22}, "Kivo launcher");
    auto composing = field(*window.contentView(), {20, 10, 260, 22}, "caf");
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(composing.get());
    composing->currentEditor()->setSelectedRange({3, 0});
    // The accent is one character but two bytes in UTF-8, so an offset of 2, counted in bytes,
    // puts the insertion point after it.
    composing->currentEditor()->setMarkedText("\u00B4", {2, 0});
    // Rendered once composing, then with the other field's selection in the key colour.
    bool dark = appearance == Appearance::darkAqua;
    HeadlessDisplay::writeArtifact(window, dark ? "text-composition-dark" : "text-composition-light");
    auto marked = HeadlessDisplay::snapshot(window, 2);
    ASSERT_TRUE(marked);
    Rect under = composing->currentEditor()->rectsForCharacterRange(*composing->currentEditor()->markedRange()).front();
    Rect u = composing->currentEditor()->convertRectToView(under, nullptr);
    int darkest = 0;
    for (double y = u.minY(); y < u.maxY(); y += 0.5) {
      // Each row is compared with the blank field 30 points further right in the same row. The
      // maximum is kept because the accent and the underline cross only a few rows of this column.
      darkest = std::max(darkest, std::abs(darkness(at(*marked, u.midX(), y)) - darkness(at(*marked, u.maxX() + 30, y))));
    }
    EXPECT_GT(darkest, 200) << "the composition and its underline show";

    window.makeFirstResponder(selected.get());
    // "launcher" starts after "Kivo " at offset 5 and is 8 letters long.
    selected->currentEditor()->setSelectedRange({5, 8});
    HeadlessDisplay::writeArtifact(window, dark ? "text-selection-dark" : "text-selection-light");
    auto shot = HeadlessDisplay::snapshot(window, 2);
    ASSERT_TRUE(shot);
    Rect r = selected->currentEditor()->rectsForCharacterRange({5, 8}).front();
    Rect w = selected->currentEditor()->convertRectToView(r, nullptr);
    Color key = DynamicColor::selectedTextBackground().resolved(*Appearance::named(appearance));
    Rgba8 p = at(*shot, w.minX() + 0.5, w.maxY() - 0.5);
    EXPECT_NEAR(p.blue, key.blue * 255, 2);
    // The text keeps the appearance's ink after the editor moved from one field to the other.
    Rect kivo = selected->currentEditor()->convertRectToView(selected->currentEditor()->rectsForCharacterRange({0, 4}).front(), nullptr);
    int strongest = 0;
    for (double x = kivo.minX(); x < kivo.maxX(); x += 0.5) {
      for (double y = kivo.minY(); y < kivo.maxY(); y += 0.5) {
        Rgba8 q = at(*shot, x, y);
        // Scores ink from 0 to 765 in either appearance: brightness on dark, darkness on light.
        // Blended glyph edges score lower, so the maximum over the whole word is what has to pass
        // 600.
        strongest = std::max(strongest, dark ? q.red + q.green + q.blue : darkness(q));
      }
    }
    EXPECT_GT(strongest, 600) << (dark ? "light text on dark" : "dark text on light");
    EXPECT_EQ(composing->stringValue(), "caf\u00B4");  // the composition was kept when editing moved on
  }
}


TEST(TextRendering, ThePlaceholderGoesWhileThereIsTextAndComesBack) {
  testing::UIEnvironment env;
  // Set after the environment is built, because its constructor resets the display options. At
  // scale 1 a pixel is a point, so the loops below can index the image directly.
  displayOptions().mainScreenScale = 1;
  auto& server = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
  Window window({0, 0, 300, 60}, WindowStyle::borderless);
  window.setCanBecomeKey(true);
  window.setBackingScaleFactor(1);
  auto name = field(*window.contentView(), {20, 20, 260, 22}, "", "Placeholder text");
  window.makeKeyAndOrderFront();
  window.makeFirstResponder(name.get());
  auto refresh = [&] {
    env.clock.advance(std::chrono::milliseconds(17));
    // Drains until nothing is left, so that work queued by other work, such as a redraw, also runs
    // before the image is read.
    while (env.loop.drain() > 0) {
    }
  };
  // Ink far to the right of one typed letter: only the placeholder reaches there.
  auto placeholderShows = [&] {
    // Reads the presented image, not a new snapshot, which would hide a missing redraw. It needs a
    // refresh() first, so that something has been presented.
    const Image& shown = *server.record(window)->presented;
    int inked = 0;
    for (int x = 80; x < 140; ++x) {
      // Rows 20 to 37 from the top are y 22 to 40 from the bottom, inside the field's 20 to 42 and
      // clear of its border.
      for (int y = 60 - 40; y < 60 - 22; ++y) inked += darkness(shown.pixel(x, y)) > 60;
    }
    return inked > 10;
  };
  refresh();
  EXPECT_TRUE(placeholderShows());
  window.sendEvent(Event::keyDown(0, "x"));
  refresh();
  EXPECT_FALSE(placeholderShows());
  window.sendEvent(Event::keyDown(KeyCode::deleteKey, "\x7f"));
  refresh();
  EXPECT_TRUE(placeholderShows());
}

// A wrapping label breaks its text by words into its preferred width, is as tall as the lines
// it may show, and draws none past its last line.
TEST(TextRendering, AWrappingLabelKeepsToItsWidthAndItsLines) {
  testing::UIEnvironment env;
  Window window{{0, 0, 300, 120}, WindowStyle::titled};
  auto label = TextField::label("One character that is not a letter or a number starts a search of emoji only, "
                                "and the prefix switches off typed paths while it is on.");
  label->setFont(Font::system(11));
  double line = std::ceil(Font::system(11).metrics().lineHeight());
  EXPECT_NEAR(label->intrinsicContentSize().height, line, 1) << "one line until it wraps";
  label->setWraps(true);
  label->setPreferredMaxLayoutWidth(160);
  EXPECT_GT(label->wrappedLineCount(), 2);
  Size all = label->intrinsicContentSize();
  EXPECT_LE(all.width, 160);
  // With the upper bound above, this shows that lines are filled close to the 160 points rather
  // than broken early.
  EXPECT_GT(all.width, 120);
  EXPECT_NEAR(all.height, label->wrappedLineCount() * Font::system(11).metrics().lineHeight(), 2);
  // The text needs more than two lines, as checked above, so there is a third line to cut.
  label->setMaximumNumberOfLines(2);
  Size two = label->intrinsicContentSize();
  EXPECT_EQ(two.width, all.width);
  EXPECT_NEAR(two.height, 2 * Font::system(11).metrics().lineHeight(), 1);
  // A short text takes its own width, not the preferred one.
  auto shortLabel = TextField::label("Prefix");
  shortLabel->setWraps(true);
  shortLabel->setPreferredMaxLayoutWidth(160);
  EXPECT_LT(shortLabel->intrinsicContentSize().width, 60);
  EXPECT_EQ(shortLabel->wrappedLineCount(), 1);

  // Puts the label's top edge 10 points below y 120 and makes it just two lines tall. The probes
  // below count down from that edge, and the one at 2.5 lines falls under the frame, so a third
  // line drawn outside it would be caught.
  label->setFrame({10, 120 - 10 - two.height, two.width, two.height});
  window.contentView()->addSubview(label);
  window.makeKeyAndOrderFront();
  HeadlessDisplay::writeArtifact(window, "text-wrapping-label");
  auto shot = HeadlessDisplay::snapshot(window, 2);
  ASSERT_TRUE(shot);
  auto inked = [&](double yFromBottom) {
    for (double x = 10; x < 10 + two.width; x += 0.5) {
      // Looks for dark ink only, which suits the light appearance the environment starts with.
      if (darkness(at(*shot, x, yFromBottom)) > 150) return true;
    }
    return false;
  };
  EXPECT_TRUE(inked(120 - 10 - line / 2)) << "first line";
  EXPECT_TRUE(inked(120 - 10 - line * 1.5)) << "second line";
  EXPECT_FALSE(inked(120 - 10 - line * 2.5)) << "the third is cut";
}

}  // namespace
}  // namespace platform
