/*
 * Edits and shows a run of UTF-8 text, either as a wrapping multi-line view or as the one-line
 * editor inside a field. A key press goes to the input method first, then through a table of
 * bindings that turns it into a command name; the delegate may take that command before the view
 * performs it. Edits by commands and typing meet in one replace step, which records undo, drops
 * the cached layout, moves the selection and then tells the delegate and observers. A composition
 * in progress sits in the text itself but stays out of undo until it is finished. The selection is
 * a fixed end and a moving end held as byte offsets, so whatever changes the text must also set
 * both ends again.
 */
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include <glib.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/TextClipboard.h"
#include "platform/ui/Window.h"

namespace platform {

// One undo step: at `location`, `inserted` now stands where `removed` stood. Swapping the two
// strings and the two selections gives the step that goes the other way, which is how applyEdit
// makes redo from undo.
struct TextView::Edit {
  EditKind kind = EditKind::other;
  std::size_t location = 0;
  std::string removed;
  std::string inserted;
  // The selection to show when the edit is taken back, and when it is made again (none: the
  // caret after the inserted text).
  TextRange selectionBefore;
  std::optional<TextRange> selectionAfter;
};

namespace {

const Logger& editingLog() {
  static const Logger log("platform", "text");
  return log;
}

constexpr std::uint64_t kShift = ModifierFlag::shift;
constexpr std::uint64_t kOption = ModifierFlag::option;
constexpr std::uint64_t kCommand = ModifierFlag::command;

// The modifiers the key bindings tell apart. Control counts as Command: inside our windows the
// platform's Command chords answer to Control too, as Linux users press them.
std::uint64_t bindingModifiers(std::uint64_t flags) {
  // Other flag bits are dropped because both tables compare modifiers for equality, and a stray
  // bit would keep a chord from matching. Control and Command held together give the same result
  // as either alone.
  std::uint64_t m = flags & (kShift | kOption | kCommand);
  if (flags & ModifierFlag::control) m |= kCommand;
  return m;
}

// A row matches on its key and its exact set of modifiers, so a combination with no row of its own
// names no command at all.
struct Binding {
  std::uint16_t key;
  std::uint64_t modifiers;
  const char* selector;
};

// The platform's standard key bindings for editing, with Home and End moving within the line
// and Command-Home and Command-End through the document, as on Linux desktops.
constexpr Binding kBindings[] = {
    {KeyCode::leftArrow, 0, "moveLeft:"},
    {KeyCode::leftArrow, kShift, "moveLeftAndModifySelection:"},
    {KeyCode::leftArrow, kOption, "moveWordLeft:"},
    {KeyCode::leftArrow, kOption | kShift, "moveWordLeftAndModifySelection:"},
    {KeyCode::leftArrow, kCommand, "moveToBeginningOfLine:"},
    {KeyCode::leftArrow, kCommand | kShift, "moveToBeginningOfLineAndModifySelection:"},
    {KeyCode::rightArrow, 0, "moveRight:"},
    {KeyCode::rightArrow, kShift, "moveRightAndModifySelection:"},
    {KeyCode::rightArrow, kOption, "moveWordRight:"},
    {KeyCode::rightArrow, kOption | kShift, "moveWordRightAndModifySelection:"},
    {KeyCode::rightArrow, kCommand, "moveToEndOfLine:"},
    {KeyCode::rightArrow, kCommand | kShift, "moveToEndOfLineAndModifySelection:"},
    {KeyCode::upArrow, 0, "moveUp:"},
    {KeyCode::upArrow, kOption, "moveUp:"},
    {KeyCode::upArrow, kShift, "moveUpAndModifySelection:"},
    {KeyCode::upArrow, kOption | kShift, "moveUpAndModifySelection:"},
    {KeyCode::upArrow, kCommand, "moveToBeginningOfDocument:"},
    {KeyCode::upArrow, kCommand | kShift, "moveToBeginningOfDocumentAndModifySelection:"},
    {KeyCode::downArrow, 0, "moveDown:"},
    {KeyCode::downArrow, kOption, "moveDown:"},
    {KeyCode::downArrow, kShift, "moveDownAndModifySelection:"},
    {KeyCode::downArrow, kOption | kShift, "moveDownAndModifySelection:"},
    {KeyCode::downArrow, kCommand, "moveToEndOfDocument:"},
    {KeyCode::downArrow, kCommand | kShift, "moveToEndOfDocumentAndModifySelection:"},
    {KeyCode::home, 0, "moveToBeginningOfLine:"},
    {KeyCode::home, kShift, "moveToBeginningOfLineAndModifySelection:"},
    {KeyCode::home, kCommand, "moveToBeginningOfDocument:"},
    {KeyCode::home, kCommand | kShift, "moveToBeginningOfDocumentAndModifySelection:"},
    {KeyCode::end, 0, "moveToEndOfLine:"},
    {KeyCode::end, kShift, "moveToEndOfLineAndModifySelection:"},
    {KeyCode::end, kCommand, "moveToEndOfDocument:"},
    {KeyCode::end, kCommand | kShift, "moveToEndOfDocumentAndModifySelection:"},
    {KeyCode::deleteKey, 0, "deleteBackward:"},
    {KeyCode::deleteKey, kShift, "deleteBackward:"},
    {KeyCode::deleteKey, kOption, "deleteWordBackward:"},
    {KeyCode::deleteKey, kCommand, "deleteToBeginningOfLine:"},
    {KeyCode::forwardDelete, 0, "deleteForward:"},
    {KeyCode::forwardDelete, kOption, "deleteWordForward:"},
    {KeyCode::forwardDelete, kCommand, "deleteToEndOfLine:"},
    {KeyCode::returnKey, 0, "insertNewline:"},
    {KeyCode::returnKey, kShift, "insertNewline:"},
    {KeyCode::returnKey, kOption, "insertNewlineIgnoringFieldEditor:"},
    {KeyCode::keypadEnter, 0, "insertNewline:"},
    {KeyCode::tab, 0, "insertTab:"},
    {KeyCode::tab, kShift, "insertBacktab:"},
    {KeyCode::tab, kOption, "insertTabIgnoringFieldEditor:"},
};

// The editing chords of the platform's Edit menu; they reach the view that has the keyboard
// before the rest of the window sees them.
struct Equivalent {
  // Held in lower case: performKeyEquivalent lowers the typed letter before comparing, so the 'Z'
  // that Shift produces still finds the redo row.
  char key;
  std::uint16_t keyCode;  // for layouts whose letters are not Latin
  std::uint64_t modifiers;
  const char* selector;
};
constexpr Equivalent kEquivalents[] = {
    {'a', KeyCode::a, kCommand, "selectAll:"}, {'c', KeyCode::c, kCommand, "copy:"},
    {'x', KeyCode::x, kCommand, "cut:"},       {'v', KeyCode::v, kCommand, "paste:"},
    {'z', KeyCode::z, kCommand, "undo:"},      {'z', KeyCode::z, kCommand | kShift, "redo:"},
};

// Text a key press types: no control characters, and none of the function-key characters
// that arrows and the like carry.
bool isTypedText(std::string_view text) {
  // An event without characters types nothing, and interpretKeyEvent then passes it along the
  // responder chain.
  if (text.empty()) return false;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    // GLib answers -1 for an invalid sequence and -2 for one cut short. Both are turned away
    // before g_utf8_next_char, which steps by the lead byte and relies on well-formed text.
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
    // One such character rejects the whole string, not just itself.
    if (c < 0x20 || c == 0x7F || (c >= 0xF700 && c <= 0xF8FF)) return false;
    p = g_utf8_next_char(p);
  }
  return true;
}

// Besides LF and CR this takes the Unicode line separator, paragraph separator and next-line
// characters. Only a field's editor turns them into spaces; a multi-line view keeps them.
bool isLineBreak(gunichar c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x85; }

// One list serves every text view, so an observer hears of selections in all of them and tells
// them apart by the view it is handed. Tokens count up from 1, and the token of a removed observer
// is not handed out again.
struct SelectionObservers {
  std::vector<std::pair<TextView::ObserverToken, std::function<void(TextView&)>>> list;
  TextView::ObserverToken next = 1;
};
SelectionObservers& selectionObservers() {
  static SelectionObservers observers;
  return observers;
}

}  // namespace

TextView::TextView(Rect frame) : View(frame) {}

// The blink timer's callback holds a bare pointer to the view, so it must be cancelled before the
// view goes away.
TextView::~TextView() { blink_.cancel(); }

// MARK: Properties

void TextView::setString(std::string text) {
  text = cleaned(text);
  // Kept for the comparison at the end: the selection is reported only if its range differs.
  // Replacing "abc" by "xyz" with the caret at 3 leaves {3, 0} and reports nothing.
  TextRange before = selectedRange();
  if (marked_) {
    // The input method hears of this only while this view has the keyboard, but the marked range
    // is dropped either way because it points into the text being replaced.
    if (auto* context = Application::shared().textInputContext(); context && hasKeyboard()) {
      context->discardMarkedText(*this);
    }
    marked_.reset();
  }
  text_ = std::move(text);
  anchor_ = head_ = text_.size();
  goalX_.reset();
  // Recorded steps hold offsets into the old text and would cut the new one in the wrong places,
  // so the history goes, along with the step that typing could still have joined.
  undo_.removeAllActions();
  coalescing_.reset();
  // Must come before the caret is scrolled into view, since that measures the caret in the new
  // layout.
  invalidateLayout();
  // Text set in code does not move a scroll view's document; a field's line still follows.
  settingString_ = true;
  scrollCaretIntoView();
  settingString_ = false;
  if (verticallyResizable_) sizeToFit();
  restartBlink();
  if (selectedRange() != before) selectionDidChange();
}

void TextView::setFont(Font font) {
  // An equal font returns early, which keeps the cached layout and avoids shaping the text again.
  if (font == font_) return;
  font_ = std::move(font);
  invalidateLayout();
  if (verticallyResizable_) sizeToFit();
}

void TextView::setTextColor(DynamicColor color) {
  textColor_ = std::move(color);
  invalidateLayout();
}

void TextView::setAlignment(TextAlignment alignment) {
  // A multi-line view passes this to its layout, while a field's editor applies it in textOrigin.
  // No sizeToFit follows, because alignment moves lines sideways without changing the height.
  alignment_ = alignment;
  invalidateLayout();
}

void TextView::setInsertionPointColor(std::optional<DynamicColor> color) {
  insertionPointColor_ = std::move(color);
  restartBlink();
}

void TextView::setDrawsBackground(bool on) {
  drawsBackground_ = on;
  setNeedsDisplay();
}

void TextView::setBackgroundColor(DynamicColor color) {
  backgroundColor_ = std::move(color);
  setNeedsDisplay();
}

void TextView::setTextContainerInset(Size inset) {
  inset_ = inset;
  invalidateLayout();
  if (verticallyResizable_) sizeToFit();
}

void TextView::setEditable(bool on) {
  // Whether the view is editable decides whether it has a caret, so the blinking is started or
  // stopped to match.
  editable_ = on;
  restartBlink();
}

void TextView::setFieldEditor(bool on) {
  if (on == fieldEditor_) return;
  fieldEditor_ = on;
  scrollX_ = 0;
  // Going through setString also puts the caret at the end and clears the undo history. Turning
  // the mode off leaves the text and the history as they are.
  if (on) setString(text_);  // the line breaks it holds become spaces
  invalidateLayout();
}

void TextView::setVerticallyResizable(bool on) {
  verticallyResizable_ = on;
  if (on) sizeToFit();
}

void TextView::setMinSize(Size size) {
  minSize_ = size;
  if (verticallyResizable_) sizeToFit();
}

// Fits the height to the wrapped text and leaves the width alone. A layout 30.2 high with insets
// of 2 uses 34.2, which becomes 35 unless the minimum height is larger. It calls the base class's
// setFrameSize, so it does not run this class's own override.
void TextView::sizeToFit() {
  double height = std::max(minSize_.height, std::ceil(usedHeight()));
  if (height != frame().height()) View::setFrameSize({frame().width(), height});
}

void TextView::setFrameSize(Size size) {
  double oldWidth = frame().width();
  View::setFrameSize(size);
  // Only the width decides where lines wrap and how much of a field's line shows, so a change of
  // height alone keeps the layout.
  if (size.width != oldWidth) {
    invalidateLayout();
    scrollCaretIntoView();
    if (verticallyResizable_) sizeToFit();
  }
}

// MARK: Layout and geometry

void TextView::invalidateLayout() {
  layout_.reset();
  setNeedsDisplay();
}

// Builds the layout when first asked for and keeps it until it is dropped or the width differs. A
// field's editor uses -1 as its width, which stands for one unwrapped line and makes the cache
// independent of the frame. The reference returned must not be used after the text or another
// layout input changes, because invalidateLayout destroys what it refers to.
const TextLayout& TextView::layout() const {
  double width = fieldEditor_ ? -1 : std::max(0.0, bounds().width() - 2 * inset_.width);
  if (!layout_ || layoutWidth_ != width) {
    TextLayoutOptions options;
    if (!fieldEditor_) {
      options.width = width;
      options.wraps = true;
      options.alignment = alignment_;
    }
    // Geometry does not depend on the colour; drawing checks it against the appearance.
    layoutColor_ = textColor_.resolved();
    // The resolved colour is baked into the text's attributes, which is why draw compares
    // `layoutColor_` with the current one.
    layout_.emplace(AttributedString(text_, TextAttributes{font_, layoutColor_, 0}), options);
    layoutWidth_ = width;
  }
  return *layout_;
}

// Gives the place in the view where the layout's own origin falls; points and rectangles pass
// through it in both directions. In a field 100 wide with insets of 2 the room is 96, so a text 40
// wide starts at 2 + 28 = 30 when centred and at 2 + 56 = 58 when aligned right.
Point TextView::textOrigin() const {
  double x = inset_.width;
  if (fieldEditor_) {
    double room = bounds().width() - 2 * inset_.width;
    double used = layout().usedWidth();
    if (used <= room) {
      // A text that fits keeps the field's alignment; a longer one scrolls with the caret.
      if (alignment_ == TextAlignment::center) x += (room - used) / 2;
      if (alignment_ == TextAlignment::right) x += room - used;
    } else {
      x -= scrollX_;
    }
  }
  return {bounds().minX() + x, bounds().minY() + inset_.height};
}

void TextView::scrollCaretIntoView() {
  if (!fieldEditor_) {
    // A text view inside a scroll view keeps its caret (the loose end of a selection) in sight.
    if (settingString_ || !enclosingClipView(*this)) return;
    Rect r = layout().caretRect(head_);
    Point o = textOrigin();
    scrollRectToVisible(*this, {o.x + r.minX(), o.y + r.minY(), 1, r.height()});
    return;
  }
  double room = bounds().width() - 2 * inset_.width;
  double used = layout().usedWidth();
  double before = scrollX_;
  // A text that fits needs no scrolling. Returning to 0 here also keeps the clamp below in order,
  // since its upper bound is above its lower one only when the text is wider than the room.
  if (used <= room || room <= 0) {
    scrollX_ = 0;
  } else {
    double caret = layout().caretRect(head_).minX();
    // Leaves one point for the caret itself. With room for 96 and the caret at 150, the offset
    // becomes 55 and the caret lands at 95, the last point inside.
    if (caret - scrollX_ > room - 1) scrollX_ = caret - room + 1;
    if (caret < scrollX_) scrollX_ = caret;
    // Pulls the offset back after the text has become shorter, so that no more than the caret's
    // own point stays empty at the right. A text 200 wide in 96 scrolls to 105 at most.
    scrollX_ = std::clamp(scrollX_, 0.0, used - room + 1);
  }
  if (scrollX_ != before) setNeedsDisplay();
}

double TextView::usedHeight() const { return layout().size().height + 2 * inset_.height; }

// Measured from the moving end of the selection, in the view's coordinates, one point wide and
// floored to a whole point on the left.
Rect TextView::caretRect() const {
  Rect r = layout().caretRect(head_);
  Point o = textOrigin();
  // A caret left of the first character would be clipped; it sits on the character's edge.
  return {std::max(bounds().minX(), std::floor(o.x + r.minX())), o.y + r.minY(), 1, r.height()};
}

std::vector<Rect> TextView::rectsForCharacterRange(TextRange range) const {
  Point o = textOrigin();
  std::vector<Rect> out;
  for (Rect r : layout().rectsForRange(range.location, range.end())) out.push_back(r.offsetBy(o.x, o.y));
  return out;
}

std::size_t TextView::characterIndexForViewPoint(Point point) const {
  Point o = textOrigin();
  return layout().indexForPoint({point.x - o.x, point.y - o.y});
}

// Clamps an offset to the text and moves it back to a place where a caret can stand. In a text
// that starts with the two-byte "é", offset 1 becomes 0.
std::size_t TextView::snap(std::size_t index) const {
  return layout().cursorPositionAtOrBefore(std::min(index, text_.size()));
}

Rect TextView::firstRectForCharacterRange(TextRange range, TextRange* actual) const {
  // The location is clamped before the length, so the subtraction that follows cannot wrap below
  // zero.
  range.location = std::min(range.location, text_.size());
  range.length = std::min(range.length, text_.size() - range.location);
  const TextLayout& l = layout();
  Point o = textOrigin();
  Rect box;
  auto rects = rectsForCharacterRange(range);
  // An empty range has no rectangles, so the box is the caret's place with no width; a candidate
  // window can still be put beside it.
  if (rects.empty()) {
    Rect caret = l.caretRect(range.location);
    box = {o.x + caret.minX(), o.y + caret.minY(), 0, caret.height()};
    if (actual) *actual = {range.location, 0};
  } else {
    box = rects.front();
    if (actual) {
      // The part of the range that lies on the first line it touches.
      auto lines = l.lines();
      int line = l.lineForIndex(range.location);
      // A range that runs over a line break or a wrap is cut where the next line starts. With
      // lines starting at 0 and 10, the range {6, 8} reports {6, 4}.
      std::size_t lineEnd = static_cast<std::size_t>(line) + 1 < lines.size()
                                ? lines[static_cast<std::size_t>(line) + 1].start
                                : text_.size();
      *actual = {range.location, std::min(range.end(), lineEnd) - range.location};
    }
  }
  Rect inWindow = convertRectToView(box, nullptr);
  // Without a window there is no screen position to give, and the unconverted rectangle is
  // returned.
  if (Window* w = window()) return w->convertRectToScreen(inWindow);
  return inWindow;
}

std::optional<std::size_t> TextView::characterIndexForPoint(Point screenPoint) const {
  Point inWindow = window() ? window()->convertPointFromScreen(screenPoint) : screenPoint;
  Point local = convertPointFromView(inWindow, nullptr);
  if (!bounds().contains(local)) return std::nullopt;
  return characterIndexForViewPoint(local);
}

std::string TextView::substring(TextRange range) const {
  // Clamping the start matters because std::string::substr throws when asked to begin past the
  // end; a start at the end gives an empty string.
  std::size_t start = std::min(range.location, text_.size());
  return text_.substr(start, std::min(range.length, text_.size() - start));
}

// MARK: Selection

TextRange TextView::selectedRange() const {
  // The anchor stays put and the head moves, and either may be the lower one. Anchor 7 and head 3
  // make the range {3, 4}.
  std::size_t a = std::min(anchor_, head_), b = std::max(anchor_, head_);
  return {a, b - a};
}

// Takes a range from outside and widens it to whole characters. In a text that starts with the
// two-byte "é", {0, 1} first snaps to an end of 0 and then moves on to 2, so the character is
// selected.
void TextView::setSelectedRange(TextRange range) {
  std::size_t start = std::min(range.location, text_.size());
  std::size_t end = start + std::min(range.length, text_.size() - start);
  std::size_t a = snap(start), b = snap(end);
  // A range's end inside a character takes the whole character.
  if (b < end) b = layout().nextCursorPosition(b);
  // After the selection is placed anew, the next typing begins an undo step of its own.
  coalescing_.reset();
  setSelection(a, b);
}

void TextView::selectAll() {
  coalescing_.reset();
  setSelection(0, text_.size());
}

// Sets both ends as given: it clamps them to the text but does not snap them, so callers pass
// places between characters. The scrolling and the blinking restart even when nothing moved, which
// keeps the caret in sight and lit after a key with no effect; the change is reported only if an
// end differs.
void TextView::setSelection(std::size_t anchor, std::size_t head, bool keepGoal) {
  anchor = std::min(anchor, text_.size());
  head = std::min(head, text_.size());
  if (!keepGoal) goalX_.reset();
  bool changed = anchor != anchor_ || head != head_;
  anchor_ = anchor;
  head_ = head;
  scrollCaretIntoView();
  restartBlink();
  if (changed) selectionDidChange();
}

// Tells the input method, then the delegate, then the observers. An edit calls this even when the
// caret stays where it was, as a forward delete does, because the text around it has changed.
void TextView::selectionDidChange() {
  setNeedsDisplay();
  if (auto* context = Application::shared().textInputContext(); context && hasKeyboard()) {
    context->invalidateCharacterCoordinates(*this);
  }
  if (delegate_) delegate_->textViewDidChangeSelection(*this);
  // An observer that another one removes during this round is still called once more, since the
  // round runs over the copy.
  auto observers = selectionObservers().list;  // an observer may remove itself
  for (auto& [token, observer] : observers) observer(*this);
}

TextView::ObserverToken TextView::observeSelectionChanges(std::function<void(TextView&)> observer) {
  auto& o = selectionObservers();
  ObserverToken token = o.next++;
  o.list.emplace_back(token, std::move(observer));
  return token;
}

void TextView::removeSelectionObserver(ObserverToken token) {
  std::erase_if(selectionObservers().list, [token](const auto& entry) { return entry.first == token; });
}

TextRange TextView::wordAt(std::size_t index) const {
  const TextLayout& l = layout();
  index = snap(index);
  if (text_.empty()) return {0, 0};
  // Past the last character there is nothing to take, so the index steps back. A double click
  // after the end of "one" looks at offset 2 and selects {0, 3}.
  if (index == text_.size()) index = l.previousCursorPosition(index);
  std::size_t end = l.nextWordEnd(index);
  std::size_t start = l.previousWordStart(end);
  // Finds the next word end and the start of that word, then checks that the index lies between
  // them. In "one two", index 4 gives {4, 3}; index 3, the space, finds the same word but lies
  // before it, so only the space is taken.
  if (start <= index && index < end) return {start, end - start};
  // Between words: the one character there.
  std::size_t next = l.nextCursorPosition(index);
  return {index, next - index};
}

// Lines are those shown after wrapping, so a triple click in a long paragraph takes one shown
// line. In a field's editor it takes the whole text.
TextRange TextView::lineAt(std::size_t index) const {
  if (fieldEditor_) return {0, text_.size()};
  std::size_t start = lineStartOf(index), end = lineEndOf(index);
  // A triple click takes the line's break with it, as editors do.
  if (end < text_.size()) end = layout().nextCursorPosition(end);
  return {start, end - start};
}

// Joins the unit where a drag began with the unit under the pointer, so the first word or line
// stays selected in whichever direction the drag goes. From the word {4, 3} to the word {8, 5} the
// result is {4, 9}.
TextRange TextView::extend(TextRange anchor, std::size_t index, Granularity granularity) const {
  TextRange unit = granularity == Granularity::word   ? wordAt(index)
                   : granularity == Granularity::line ? lineAt(index)
                                                      : TextRange{index, 0};
  std::size_t a = std::min(anchor.location, unit.location), b = std::max(anchor.end(), unit.end());
  return {a, b - a};
}

std::size_t TextView::lineStartOf(std::size_t index) const {
  if (fieldEditor_) return 0;
  const TextLayout& l = layout();
  auto lines = l.lines();
  return lines[static_cast<std::size_t>(l.lineForIndex(index))].start;
}

std::size_t TextView::lineEndOf(std::size_t index) const {
  if (fieldEditor_) return text_.size();
  const TextLayout& l = layout();
  auto lines = l.lines();
  std::size_t line = static_cast<std::size_t>(l.lineForIndex(index));
  std::size_t end = lines[line].start + lines[line].length;
  // A line that wraps ends before the space it wraps at, where a caret can stand on it.
  if (line + 1 < lines.size() && end == lines[line + 1].start && end > lines[line].start) {
    end = l.previousCursorPosition(end);
  }
  return end;
}

// Moves by shown lines to the place nearest `goalX`, which is measured in the layout's coordinates
// and not the view's.
std::size_t TextView::verticalMove(std::size_t from, int delta, double goalX) const {
  const TextLayout& l = layout();
  int line = l.lineForIndex(from) + delta;
  // Up from the first line goes to the start, down from the last to the end.
  if (line < 0) return 0;
  if (line >= l.lineCount()) return text_.size();
  return l.indexForLineX(line, goalX);
}

// Extending moves only the head. Either way the open undo step is closed, so typing before and
// after a move is undone separately.
void TextView::moveTo(std::size_t index, bool extending, bool keepGoal) {
  coalescing_.reset();
  if (extending) {
    setSelection(anchor_, index, keepGoal);
  } else {
    setSelection(index, index, keepGoal);
  }
}

// MARK: Editing

std::string TextView::cleaned(std::string_view text) const {
  // GLib puts U+FFFD, three bytes long, in place of invalid bytes, so the result may be longer
  // than what came in. Callers work out caret positions from the cleaned text's size for this
  // reason.
  if (text.empty()) return {};
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  if (!fieldEditor_) return out;
  // One line: a break that arrives (pasted, composed) becomes a space, and CR LF one space.
  std::string line;
  line.reserve(out.size());
  const char* p = out.c_str();
  while (*p) {
    gunichar c = g_utf8_get_char(p);
    const char* next = g_utf8_next_char(p);
    if (isLineBreak(c)) {
      // "a\r\nb" becomes "a b", while "a\n\nb" gets two spaces. At the end of the text `next`
      // points at the terminating NUL, so looking at it stays inside the string.
      if (c == '\r' && *next == '\n') next = g_utf8_next_char(next);
      line += ' ';
    } else {
      line.append(p, static_cast<std::size_t>(next - p));
    }
    p = next;
  }
  return line;
}

// Changes the text and drops the layout, nothing more. The range must start inside the text, or
// std::string::replace throws, and the caller has to set the selection, which may now point past
// the end.
void TextView::replaceRaw(TextRange range, const std::string& text) {
  text_.replace(range.location, range.length, text);
  invalidateLayout();
}

// The one way to make an undoable edit. It clamps the range, records or extends an undo step,
// changes the text, sets the selection, and only then calls out, so the delegate sees text and
// selection that agree. An edit not made by a person skips the calls for beginning and changing.
void TextView::replace(TextRange range, std::string text, TextRange selectionAfter, EditKind kind, bool byPerson) {
  if (!editable_) return;
  range.location = std::min(range.location, text_.size());
  range.length = std::min(range.length, text_.size() - range.location);
  std::string removed = text_.substr(range.location, range.length);
  // An edit that removes and inserts nothing is dropped, unless a composition has already altered
  // the text outside the undo history; then the layout, the delegate and the observers still have
  // to catch up.
  if (removed.empty() && text.empty() && !pendingChange_) return;
  TextRange before = selectedRange();
  // An edit made while undo or redo runs is not recorded here; applyEdit registers the way back
  // itself.
  if (allowsUndo_ && !undo_.isUndoing() && !undo_.isRedoing() && !(removed.empty() && text.empty())) {
    // The undo action owns the step and this is a weak reference, so a step the history has let go
    // of can no longer be extended.
    auto open = coalescing_.lock();
    bool merged = false;
    // Typing on, or deleting on in the same direction, adds to the last undo step.
    if (open && undo_.undoCount() == coalescingCount_ && open->kind == kind) {
      // Typing joins the step only where its text ends. With "ab" inserted at 5, a "c" typed at 7
      // makes it "abc", and one undo takes back all three; a "c" typed anywhere else begins a new
      // step.
      if (kind == EditKind::typing && range.length == 0 && range.location == open->location + open->inserted.size()) {
        open->inserted += text;
        merged = true;
      } else if (kind == EditKind::deleteBackward && text.empty() && open->inserted.empty() &&
                 range.end() == open->location) {
        // Deleting backward grows the step to the left. In "abc", after "c" went from 2 and then
        // "b" from 1, the step holds "bc" at location 1.
        open->removed.insert(0, removed);
        open->location = range.location;
        merged = true;
      } else if (kind == EditKind::deleteForward && text.empty() && open->inserted.empty() &&
                 range.location == open->location) {
        // Deleting forward leaves the caret in place while the text comes to it, so the location
        // stays and the removed text grows on the right.
        open->removed += removed;
        merged = true;
      }
    }
    if (!merged) {
      auto edit = std::make_shared<Edit>(Edit{kind, range.location, removed, text, before, std::nullopt});
      // The action shares this step with `coalescing_`, so text merged in later also changes what
      // the registered action takes back.
      undo_.registerUndo([this, edit] { applyEdit(edit); });
      // Pastes, cuts and deleted selections are of kind `other` and stay closed, so nothing joins
      // them.
      coalescing_ = kind == EditKind::other ? std::weak_ptr<Edit>() : std::weak_ptr<Edit>(edit);
      // Taken after registering: if the count differs at the next edit, another action has come or
      // gone on the history and the step must not grow.
      coalescingCount_ = undo_.undoCount();
    }
  }
  replaceRaw(range, text);
  pendingChange_ = false;
  if (verticallyResizable_) sizeToFit();
  anchor_ = std::min(selectionAfter.location, text_.size());
  head_ = std::min(selectionAfter.end(), text_.size());
  goalX_.reset();
  scrollCaretIntoView();
  restartBlink();
  if (byPerson && delegate_) {
    if (!began_) {
      began_ = true;
      delegate_->textDidBeginEditing(*this);
    }
    // Checked again because the delegate may have detached itself during the call before.
    if (delegate_) delegate_->textDidChange(*this);
  }
  selectionDidChange();
}

void TextView::applyEdit(const std::shared_ptr<Edit>& edit) {
  // Takes an edit back: its text goes, the text it replaced returns, the selection it found
  // comes back; and the way forward again is recorded for redo.
  TextRange after = edit->selectionAfter.value_or(TextRange{edit->location + edit->inserted.size(), 0});
  // If "b" was typed over "a" at 3, undo puts "a" back there, and this inverse holds "b" as
  // removed and "a" as inserted. Taking the inverse back types the "b" again and restores the
  // selection that followed it.
  auto inverse = std::make_shared<Edit>(
      Edit{EditKind::other, edit->location, edit->inserted, edit->removed, after, edit->selectionBefore});
  undo_.registerUndo([this, inverse] { applyEdit(inverse); });
  // The marked range describes the text as it was before the undo.
  marked_.reset();
  replaceRaw({std::min(edit->location, text_.size()), edit->inserted.size()}, edit->removed);
  if (verticallyResizable_) sizeToFit();
  coalescing_.reset();
  TextRange s = edit->selectionBefore;
  anchor_ = std::min(s.location, text_.size());
  head_ = std::min(s.end(), text_.size());
  goalX_.reset();
  scrollCaretIntoView();
  restartBlink();
  if (delegate_) {
    // Undo and redo count as changes by a person, so they too can be the first change of an
    // editing session.
    if (!began_) {
      began_ = true;
      delegate_->textDidBeginEditing(*this);
    }
    delegate_->textDidChange(*this);
  }
  selectionDidChange();
}

// Puts the caret where the removed text began; an empty range does nothing.
void TextView::deleteRange(TextRange range, EditKind kind) {
  if (range.length == 0) return;
  replace(range, {}, {range.location, 0}, kind);
}

void TextView::insertText(std::string_view incoming, std::optional<TextRange> replacement) {
  if (!editable_) return;
  std::string text = cleaned(incoming);
  if (marked_) {
    TextRange marked = *marked_;
    marked_.reset();
    pendingChange_ = true;  // the composition's own text is changing, whatever comes in
    if (!replacement) {
      // The composition ends: the text it replaced comes back for a moment, so that the one
      // undo step of the whole composition takes the finished text back to what was there.
      replaceRaw(marked, composition_.replaced);
      replacement = TextRange{marked.location, composition_.replaced.size()};
      // The selection from before the composition returns too, because replace records the current
      // one as what undo shows.
      anchor_ = std::min(composition_.selectionBefore.location, text_.size());
      head_ = std::min(composition_.selectionBefore.end(), text_.size());
      // Lets finished compositions that follow one another join a single undo step, as typed
      // letters do.
      coalescing_ = composition_.coalescing;
    }
  }
  TextRange target = replacement.value_or(selectedRange());
  target.location = std::min(target.location, text_.size());
  target.length = std::min(target.length, text_.size() - target.location);
  replace(target, text, {target.location + text.size(), 0}, EditKind::typing);
}

void TextView::setMarkedText(std::string_view incoming, TextRange selection, std::optional<TextRange> replacement) {
  if (!editable_) return;
  std::string text = cleaned(incoming);
  // Without a range from the caller, the new composition text takes the place of the old, and the
  // first one takes the place of the selection.
  TextRange target = replacement.value_or(marked_.value_or(selectedRange()));
  target.location = std::min(target.location, text_.size());
  target.length = std::min(target.length, text_.size() - target.location);
  if (!marked_) {
    // Saved once, when a composition begins. Later updates must not overwrite it, since by then
    // the text holds composed characters instead of what was there before.
    composition_ = {text_.substr(target.location, target.length), selectedRange(), coalescing_};
  }
  if (text.empty()) {
    // An empty composition takes itself away; what it replaced does not come back, as when a
    // person types over a selection and deletes what was typed.
    if (!marked_) return;
    TextRange marked = *marked_;
    marked_.reset();
    replaceRaw(marked, composition_.replaced);
    // When nothing was replaced, the removal that follows is empty on both sides, and replace
    // would return before telling anyone that the composition has gone.
    pendingChange_ = true;
    anchor_ = std::min(composition_.selectionBefore.location, text_.size());
    head_ = std::min(composition_.selectionBefore.end(), text_.size());
    coalescing_ = composition_.coalescing;
    replace({marked.location, composition_.replaced.size()}, {}, {marked.location, 0}, EditKind::typing);
    return;
  }
  // Goes around the undo history on purpose: the steps of a composition are not undone one by one,
  // and insertText records the finished text.
  replaceRaw(target, text);
  marked_ = TextRange{target.location, text.size()};
  std::size_t inside = std::min(selection.location, text.size());
  std::size_t length = std::min(selection.length, text.size() - inside);
  // Places inside the composition lie between its characters too.
  anchor_ = snap(target.location + inside);
  head_ = std::max(anchor_, snap(target.location + inside + length));
  goalX_.reset();
  scrollCaretIntoView();
  restartBlink();
  if (delegate_) {
    if (!began_) {
      began_ = true;
      delegate_->textDidBeginEditing(*this);
    }
    delegate_->textDidChange(*this);
  }
  selectionDidChange();
}

void TextView::unmarkText() {
  if (!marked_) return;
  // Inserts the composition's own text as its final text, which gives it an undo step and clears
  // the marked range on the way.
  insertText(text_.substr(marked_->location, marked_->length));
}

// MARK: Commands

std::optional<std::string> TextView::commandForKeyEvent(const Event& event) {
  // Escape cancels whatever modifiers are held; the other keys need an exact match in the table.
  if (event.keyCode == KeyCode::escape) return "cancelOperation:";
  std::uint64_t m = bindingModifiers(event.modifierFlags);
  for (const Binding& b : kBindings) {
    if (b.key == event.keyCode && b.modifiers == m) return b.selector;
  }
  return std::nullopt;
}

void TextView::doCommandBySelector(std::string_view selector) {
  auto keep = weak_from_this().lock();  // a delegate may take the view out of its window
  // The delegate comes first, so a field can use the arrow keys or Return for something else by
  // answering true.
  if (delegate_ && delegate_->textViewDoCommandBySelector(*this, selector)) return;
  performStandardCommand(selector);
}

// Returns true when it knows the name, even if nothing could be done, such as deleting in a text
// that is not editable; false means that the name is unknown.
bool TextView::performStandardCommand(std::string_view s) {
  auto ends = [&](std::string_view suffix) { return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix; };
  bool extending = ends("AndModifySelection:");
  // "moveLeft:" and "moveLeftAndModifySelection:" both name the move "moveLeft".
  std::string_view base = s.substr(0, s.size() - (extending ? std::string_view("AndModifySelection:").size() : ends(":") ? 1 : 0));
  // Every command but cancelling ends a composition first, keeping its text.
  if (marked_ && s != "cancelOperation:" && s != "noop:") unmarkText();
  // Taken after the composition has ended, because ending it changes the text and destroys the
  // layout. Anything below that edits the text must have its offsets from `l` worked out first.
  const TextLayout& l = layout();
  TextRange sel = selectedRange();
  bool empty = sel.length == 0;

  auto move = [&](std::size_t to) { moveTo(to, extending); };
  if (base == "moveLeft") {
    // With a selection and no extending, the caret goes to the selection's near edge without
    // stepping further: {3, 4} collapses to 3. Extending steps the head instead. The word and line
    // moves start from that edge but still make their move.
    move(!extending && !empty ? sel.location : layout().previousCursorPosition(head_));
    return true;
  }
  if (base == "moveRight") {
    move(!extending && !empty ? sel.end() : layout().nextCursorPosition(head_));
    return true;
  }
  if (base == "moveWordLeft") {
    move(l.previousWordStart(!extending && !empty ? sel.location : head_));
    return true;
  }
  if (base == "moveWordRight") {
    move(layout().nextWordEnd(!extending && !empty ? sel.end() : head_));
    return true;
  }
  if (base == "moveToBeginningOfLine") {
    move(lineStartOf(!extending && !empty ? sel.location : head_));
    return true;
  }
  if (base == "moveToEndOfLine") {
    move(lineEndOf(!extending && !empty ? sel.end() : head_));
    return true;
  }
  if (base == "moveToBeginningOfDocument") {
    move(0);
    return true;
  }
  if (base == "moveToEndOfDocument") {
    move(text_.size());
    return true;
  }
  if (base == "moveUp" || base == "moveDown") {
    bool up = base == "moveUp";
    if (fieldEditor_) {
      move(up ? 0 : text_.size());
    } else {
      // Moving on through lines keeps the column the first move started from.
      std::size_t from = !extending && !empty ? (up ? sel.location : sel.end()) : head_;
      // If the caret starts at x 80 and passes through a line that ends at 30, the next move still
      // aims at 80.
      double goal = goalX_.value_or(l.caretRect(from).minX());
      int line = l.lineForIndex(from) + (up ? -1 : 1);
      std::size_t to = verticalMove(from, up ? -1 : 1, goal);
      // The goal is kept through this call and set just after it, since setSelection would
      // otherwise clear it.
      moveTo(to, extending, true);
      // Past the first or the last line the caret goes to the text's end and forgets its column.
      if (line >= 0 && line < l.lineCount()) {
        goalX_ = goal;
      } else {
        goalX_.reset();
      }
    }
    return true;
  }
  if (s == "selectAll:") {
    selectAll();
    return true;
  }

  // Deleting.
  auto erase = [&](std::size_t from, std::size_t to, EditKind kind) {
    TextRange now = selectedRange();
    if (now.length > 0) {
      deleteRange(now, EditKind::other);
    } else if (to > from) {
      deleteRange({from, to - from}, kind);
    }
  };
  if (s == "deleteBackward:") {
    if (!editable_) return true;
    erase(l.previousCursorPosition(head_), head_, EditKind::deleteBackward);
    return true;
  }
  if (s == "deleteForward:") {
    if (!editable_) return true;
    erase(head_, l.nextCursorPosition(head_), EditKind::deleteForward);
    return true;
  }
  if (s == "deleteWordBackward:") {
    if (!editable_) return true;
    // Uses the same kind as a single backspace, so word and character deletions that touch join
    // one undo step.
    erase(l.previousWordStart(head_), head_, EditKind::deleteBackward);
    return true;
  }
  if (s == "deleteWordForward:") {
    if (!editable_) return true;
    erase(head_, l.nextWordEnd(head_), EditKind::deleteForward);
    return true;
  }
  if (s == "deleteToBeginningOfLine:") {
    if (!editable_) return true;
    std::size_t start = lineStartOf(head_);
    // At the start of a line it takes the break before it.
    if (start == head_ && head_ > 0) start = l.previousCursorPosition(head_);
    erase(start, head_, EditKind::other);
    return true;
  }
  if (s == "deleteToEndOfLine:") {
    if (!editable_) return true;
    std::size_t end = lineEndOf(head_);
    // At the end of a line, the break after it goes and the next line moves up; at the end of the
    // text there is nothing to take.
    if (end == head_ && head_ < text_.size()) end = l.nextCursorPosition(head_);
    erase(head_, end, EditKind::other);
    return true;
  }

  // Line breaks and tabs: a field's editor ends editing instead.
  if (s == "insertNewline:" || s == "insertTab:" || s == "insertBacktab:") {
    if (fieldEditor_) {
      TextMovement movement = s == "insertNewline:" ? TextMovement::returnKey
                              : s == "insertTab:"   ? TextMovement::tab
                                                    : TextMovement::backtab;
      // The text is left as it is; the delegate learns which key ended the editing and decides
      // where the keyboard goes.
      if (delegate_) delegate_->fieldEditorDidRequestEndEditing(*this, movement);
      return true;
    }
    // A back-tab in a multi-line view inserts nothing but still counts as handled.
    if (s == "insertNewline:") insertText("\n");
    if (s == "insertTab:") insertText("\t");
    return true;
  }
  if (s == "insertNewlineIgnoringFieldEditor:") {
    // Inside a field's editor the break still passes through cleaned and arrives as a space.
    insertText("\n");
    return true;
  }
  if (s == "insertTabIgnoringFieldEditor:") {
    insertText("\t");
    return true;
  }
  if (s == "cancelOperation:") {
    if (marked_) {
      // Cancelling during a composition removes just the composition; it takes another cancel to
      // reach the next responder.
      setMarkedText({}, {0, 0});
      return true;
    }
    if (auto* next = nextResponder()) next->cancelOperation();
    return true;
  }

  // The clipboard and undo.
  if (s == "copy:" || s == "cut:") {
    TextRange now = selectedRange();
    // With nothing selected, the clipboard keeps what it holds.
    if (now.length == 0) return true;
    Application::shared().textClipboard().writeString(substring(now));
    // In a text that is not editable, cutting does the same as copying.
    if (s == "cut:" && editable_) deleteRange(now, EditKind::other);
    return true;
  }
  if (s == "paste:") {
    if (!editable_) return true;
    TextRange now = selectedRange();
    // The selection goes, so its bytes are room for the paste.
    std::size_t kept = text_.size() - std::min(text_.size(), now.length);
    // With 100 bytes of text, 20 of them selected, and a limit of 1000, 80 are kept and 920 may
    // come in. The two std::min calls keep the unsigned subtractions from wrapping when the text
    // is already over the limit.
    std::size_t room = largestText - std::min(largestText, kept);
    auto pasted = Application::shared().textClipboard().readString(room, pasteWait);
    if (!pasted) {
      if (pasted.error() == TextClipboard::Refusal::tooLarge) {
        editingLog().notice("the clipboard's text is more than this text holds (" + std::to_string(largestText) +
                            " bytes); nothing is pasted");
      } else if (pasted.error() == TextClipboard::Refusal::late) {
        editingLog().notice("the clipboard's owner did not hand its text over within " +
                            std::to_string(pasteWait.count()) + " ms; nothing is pasted");
      }
      return true;
    }
    if (pasted->empty()) return true;
    std::string text = cleaned(*pasted);
    // A paste is an undo step of its own, and that step also restores the selection it replaced.
    replace(now, text, {now.location + text.size(), 0}, EditKind::other);
    return true;
  }
  if (s == "undo:" || s == "redo:") {
    if (!allowsUndo_ || !editable_) return true;
    // Text typed after an undo must not join a step from before it.
    coalescing_.reset();
    if (s == "undo:") {
      undo_.undo();
    } else {
      undo_.redo();
    }
    return true;
  }
  if (s == "noop:") return true;
  return false;
}

// MARK: Keyboard

void TextView::interpretKeyEvent(const Event& event) {
  // Bindings come before typing, so Return and Tab arrive as commands although their events may
  // carry characters.
  if (auto command = commandForKeyEvent(event)) {
    doCommandBySelector(*command);
    return;
  }
  // A chord that no binding names types nothing; it goes on along the responder chain.
  if ((event.modifierFlags & (ModifierFlag::command | ModifierFlag::control)) || !isTypedText(event.characters)) {
    if (auto* next = nextResponder()) next->keyDown(event);
    return;
  }
  // Typed text stops here in a selectable text that is not editable; it does not go on along the
  // responder chain.
  if (!editable_) return;
  insertText(event.characters);
}

void TextView::keyDown(const Event& event) {
  if (!isSelectable()) {
    View::keyDown(event);
    return;
  }
  auto keep = weak_from_this().lock();
  if (editable_) {
    if (auto* context = Application::shared().textInputContext()) {
      // When the method takes the key, nothing more is done here; its text comes back through
      // setMarkedText or insertText.
      if (context->handleEvent(event, *this)) return;
    }
  }
  interpretKeyEvent(event);
}

void TextView::keyUp(const Event& event) {
  if (editable_) {
    if (auto* context = Application::shared().textInputContext()) {
      if (context->handleEvent(event, *this)) return;
    }
  }
  View::keyUp(event);
}

bool TextView::performKeyEquivalent(const Event& event) {
  // Several text views in a window may be offered the same chord, and only the one with the
  // keyboard may answer.
  if (!hasKeyboard() || event.type != Event::Type::keyDown) return false;
  std::uint64_t m = bindingModifiers(event.modifierFlags);
  char key = 0;
  if (event.charactersIgnoringModifiers.size() == 1) {
    key = static_cast<char>(std::tolower(static_cast<unsigned char>(event.charactersIgnoringModifiers[0])));
  }
  for (const Equivalent& e : kEquivalents) {
    // A Latin letter is matched by what it types, so a rearranged layout keeps its own C for
    // copying. When the key gives no Latin letter, its position decides.
    bool sameKey = (key >= 'a' && key <= 'z') ? key == e.key : event.keyCode == e.keyCode;
    if (sameKey && e.modifiers == m) {
      auto keep = weak_from_this().lock();
      doCommandBySelector(e.selector);
      // The chord is used up even if the command changed nothing, such as copying with no
      // selection.
      return true;
    }
  }
  return false;
}

void TextView::cancelOperation() { doCommandBySelector("cancelOperation:"); }

// MARK: Mouse

void TextView::mouseDown(const Event& event) {
  if (!isSelectable()) {
    View::mouseDown(event);
    return;
  }
  auto keep = weak_from_this().lock();
  if (Window* w = window(); w && w->firstResponder() != this) {
    // The window may refuse, for instance when the present responder will not let go; the click
    // then changes nothing here.
    if (!w->makeFirstResponder(this)) return;
  }
  // Done before the point becomes an offset, because ending a composition may change the text and
  // the layout that the offset is read from.
  unmarkText();
  std::size_t index = characterIndexForViewPoint(convertPointFromView(event.locationInWindow, nullptr));
  granularity_ = event.clickCount >= 3   ? Granularity::line
                 : event.clickCount == 2 ? Granularity::word
                                         : Granularity::character;
  coalescing_.reset();
  if (granularity_ == Granularity::character && (event.modifierFlags & ModifierFlag::shift)) {
    // Shift-click moves the selection's loose end there.
    trackAnchor_ = {anchor_, 0};
    // A drag that follows goes on from the same fixed end, because the tracking anchor is an empty
    // range there.
    setSelection(anchor_, index);
  } else {
    trackAnchor_ = granularity_ == Granularity::word   ? wordAt(index)
                   : granularity_ == Granularity::line ? lineAt(index)
                                                       : TextRange{index, 0};
    setSelection(trackAnchor_.location, trackAnchor_.end());
  }
  tracking_ = true;
}

void TextView::mouseDragged(const Event& event) {
  if (!tracking_) return;
  std::size_t index = characterIndexForViewPoint(convertPointFromView(event.locationInWindow, nullptr));
  // Worked out from the original unit on each move, so dragging back toward the start shrinks the
  // selection again.
  TextRange r = extend(trackAnchor_, index, granularity_);
  // The end away from where the drag began follows the pointer.
  if (r.location < trackAnchor_.location) {
    // Dragging back from the word {8, 5} to the word {4, 3} gives {4, 9}; the anchor becomes 13
    // and the head 4, so scrolling follows the pointer.
    setSelection(r.end(), r.location);
  } else {
    setSelection(r.location, r.end());
  }
}

void TextView::mouseUp(const Event&) { tracking_ = false; }

// MARK: Focus

bool TextView::hasKeyboard() const {
  Window* w = window();
  return w && w->isKeyWindow() && w->firstResponder() == this;
}

bool TextView::becomeFirstResponder() {
  // Starts a new editing session: the first change after this tells the delegate that editing
  // began.
  began_ = false;
  if (auto* context = Application::shared().textInputContext()) context->activate(*this);
  restartBlink();
  setNeedsDisplay();
  return true;
}

bool TextView::resignFirstResponder() {
  auto keep = weak_from_this().lock();
  // First of all, so that the composed text becomes final, and its change is reported, before the
  // input method is deactivated and the delegate hears that editing ended.
  unmarkText();
  if (auto* context = Application::shared().textInputContext()) context->deactivate(*this);
  stopBlink();
  tracking_ = false;
  setNeedsDisplay();
  // The delegate may drop the view in this call; `keep` holds it alive for the line that follows.
  if (delegate_) delegate_->textDidEndEditing(*this, TextMovement::other);
  began_ = false;
  return true;
}

void TextView::viewDidMoveToWindow() {
  View::viewDidMoveToWindow();
  restartBlink();
}

Rect TextView::focusRingMaskBounds() const {
  if (fieldEditor_) {
    // A field's editor shows the field's ring, when the field draws one.
    if (View* field = superview(); field && field->focusRingType() != FocusRingType::none) {
      return convertRectFromView(field->focusRingMaskBounds(), field);
    }
    return {};
  }
  return focusRingType() == FocusRingType::none ? Rect{} : bounds();
}

std::string TextView::accessibilityRole() const {
  return fieldEditor_ ? AccessibilityRole::textField : AccessibilityRole::textArea;
}

// MARK: Caret and drawing

bool TextView::wantsCaret() const {
  // A selection of one character or more shows in place of a caret. A colour with no alpha also
  // means no caret, which saves the timer and the redrawing.
  if (!editable_ || !hasKeyboard() || selectedRange().length > 0) return false;
  Color c = (insertionPointColor_ ? *insertionPointColor_ : textColor_).resolved();
  return c.alpha > 0;
}

bool TextView::isCaretVisible() const { return wantsCaret() && caretOn_; }

// Lights the caret and begins a full interval, so it stays visible while a person types or moves.
// Clearing the handle marks that no timer is waiting, which draw relies on.
void TextView::restartBlink() {
  blink_.cancel();
  blink_ = {};
  caretOn_ = true;
  if (wantsCaret()) scheduleBlink();
  setNeedsDisplay();
}

void TextView::stopBlink() {
  blink_.cancel();
  blink_ = {};
  caretOn_ = true;
}

void TextView::scheduleBlink() {
  // Fires once and sets itself up again at the end, so there is one timer at a time and it can
  // stop by not doing so.
  blink_ = Dispatch::after(mainQueue(), blinkInterval, [this] {
    blink_ = {};
    // Once the view has no caret to show, the blinking stops and nothing is drawn for it.
    if (!wantsCaret()) {
      caretOn_ = true;
      return;
    }
    caretOn_ = !caretOn_;
    // Only the caret's few points are drawn again.
    if (Window* w = window()) {
      w->setNeedsDisplayInRect(convertRectToView(caretRect().insetBy(-1, -1), nullptr));
    }
    scheduleBlink();
  });
}

void TextView::draw(GraphicsContext& context, const Rect&) {
  Rect b = bounds();
  if (drawsBackground_) {
    context.setFillColor(backgroundColor_.resolved());
    context.fillRect(b);
  }
  Color ink = textColor_.resolved();
  // A change of appearance alters the resolved colour without any setter being called, so the
  // cached layout is checked here and rebuilt with the new ink.
  if (layout_ && !(layoutColor_ == ink)) layout_.reset();
  const TextLayout& l = layout();
  Point o = textOrigin();
  context.save();
  context.clipToRect(b);
  TextRange sel = selectedRange();
  if (sel.length > 0) {
    bool key = hasKeyboard();
    context.setFillColor((key ? DynamicColor::selectedTextBackground() : DynamicColor::unemphasizedSelectedTextBackground()).resolved());
    // Filled before the text is drawn, so the letters stay on top of the highlight; the underline
    // and the caret come after the text.
    for (Rect r : rectsForCharacterRange(sel)) context.fillRect(r);
  }
  l.draw(context, o);
  if (marked_ && marked_->length > 0) {
    // The composition is underlined, a point below the baseline.
    context.setFillColor(ink);
    double below = font_.metrics().ascent + 1.5;
    for (Rect r : rectsForCharacterRange(*marked_)) context.fillRect({r.minX(), r.minY() + below, r.width(), 1});
  }
  if (isCaretVisible()) {
    context.setFillColor((insertionPointColor_ ? *insertionPointColor_ : textColor_).resolved());
    context.fillRect(caretRect());
  }
  context.restore();
  // Starts the blinking again when the caret has become wanted without a call to restartBlink, as
  // when the window turns key and the view is redrawn.
  if (wantsCaret() && !blink_) scheduleBlink();
}

}  // namespace platform
