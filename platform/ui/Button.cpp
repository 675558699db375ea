/*
 * Measures, draws and presses a push button. Title, symbol and font give contentSize, which
 * intrinsicContentSize pads for the bezel and draw uses again to centre symbol and title as one
 * block. Mouse clicks, the key equivalent, the space bar and accessibility presses end in
 * performClick, which sends the action if the button is enabled. Setters that alter what is
 * measured also invalidate the intrinsic size, while colour setters just ask for a redraw.
 */
#include "platform/ui/Button.h"

#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/Window.h"

namespace platform {

Button::Button(std::string title) : title_(std::move(title)) {}

void Button::setTitle(std::string title) {
  title_ = std::move(title);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Button::setHasDestructiveAction(bool on) {
  destructive_ = on;
  setNeedsDisplay();
}

void Button::performClick() {
  if (!isEnabled()) return;
  sendAction();
}

Size Button::symbolSize() const { return symbol_.size(); }

Size Button::contentSize() const {
  Size symbol = symbolSize();
  Size text;
  // Without title and symbol a space is measured, so that an empty button still has a line's
  // height, though its width counts as 0. With a symbol alone no text is measured and the symbol
  // sets both dimensions.
  if (!title_.empty() || symbol.width <= 0) {
    text = TextLayout::measure(AttributedString(title_.empty() ? " " : title_, TextAttributes{font_, Color::black(), 0}));
    text = {title_.empty() ? 0 : std::ceil(text.width), std::ceil(text.height)};
  }
  double gap = symbol.width > 0 && text.width > 0 ? symbolGap : 0;
  return {symbol.width + gap + text.width, std::max(symbol.height, text.height)};
}

Size Button::intrinsicContentSize() const {
  Size content = contentSize();
  if (!bordered_) return content;
  // The bezel adds 28 to the content's width and fixes the height: content 40 wide gives 68 by 22,
  // and content 2 wide gives the minimum of 32.
  return {std::max(32.0, content.width + 28), height};
}

Size Button::fittingSize() const {
  Size i = intrinsicContentSize();
  Size c = View::fittingSize();
  // The base class's answer can enlarge the button but not take it below its intrinsic size.
  return {std::max(i.width, c.width), std::max(i.height, c.height)};
}

std::optional<double> Button::firstBaselineOffsetFromTop() const {
  double line = font_.metrics().lineHeight();
  // Taken from the intrinsic height, not the current bounds, so the answer does not depend on the
  // frame the button has when it is asked.
  return (intrinsicContentSize().height - line) / 2 + font_.defaultBaselineOffset();
}

void Button::draw(GraphicsContext& c, const Rect&) {
  // Half a unit in, the border's line of width 1 is centred on this path and stays within the
  // bounds.
  Rect b = bounds().insetBy(0.5, 0.5);
  bool dark = Appearance::currentDrawing()->isDark();
  bool filled = (isDefaultButton() || bezelColor_) && isEnabled() && !destructive_;
  Color fill = highlighted_ ? (dark ? Color::white(0.35) : Color::white(0.85))
                            : (dark ? Color::white(0.45, 1) : Color::white(1));
  if (filled) {
    fill = bezelColor_ ? bezelColor_->resolved() : DynamicColor::controlAccent().resolved();
    if (highlighted_) fill = fill.withAlpha(0.8);
  }
  if (bordered_) {
    c.setFillColor(fill);
    c.fill(Path::roundedRect(b, 5, CornerCurve::continuous));
    c.setStrokeColor(DynamicColor::separator().resolved().withAlpha(dark ? 0.2 : 0.2));
    c.setLineWidth(1);
    c.stroke(Path::roundedRect(b, 5, CornerCurve::continuous));
  }
  // The first case that holds wins: a disabled button ignores its tint, and a tint overrides both
  // the destructive red and the white used on a filled bezel.
  Color text = !isEnabled() ? DynamicColor::tertiaryLabel().resolved()
               : tint_        ? tint_->resolved()
               : destructive_ ? DynamicColor::systemRed().resolved()
               : filled       ? Color::white(1)
                              : DynamicColor::label().resolved();
  // Symbol and title stand together in the middle; a title too long for the room left is cut.
  Size symbol = symbolSize();
  double x = 0, room = bounds().width();
  if (symbol.width > 0) {
    Size content = contentSize();
    // With bounds 100 wide, a symbol of 13 and a title of 40, the content is 57, left is 21.5, the
    // title starts at 38.5 and has 40 of room. In bounds 40 wide, left is 0 and the title is cut
    // to 23.
    double left = std::max(0.0, (bounds().width() - content.width) / 2);
    if (auto image = symbol_.image(text, backingScaleFactor())) {
      c.drawImage(*image, {left, (bounds().height() - symbol.height) / 2, symbol.width, symbol.height});
    }
    x = left + symbol.width + symbolGap;
    room = std::max(0.0, bounds().width() - left - x);
  }
  if (title_.empty()) return;
  TextLayoutOptions options;
  options.width = room;
  options.alignment = symbol.width > 0 ? TextAlignment::left : TextAlignment::center;
  options.truncation = TextTruncation::tail;
  TextLayout layout(AttributedString(title_, TextAttributes{font_, text, 0}), options);
  double y = (bounds().height() - layout.size().height) / 2;
  layout.draw(c, {x, isFlipped() ? y : bounds().height() - y - layout.size().height});
}

std::string Button::accessibilityLabel() const {
  std::string given = AccessibilityElement::accessibilityLabel();
  return given.empty() ? title_ : given;
}

void Button::setBordered(bool on) {
  if (bordered_ == on) return;
  bordered_ = on;
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

bool Button::setSymbol(std::string_view name, double pointSize, FontWeight weight) {
  // The size is invalidated for an unknown name too, since a symbol shown before is then gone.
  bool known = symbol_.choose(name, pointSize, weight);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
  return known;
}

void Button::setContentTintColor(std::optional<DynamicColor> color) {
  tint_ = std::move(color);
  setNeedsDisplay();
}

void Button::setBezelColor(std::optional<DynamicColor> color) {
  bezelColor_ = std::move(color);
  setNeedsDisplay();
}

void Button::mouseDown(const Event&) {
  if (!isEnabled()) return;
  highlighted_ = true;
  setNeedsDisplay();
}

void Button::mouseDragged(const Event& event) {
  if (!isEnabled()) return;
  // The highlight follows the pointer out of the button and back in, showing whether a release
  // here would press it.
  bool inside = bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
  if (inside != highlighted_) {
    highlighted_ = inside;
    setNeedsDisplay();
  }
}

void Button::mouseUp(const Event& event) {
  if (!isEnabled()) return;
  bool inside = bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
  // Cleared before the action is sent, so that code run by the action finds the button no longer
  // highlighted.
  highlighted_ = false;
  setNeedsDisplay();
  if (inside) performClick();
}

bool Button::performKeyEquivalent(const Event& event) {
  if (keyEquivalent_.empty() || !isEnabled() || isHiddenOrHasHiddenAncestor()) return false;
  constexpr std::uint64_t chord = ModifierFlag::command | ModifierFlag::control | ModifierFlag::option | ModifierFlag::shift;
  // Return is recognised by its key code, other equivalents by the characters typed. The four
  // chord modifiers must then match exactly, so Shift-Return does not press a button whose mask is
  // 0; flags outside the chord are ignored.
  bool match = keyEquivalent_ == "\r" ? event.keyCode == KeyCode::returnKey : event.charactersIgnoringModifiers == keyEquivalent_;
  if (!match || (event.modifierFlags & chord) != (keyModifiers_ & chord)) return false;
  performClick();
  return true;
}

bool Button::acceptsFirstResponder() const { return isEnabled() && displayOptions().fullKeyboardAccess; }

void Button::keyDown(const Event& event) {
  if (event.keyCode == KeyCode::space) {
    performClick();
    return;
  }
  Control::keyDown(event);
}

bool Button::accessibilityPerformPress() {
  // Checked here although performClick checks too, because performClick returns nothing and the
  // caller must learn that the press was refused.
  if (!isEnabled()) return false;
  performClick();
  return true;
}

}  // namespace platform
