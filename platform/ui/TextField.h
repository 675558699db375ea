#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Control.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/TextView.h"

namespace platform {

class TextField;

// What a text field tells the object that watches its editing. Every call comes after the
// change, with the field that changed.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  // The first change a person makes in an editing session.
  virtual void controlTextDidBeginEditing(TextField&) {}
  // Each change a person makes while editing (never a change made in code).
  virtual void controlTextDidChange(TextField&) {}
  // Editing ended: the field lost the keyboard, or Return or Tab ended it; the field holds
  // the text as typed.
  virtual void controlTextDidEndEditing(TextField&) {}
  // An editing command of the field's editor ("moveUp:", "moveDown:", "insertNewline:",
  // "cancelOperation:", "insertTab:", …): true when the delegate performed it, false lets the
  // editor perform its own.
  virtual bool doCommandBySelector(TextField&, TextView&, std::string_view) { return false; }
};

// A line of text: a label that shows it, or a field a person edits. While a field is edited
// the window's field editor (a TextView) sits inside it and is the window's first responder;
// it draws the text, the caret and the selection, and the field shows the text again when
// editing ends. Labels have no bezel and draw no background; their natural size is their
// text's plus two points on each side.
class TextField : public Control, public TextViewDelegate {
 public:
  static constexpr double horizontalPadding = 2;
  enum class BezelStyle { square, rounded };

  // An editable field with a square bezel, as the platform makes them.
  explicit TextField(std::string text = {});
  static std::shared_ptr<TextField> label(std::string text);

  // While the field is edited, the editor's text.
  const std::string& stringValue() const;
  // In code: tells no delegate; an editor in use takes the text with its caret at the end.
  void setStringValue(std::string text);
  const std::string& placeholderString() const { return placeholder_; }
  void setPlaceholderString(std::string placeholder);
  const Font& font() const { return font_; }
  // Subclasses that measure their text hear of a new font here.
  virtual void setFont(Font font);
  const DynamicColor& textColor() const { return color_; }
  void setTextColor(DynamicColor color);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment alignment);
  TextTruncation truncation() const { return truncation_; }
  void setTruncation(TextTruncation truncation);
  // A label may wrap its text by words: into its preferred width when it has one (its natural
  // size then follows the wrapped lines), else into its own width; at most
  // `maximumNumberOfLines` lines show (0: no limit).
  bool wraps() const { return wraps_; }
  void setWraps(bool on);
  int maximumNumberOfLines() const { return maximumLines_; }
  void setMaximumNumberOfLines(int lines);
  double preferredMaxLayoutWidth() const { return preferredWidth_; }
  void setPreferredMaxLayoutWidth(double width);
  // The number of lines the text takes when wrapped as it shows (before the line limit).
  int wrappedLineCount() const;
  bool isEditable() const { return editable_; }
  void setEditable(bool on);
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool on) { selectable_ = on; }
  bool isBezeled() const { return bezeled_; }
  void setBezeled(bool on);
  BezelStyle bezelStyle() const { return bezelStyle_; }
  void setBezelStyle(BezelStyle style);
  bool isBordered() const { return bordered_; }
  void setBordered(bool on);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool on);
  const DynamicColor& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(DynamicColor color);

  TextFieldDelegate* delegate() const { return delegate_; }
  void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

  // The window's field editor while this field is edited, else none.
  TextView* currentEditor() const { return editor_.get(); }
  // Starts editing with the whole text selected (or selects it all when editing already).
  void selectText();

  // Where the text goes inside the bounds: the editor's frame while editing.
  virtual Rect textRect() const;

  Size intrinsicContentSize() const override;
  Size fittingSize() const override;
  std::optional<double> firstBaselineOffsetFromTop() const override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void layout() override;
  void setFrameSize(Size size) override;

  // While edited, the field's editor has the keyboard: a click on the field's own edge goes to
  // the editor and does not end the editing to start it again.
  bool acceptsFirstResponder() const override { return isSelectable() && isEnabled() && !editor_; }
  bool canBecomeKeyView() const override { return isSelectable() && isEnabled() && !isHiddenOrHasHiddenAncestor(); }
  bool becomeFirstResponder() override;
  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;
  void viewWillMoveToWindow(Window* window) override;
  Rect focusRingMaskBounds() const override;

  std::string accessibilityRole() const override;
  std::string accessibilityLabel() const override;
  AccessibilityValue accessibilityValue() const override;
  bool isAccessibilityElement() const override { return true; }
  // The selection of the text while the field is edited.
  std::optional<TextRange> accessibilitySelectedTextRange() const;

  // TextViewDelegate, for the field editor.
  void textDidBeginEditing(TextView&) override;
  void textDidChange(TextView&) override;
  void textDidEndEditing(TextView&, TextMovement) override;
  bool textViewDoCommandBySelector(TextView&, std::string_view selector) override;
  void fieldEditorDidRequestEndEditing(TextView&, TextMovement movement) override;

 protected:
  // The room a bezel or border takes on each side.
  virtual Size textInset() const;
  // Whether the text or the placeholder shows now.
  bool showsPlaceholder() const;

 private:
  AttributedString attributed(const std::string& text, const DynamicColor& color) const;
  void finishEditing();
  void drawText(GraphicsContext& context, const std::string& text, const DynamicColor& color);
  void placeEditor();
  // The layout of a wrapping label's text, and the width of the box it wraps into.
  TextLayout wrappedLayout(const std::string& text, const DynamicColor& color) const;
  double wrapWidth() const;
  Size measure(const std::string& text, bool wrapped) const;

  std::string text_;
  std::string placeholder_;
  Font font_ = Font::system(13);
  DynamicColor color_ = DynamicColor::label();
  TextAlignment alignment_ = TextAlignment::left;
  TextTruncation truncation_ = TextTruncation::none;
  bool wraps_ = false;
  int maximumLines_ = 0;
  double preferredWidth_ = 0;
  bool editable_ = true;
  bool selectable_ = true;
  bool bezeled_ = true;
  BezelStyle bezelStyle_ = BezelStyle::square;
  bool bordered_ = false;
  bool drawsBackground_ = true;
  DynamicColor backgroundColor_ = DynamicColor::textBackground();
  TextFieldDelegate* delegate_ = nullptr;
  std::shared_ptr<TextView> editor_;
  bool placeholderDrawn_ = false;
  // The last size measured and what it was measured from: a layout asks again and again, and
  // shaping the text each time was most of a page's layout.
  struct Measured {
    std::string text;
    Font font;
    bool wrapped = false;
    double wrapWidth = 0;
    TextAlignment alignment = TextAlignment::left;
    int maximumLines = 0;
    Size inset;
    bool boxed = false;
    Size size;
    bool sameInput(const Measured& other) const {
      return text == other.text && font == other.font && wrapped == other.wrapped && wrapWidth == other.wrapWidth &&
             alignment == other.alignment && maximumLines == other.maximumLines && inset == other.inset &&
             boxed == other.boxed;
    }
  };
  mutable std::optional<Measured> measured_;
};

// The fonts of the system's own chrome.
namespace SystemFont {
inline constexpr double systemFontSize = 13;
inline constexpr double smallSystemFontSize = 11;
inline Font titleBarFont(double size) { return Font::system(size, FontWeight::bold); }
}  // namespace SystemFont

}  // namespace platform
