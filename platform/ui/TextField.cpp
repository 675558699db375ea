/*
 * Shows one string in an optional bezel or border, measures it for layout, and lets it be edited
 * through a text view borrowed from the window. While `editor_` is set the field is being edited:
 * the editor holds the live string, draws it and gets the mouse, and the setters pass font, colour
 * and alignment on to it. Gaining the keyboard lends the editor to the field, and finishEditing
 * copies its string back into `text_` and lets it go. Measuring, drawing and placing the editor
 * all start from the same insets, so the text should stay put when editing starts or ends.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Window.h"

namespace platform {

TextField::TextField(std::string text) : text_(std::move(text)) {}

// Turning editing off also makes accessibility report the field as static text, with its string as
// the label.
std::shared_ptr<TextField> TextField::label(std::string text) {
  auto field = std::make_shared<TextField>(std::move(text));
  field->setEditable(false);
  field->setSelectable(false);
  field->setBezeled(false);
  field->setDrawsBackground(false);
  return field;
}

// During editing the editor's string is the current one; `text_` is a copy that textDidChange and
// finishEditing bring up to date.
const std::string& TextField::stringValue() const { return editor_ ? editor_->string() : text_; }

void TextField::setStringValue(std::string text) {
  if (editor_) {
    editor_->setString(text);
    // Read back from the editor rather than moved from the argument, so `text_` holds what the
    // editor actually kept.
    text_ = editor_->string();
  } else {
    if (text == text_) return;
    text_ = std::move(text);
  }
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextField::setPlaceholderString(std::string placeholder) {
  placeholder_ = std::move(placeholder);
  setNeedsDisplay();
}

void TextField::setFont(Font font) {
  font_ = std::move(font);
  if (editor_) editor_->setFont(font_);
  invalidateIntrinsicContentSize();
  // The line height follows the font, so the centred text rectangle, and with it the editor's
  // frame, may have moved.
  placeEditor();
  setNeedsDisplay();
}

void TextField::setTextColor(DynamicColor color) {
  color_ = std::move(color);
  if (editor_) editor_->setTextColor(color_);
  setNeedsDisplay();
}

void TextField::setAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  if (editor_) editor_->setAlignment(alignment);
  setNeedsDisplay();
}

void TextField::setTruncation(TextTruncation truncation) {
  truncation_ = truncation;
  setNeedsDisplay();
}

void TextField::setWraps(bool on) {
  if (on == wraps_) return;
  wraps_ = on;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextField::setMaximumNumberOfLines(int lines) {
  // A negative limit becomes 0, which measure takes as no limit at all.
  lines = std::max(0, lines);
  if (lines == maximumLines_) return;
  maximumLines_ = lines;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextField::setPreferredMaxLayoutWidth(double width) {
  // 0 stands for no preferred width: wrapWidth then uses the field's bounds, and
  // intrinsicContentSize measures the text as a single line.
  width = std::max(0.0, width);
  if (width == preferredWidth_) return;
  preferredWidth_ = width;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextField::setEditable(bool on) {
  editable_ = on;
  if (editor_) editor_->setEditable(on);
}

void TextField::setBezeled(bool on) {
  bezeled_ = on;
  invalidateIntrinsicContentSize();
  placeEditor();
  setNeedsDisplay();
}

void TextField::setBezelStyle(BezelStyle style) {
  bezelStyle_ = style;
  placeEditor();
  setNeedsDisplay();
}

void TextField::setBordered(bool on) {
  bordered_ = on;
  invalidateIntrinsicContentSize();
  placeEditor();
  setNeedsDisplay();
}

void TextField::setDrawsBackground(bool on) {
  drawsBackground_ = on;
  setNeedsDisplay();
}

void TextField::setBackgroundColor(DynamicColor color) {
  backgroundColor_ = std::move(color);
  setNeedsDisplay();
}

// MARK: Geometry

Size TextField::textInset() const {
  // The insets are for one side, so callers double them. A bezel wins over a border when both are
  // on.
  if (bezeled_) return {bezelStyle_ == BezelStyle::rounded ? 7.0 : 3.0, 3};
  if (bordered_) return {3, 3};
  return {horizontalPadding, 0};
}

Rect TextField::textRect() const {
  Rect b = bounds();
  Size inset = textInset();
  double line = std::ceil(font_.metrics().lineHeight());
  double width = std::max(0.0, b.width() - 2 * inset.width);
  if (!bezeled_ && !bordered_) {
    // A bare field's text sits at its top, whichever way its y axis points.
    double height = std::max(0.0, b.height());
    return {b.minX() + inset.width, b.minY(), width, height};
  }
  // Inside a bezel the line is centred.
  double height = std::min(line, std::max(0.0, b.height() - 2 * inset.height));
  // When the padding leaves less than a line, the padding gives way before the text does. In a
  // bezeled field 20 high with a line of 17, 20 - 6 leaves 14, so the height goes back to 17 and
  // the line starts at round(1.5) = 2.
  if (height < line) height = std::min(line, b.height());
  double y = b.minY() + std::round((b.height() - height) / 2);
  return {b.minX() + inset.width, y, width, height};
}

// The editor's frame is a copy of textRect, so whatever changes the bounds, the font or the box
// has to come through here. Outside editing it does nothing.
void TextField::placeEditor() {
  if (editor_) editor_->setFrame(textRect());
}

void TextField::layout() {
  Control::layout();
  placeEditor();
}

void TextField::setFrameSize(Size size) {
  Control::setFrameSize(size);
  placeEditor();
}

AttributedString TextField::attributed(const std::string& text, const DynamicColor& color) const {
  // Resolved when drawn, so the colour follows the appearance the field is drawn in.
  return AttributedString(text, TextAttributes{font_, color.resolved(), 0});
}

// The preferred width includes the insets: 200 in a square bezel leaves 200 - 2 * 3 = 194 for the
// text. The floor of 1 keeps the layout width positive in a field that has no size yet.
double TextField::wrapWidth() const {
  double inset = 2 * textInset().width;
  if (preferredWidth_ > 0) return std::max(1.0, preferredWidth_ - inset);
  return std::max(1.0, bounds().width() - inset);
}

TextLayout TextField::wrappedLayout(const std::string& text, const DynamicColor& color) const {
  TextLayoutOptions options;
  options.width = wrapWidth();
  options.wraps = true;
  options.alignment = alignment_;
  return TextLayout(attributed(text, color), options);
}

// Counts every line the text wraps into, without regard to the maximum number of lines. A field
// that does not wrap counts as one line, and empty text as none.
int TextField::wrappedLineCount() const {
  const std::string& text = stringValue();
  if (text.empty()) return 0;
  if (!wraps_) return 1;
  return wrappedLayout(text, DynamicColor::label()).lineCount();
}

Size TextField::intrinsicContentSize() const {
  const std::string& text = stringValue();
  // Wrapping counts only with a preferred width, since otherwise the size would depend on the
  // bounds that layout is still to choose. Edited or empty text is measured as a single line.
  bool wrapped = wraps_ && preferredWidth_ > 0 && !editor_ && !text.empty();
  // The inputs of the last measurement serve as the cache key. Those that matter only to wrapped
  // text are set to fixed values otherwise, so changing the line limit of a single-line field does
  // not force a new measurement.
  Measured now{text, font_, wrapped, wrapped ? wrapWidth() : 0, wrapped ? alignment_ : TextAlignment::left,
               wrapped ? maximumLines_ : 0, textInset(), bezeled_ || bordered_, {}};
  if (measured_ && measured_->sameInput(now)) return measured_->size;
  now.size = measure(text, wrapped);
  measured_ = std::move(now);
  return measured_->size;
}

Size TextField::measure(const std::string& text, bool wrapped) const {
  if (wrapped) {
    TextLayout laid = wrappedLayout(text, DynamicColor::label());
    auto lines = laid.lines();
    double height = laid.size().height;
    // Lines past the limit do not count towards the height: with a limit of 2 and 5 lines laid
    // out, the height is the bottom of lines[1]. The width still comes from the whole layout.
    if (maximumLines_ > 0 && static_cast<int>(lines.size()) > maximumLines_) {
      const auto& last = lines[static_cast<std::size_t>(maximumLines_ - 1)];
      height = last.top + last.height;
    }
    Size inset = textInset();
    if (bezeled_ || bordered_) height += 2 * inset.height;
    return {std::ceil(std::min(laid.usedWidth(), wrapWidth())) + 2 * inset.width, std::ceil(height)};
  }
  // A space stands in for empty text so that there is something to lay out, and its width is then
  // dropped. The height comes from the font alone, so an empty field stays as tall as a filled
  // one.
  Size measured = TextLayout::measure(AttributedString(text.empty() ? " " : text, TextAttributes{font_, Color::black(), 0}));
  double width = text.empty() ? 0 : measured.width;
  Size inset = textInset();
  double height = std::ceil(font_.metrics().lineHeight());
  if (bezeled_ || bordered_) height += 2 * inset.height;
  // The text width is rounded up before the insets are added, so the text never gets less room
  // than it needs: 40.2 in a square bezel gives 41 + 6 = 47.
  return {std::ceil(width) + 2 * inset.width, height};
}

// Takes the larger value on each axis, so that constraints inside the field cannot make it smaller
// than its own text.
Size TextField::fittingSize() const {
  Size intrinsic = intrinsicContentSize();
  Size constrained = View::fittingSize();
  return {std::max(intrinsic.width, constrained.width), std::max(intrinsic.height, constrained.height)};
}

std::optional<double> TextField::firstBaselineOffsetFromTop() const {
  if (!bezeled_ && !bordered_) return font_.defaultBaselineOffset();
  Rect r = textRect();
  // The gap above the centred line. In a bezeled field 22 high with a line of 16, the text runs
  // from 3 to 19, which leaves 22 - 19 = 3 to add to the font's offset.
  double top = bounds().maxY() - r.maxY();
  return top + font_.defaultBaselineOffset();
}

Rect TextField::focusRingMaskBounds() const {
  if (focusRingType() == FocusRingType::none) return {};
  return bounds();
}

// MARK: Drawing

bool TextField::showsPlaceholder() const {
  if (placeholder_.empty()) return false;
  // Marked text is input still being composed; it already shows in the editor, so the placeholder
  // must not be drawn beneath it.
  if (editor_) return editor_->string().empty() && !editor_->hasMarkedText();
  return text_.empty();
}

void TextField::drawText(GraphicsContext& context, const std::string& text, const DynamicColor& color) {
  Rect r = textRect();
  if (wraps_) {
    // Laid out in the same box as measured, so the lines break where the size said; centred
    // and trailing text is then placed by the field's own width.
    TextLayout layout = wrappedLayout(text, color);
    double box = wrapWidth();
    double x = r.minX();
    // The layout has aligned the lines within `box`, which may differ from the field's text width;
    // this moves the whole box to match. With a box of 196 in a width of 296, centred text moves
    // by 50 and right-aligned text by 100.
    if (alignment_ == TextAlignment::center) x += (r.width() - box) / 2;
    if (alignment_ == TextAlignment::right) x += r.width() - box;
    double height = layout.size().height;
    double y = isFlipped() ? r.minY() : r.maxY() - height;
    context.save();
    // The line limit: what lies past the last line that fits is cut off.
    context.clipToRect(bounds());
    layout.draw(context, {x, y});
    context.restore();
    return;
  }
  TextLayoutOptions options;
  options.width = r.width();
  options.alignment = alignment_;
  options.truncation = truncation_;
  TextLayout layout(attributed(text, color), options);
  double height = layout.size().height;
  // The layout is placed by its top left corner, so in a field whose y axis points up the text's
  // height is taken off the top edge.
  double y = isFlipped() ? r.minY() : r.maxY() - height;
  context.save();
  // In a box the clip reaches 2 beyond the line above and below, so that tall or deep glyphs are
  // not shaved, while the sides stay at the padding.
  context.clipToRect(bezeled_ || bordered_ ? r.insetBy(0, -2) : bounds());
  layout.draw(context, {r.minX(), y});
  context.restore();
}

void TextField::draw(GraphicsContext& context, const Rect&) {
  Rect b = bounds();
  if (bezeled_ || bordered_) {
    bool rounded = bezeled_ && bezelStyle_ == BezelStyle::rounded;
    // A stroke of width 1 is centred on its path, so moving the path in by half keeps the whole
    // line within the bounds.
    Rect in = b.insetBy(0.5, 0.5);
    Path shape = rounded ? Path::roundedRect(in, std::min(6.0, in.height() / 2), CornerCurve::continuous) : Path::rect(in);
    if (drawsBackground_) {
      context.setFillColor(backgroundColor_.resolved());
      context.fill(shape);
    }
    context.setStrokeColor(DynamicColor::tertiaryLabel().resolved());
    context.setLineWidth(1);
    context.stroke(shape);
  } else if (drawsBackground_) {
    context.setFillColor(backgroundColor_.resolved());
    context.fillRect(b);
  }
  // Remembered so that textDidChange can tell whether the placeholder on screen is out of date.
  placeholderDrawn_ = showsPlaceholder();
  if (placeholderDrawn_) {
    drawText(context, placeholder_, DynamicColor::placeholderText());
    return;
  }
  // While editing, the editor draws the text.
  if (editor_ || text_.empty()) return;
  drawText(context, text_, isEnabled() ? color_ : DynamicColor::tertiaryLabel());
}

// MARK: Editing

bool TextField::becomeFirstResponder() {
  Window* w = window();
  if (!w) return false;
  // The editor belongs to the window and passes from field to field; the shared pointer keeps it
  // alive while this field uses it.
  std::shared_ptr<TextView> editor = std::static_pointer_cast<TextView>(w->fieldEditor(true)->shared_from_this());
  if (editor_ != editor) {
    // Another field may still hold the editor when its editing did not end cleanly.
    if (auto* other = dynamic_cast<TextField*>(editor->superview()); other && other != this) other->finishEditing();
    editor_ = editor;
    // No delegate is attached while the editor is set up, so loading the font and text is not
    // reported as a change made by the user. The field becomes its delegate only once everything
    // is in place.
    editor->setDelegate(nullptr);
    editor->setFieldEditor(true);
    editor->setFont(font_);
    editor->setTextColor(color_);
    editor->setAlignment(alignment_);
    editor->setEditable(editable_);
    editor->setSelectable(isSelectable());
    editor->setDrawsBackground(false);
    editor->setTextContainerInset({0, 0});
    editor->setString(text_);
    editor->setFrame(textRect());
    addSubview(editor);
    editor->setDelegate(this);
  }
  editor->selectAll();
  // The editor takes the keyboard in the field's place.
  w->makeFirstResponder(editor.get());
  setNeedsDisplay();
  return true;
}

// Outside editing, asking for the keyboard is enough: becomeFirstResponder brings in the editor
// and selects all of its text.
void TextField::selectText() {
  if (editor_) {
    editor_->selectAll();
    return;
  }
  if (Window* w = window()) w->makeFirstResponder(this);
}

void TextField::finishEditing() {
  if (!editor_) return;
  // `editor_` is emptied before the editor leaves the view tree, so a call that comes back here
  // during the removal returns at once. The local pointer keeps the editor alive until its string
  // has been read. The delegate is not told here; textDidEndEditing does that.
  auto editor = std::move(editor_);
  editor_.reset();
  text_ = editor->string();
  editor->setDelegate(nullptr);
  editor->removeFromSuperview();
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void TextField::textDidBeginEditing(TextView&) {
  if (delegate_) delegate_->controlTextDidBeginEditing(*this);
}

void TextField::textDidChange(TextView& editor) {
  // Updated before the delegate hears of the change, so both copies of the string agree when it
  // looks.
  text_ = editor.string();
  // The editor draws the text; the field itself changes only when its placeholder comes or goes.
  if (showsPlaceholder() != placeholderDrawn_) setNeedsDisplay();
  if (delegate_) delegate_->controlTextDidChange(*this);
}

void TextField::textDidEndEditing(TextView&, TextMovement) {
  auto keep = weak_from_this().lock();  // the delegate may take the field away
  // Editing is over before the delegate is called, so it reads the final string from a field that
  // no longer holds the editor.
  finishEditing();
  if (delegate_) delegate_->controlTextDidEndEditing(*this);
}

bool TextField::textViewDoCommandBySelector(TextView& editor, std::string_view selector) {
  // Holds the field until the call returns, in case the delegate drops the last other reference to
  // it.
  auto keep = weak_from_this().lock();
  return delegate_ && delegate_->doCommandBySelector(*this, editor, selector);
}

void TextField::fieldEditorDidRequestEndEditing(TextView&, TextMovement movement) {
  auto keep = weak_from_this().lock();
  Window* w = window();
  if (!w) return;
  // The editor gives up the keyboard (the field keeps the text and tells its delegate), then
  // Return sends the action and selects the text again, and Tab moves on to the next field.
  std::vector<View*> loop = w->keyViewLoop();
  w->makeFirstResponder(nullptr);
  if (movement == TextMovement::returnKey) {
    sendAction();
    // The action may have moved the keyboard or taken the field out of the window. The field takes
    // the keyboard back only if the window itself still holds it, which is the state the call
    // above left behind.
    if (window() == w && w->firstResponder() == w) w->makeFirstResponder(this);
    return;
  }
  if (loop.empty()) return;
  auto at = std::find(loop.begin(), loop.end(), this);
  if (at == loop.end()) return;
  std::ptrdiff_t i = at - loop.begin();
  std::ptrdiff_t n = static_cast<std::ptrdiff_t>(loop.size());
  // Wraps round at both ends: in a loop of 4, going back from 0 gives (0 + 4 - 1) % 4 = 3, and
  // going on from 3 gives 0. Adding n keeps the left side of the remainder from being negative. A
  // field alone in the loop gets the keyboard back itself.
  std::ptrdiff_t next = movement == TextMovement::backtab ? (i + n - 1) % n : (i + 1) % n;
  View* target = loop[static_cast<std::size_t>(next)];
  // The loop was read before editing ended; a delegate may have taken views away since.
  for (View* v : w->keyViewLoop()) {
    // Only the pointer's value is compared, so a target that has gone is never followed; in that
    // case the keyboard stays with the window.
    if (v == target) {
      w->makeFirstResponder(target);
      return;
    }
  }
}

void TextField::mouseDown(const Event& event) {
  // Pressing the field made it first responder; the click goes on to its editor to place
  // the caret.
  if (editor_) {
    editor_->mouseDown(event);
    return;
  }
  Control::mouseDown(event);
}

// Routed like the press, so that dragging out a selection carries on in the editor that received
// the click.
void TextField::mouseDragged(const Event& event) {
  if (editor_) {
    editor_->mouseDragged(event);
    return;
  }
  Control::mouseDragged(event);
}

void TextField::mouseUp(const Event& event) {
  if (editor_) {
    editor_->mouseUp(event);
    return;
  }
  Control::mouseUp(event);
}

void TextField::viewWillMoveToWindow(Window* next) {
  // A field that leaves its window while edited ends its editing there first, so that the
  // window's keyboard never stays with an editor outside it.
  if (editor_ && window() && next != window()) {
    Window* w = window();
    // With the keyboard in the editor, the window has to end the editing so that its first
    // responder changes too. Otherwise taking the string back is enough, and finishEditing does so
    // without telling the delegate.
    if (w->firstResponder() == editor_.get()) {
      w->endEditingFor(this);
    } else {
      finishEditing();
    }
  }
  Control::viewWillMoveToWindow(next);
}

// MARK: Accessibility

std::string TextField::accessibilityRole() const {
  return isEditable() ? AccessibilityRole::textField : AccessibilityRole::staticText;
}

std::string TextField::accessibilityLabel() const {
  // A label set on the field wins; an editable field is otherwise named by its placeholder.
  if (std::string own = Control::accessibilityLabel(); !own.empty()) return own;
  // Text that cannot be edited is its own label, while the string of an editable field is reported
  // as its value instead.
  return isEditable() ? placeholder_ : stringValue();
}

AccessibilityValue TextField::accessibilityValue() const {
  if (!isEditable()) return {};
  return stringValue();
}

// A selection exists only while the editor is in the field, so at other times there is no range to
// report.
std::optional<TextRange> TextField::accessibilitySelectedTextRange() const {
  if (!editor_) return std::nullopt;
  return editor_->selectedRange();
}

}  // namespace platform
