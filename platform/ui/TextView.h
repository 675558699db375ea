#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/TextInputClient.h"
#include "platform/ui/View.h"

namespace platform {

class TextView;

// How editing ended: by Return, Tab, Shift-Tab, Escape, or otherwise (focus went elsewhere).
enum class TextMovement { other, returnKey, tab, backtab, cancel };

// What a text view tells the object that watches it. Every call comes after the change. A
// field's editor has the field as its delegate, which passes the calls on to its own delegate.
class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  // The first change a person makes after the view took the keyboard.
  virtual void textDidBeginEditing(TextView&) {}
  // Each change a person makes (typing, deleting, pasting, undo); never a change made in code.
  virtual void textDidChange(TextView&) {}
  // The view gave up the keyboard (or a field's editing ended by Return or Tab).
  virtual void textDidEndEditing(TextView&, TextMovement) {}
  virtual void textViewDidChangeSelection(TextView&) {}
  // An editing command ("moveDown:", "insertNewline:", "cancelOperation:"): true when the
  // delegate performed it; false lets the view perform its own.
  virtual bool textViewDoCommandBySelector(TextView&, std::string_view) { return false; }
  // A field editor was asked to end editing by Return, Tab or Shift-Tab; the field does it.
  virtual void fieldEditorDidRequestEndEditing(TextView&, TextMovement) {}
};

// An editable text: one line as a field's editor, or many lines as a text view of its own.
// It draws its text, the selection, the caret (blinking while it has the keyboard) and the
// composition of an input method (underlined), and takes the platform's editing keys: arrows
// with Shift, Option and Command (Control counts as Command, as Linux users press it), Home and
// End, deleting by character, word and line, select all, cut, copy and paste through the
// application's TextClipboard, undo and redo. Places in the text are UTF-8 byte offsets that
// always lie between user-perceived characters.
class TextView : public View, public TextInputClient {
 public:
  // The caret is on this long, then off as long.
  static constexpr std::chrono::milliseconds blinkInterval{500};
  // The most text a view holds from pastes, in bytes: a paste that would take it past this is
  // not read beyond it and pastes nothing (the log says so). More than any field or snippet
  // needs, and far below what makes laying out the text slow.
  static constexpr std::size_t largestText = std::size_t{64} << 10;
  // The longest a paste waits for the clipboard's owner to hand its text over; the view (and
  // the window it is in) is frozen while it waits.
  static constexpr std::chrono::milliseconds pasteWait{2000};

  explicit TextView(Rect frame = {});
  ~TextView() override;

  // The text. Setting it in code reports no change of text (only the caret's move), ends any
  // composition, puts the caret at the end and forgets the undo steps.
  const std::string& string() const { return text_; }
  void setString(std::string text);

  const Font& font() const { return font_; }
  void setFont(Font font);
  const DynamicColor& textColor() const { return textColor_; }
  void setTextColor(DynamicColor color);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment alignment);
  // The caret's colour; none: the text colour. A clear caret is never drawn and never blinks.
  std::optional<DynamicColor> insertionPointColor() const { return insertionPointColor_; }
  void setInsertionPointColor(std::optional<DynamicColor> color);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool on);
  const DynamicColor& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(DynamicColor color);
  // Room between the bounds and the text.
  Size textContainerInset() const { return inset_; }
  void setTextContainerInset(Size inset);

  bool isEditable() const { return editable_; }
  void setEditable(bool on);
  bool isSelectable() const { return selectable_ || editable_; }
  void setSelectable(bool on) { selectable_ = on; }
  // One line, as a field's editor: Return, Tab and Shift-Tab end editing instead of entering
  // a line break or a tab, Up and Down go to the start and the end, line breaks that arrive
  // (pasted, composed) become spaces, and a text wider than the view scrolls sideways.
  bool isFieldEditor() const { return fieldEditor_; }
  void setFieldEditor(bool on);
  // Grows and shrinks its height to the text (never below minSize), as a scroll view's
  // document does.
  bool isVerticallyResizable() const { return verticallyResizable_; }
  void setVerticallyResizable(bool on);
  Size minSize() const { return minSize_; }
  void setMinSize(Size size);
  void sizeToFit();

  bool allowsUndo() const { return allowsUndo_; }
  void setAllowsUndo(bool on) { allowsUndo_ = on; }
  UndoManager& undoManager() { return undo_; }

  TextViewDelegate* delegate() const { return delegate_; }
  void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

  // Selection and caret.
  TextRange selectedRange() const override;
  // Clamped to the text and moved onto places between characters.
  void setSelectedRange(TextRange range);
  void selectAll();
  // The caret is drawn now (it blinks while the view has the keyboard of the key window).
  bool isCaretVisible() const;
  bool isBlinking() const { return static_cast<bool>(blink_); }

  // Where things are, in the view's own coordinates (flipped: y grows downwards).
  Rect caretRect() const;
  std::vector<Rect> rectsForCharacterRange(TextRange range) const;
  std::size_t characterIndexForViewPoint(Point point) const;
  // The height the text needs at the current width, insets included.
  double usedHeight() const;

  // Commands by selector name; true when the name is one the view knows. The delegate is
  // asked first through doCommandBySelector.
  bool performStandardCommand(std::string_view selector);
  // Turns a key press into a command or typed text, as the platform's key bindings do.
  void interpretKeyEvent(const Event& event);
  // The selector a key press stands for, if any (none for keys that type text).
  static std::optional<std::string> commandForKeyEvent(const Event& event);

  // Observers of every text view's selection changes, as editors of fields come and go.
  using ObserverToken = std::uint64_t;
  static ObserverToken observeSelectionChanges(std::function<void(TextView&)> observer);
  static void removeSelectionObserver(ObserverToken token);

  // TextInputClient.
  void insertText(std::string_view text, std::optional<TextRange> replacement = std::nullopt) override;
  void setMarkedText(std::string_view text, TextRange selection,
                     std::optional<TextRange> replacement = std::nullopt) override;
  void unmarkText() override;
  bool hasMarkedText() const override { return marked_.has_value(); }
  std::optional<TextRange> markedRange() const override { return marked_; }
  std::string substring(TextRange range) const override;
  std::size_t textLength() const override { return text_.size(); }
  Rect firstRectForCharacterRange(TextRange range, TextRange* actual = nullptr) const override;
  std::optional<std::size_t> characterIndexForPoint(Point screenPoint) const override;
  void doCommandBySelector(std::string_view selector) override;

  // View and responder.
  bool isFlipped() const override { return true; }
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void setFrameSize(Size size) override;
  bool acceptsFirstResponder() const override { return isSelectable(); }
  // A field's editor is reached through its field, never on its own.
  bool canBecomeKeyView() const override { return !fieldEditor_ && View::canBecomeKeyView(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void keyDown(const Event& event) override;
  void keyUp(const Event& event) override;
  bool performKeyEquivalent(const Event& event) override;
  void mouseDown(const Event& event) override;
  void mouseDragged(const Event& event) override;
  void mouseUp(const Event& event) override;
  void cancelOperation() override;
  void viewDidMoveToWindow() override;
  Rect focusRingMaskBounds() const override;

  std::string accessibilityRole() const override;
  AccessibilityValue accessibilityValue() const override { return text_; }
  bool isAccessibilityElement() const override { return !fieldEditor_; }
  TextRange accessibilitySelectedTextRange() const { return selectedRange(); }

 private:
  enum class EditKind { typing, deleteBackward, deleteForward, other };
  struct Edit;
  enum class Granularity { character, word, line };

  const TextLayout& layout() const;
  void invalidateLayout();
  Point textOrigin() const;
  void scrollCaretIntoView();
  std::size_t snap(std::size_t index) const;
  TextRange wordAt(std::size_t index) const;
  TextRange lineAt(std::size_t index) const;
  TextRange extend(TextRange anchor, std::size_t index, Granularity granularity) const;

  // The one way text changes: replaces `range` with `text`, selects `selection` afterwards,
  // records the undo step and tells the delegate.
  void replace(TextRange range, std::string text, TextRange selectionAfter, EditKind kind, bool byPerson = true);
  void replaceRaw(TextRange range, const std::string& text);
  void applyEdit(const std::shared_ptr<Edit>& edit);
  std::string cleaned(std::string_view text) const;
  void deleteRange(TextRange range, EditKind kind);

  void setSelection(std::size_t anchor, std::size_t head, bool keepGoal = false);
  void selectionDidChange();
  void moveTo(std::size_t index, bool extending, bool keepGoal = false);
  std::size_t lineStartOf(std::size_t index) const;
  std::size_t lineEndOf(std::size_t index) const;
  std::size_t verticalMove(std::size_t from, int lines, double goalX) const;

  void restartBlink();
  void stopBlink();
  void scheduleBlink();
  bool wantsCaret() const;
  bool hasKeyboard() const;

  std::string text_;
  std::size_t anchor_ = 0;
  std::size_t head_ = 0;
  std::optional<TextRange> marked_;
  std::optional<double> goalX_;
  Font font_ = Font::system(13);
  DynamicColor textColor_ = DynamicColor::text();
  TextAlignment alignment_ = TextAlignment::left;
  std::optional<DynamicColor> insertionPointColor_;
  bool drawsBackground_ = false;
  DynamicColor backgroundColor_ = DynamicColor::textBackground();
  Size inset_;
  bool editable_ = true;
  bool selectable_ = true;
  bool fieldEditor_ = false;
  bool verticallyResizable_ = false;
  Size minSize_;
  bool allowsUndo_ = true;
  UndoManager undo_;
  std::weak_ptr<Edit> coalescing_;
  std::size_t coalescingCount_ = 0;
  TextViewDelegate* delegate_ = nullptr;
  bool began_ = false;
  double scrollX_ = 0;

  mutable std::optional<TextLayout> layout_;
  mutable double layoutWidth_ = -1;
  mutable Color layoutColor_;

  // What a composition replaced when it began, so that its end is one undo step.
  struct Composition {
    std::string replaced;
    TextRange selectionBefore;
    std::weak_ptr<Edit> coalescing;
  };
  Composition composition_;
  // The text changed in a way the next replace must report even if it changes nothing more.
  bool pendingChange_ = false;
  bool settingString_ = false;

  bool caretOn_ = true;
  WorkItem blink_;

  bool tracking_ = false;
  Granularity granularity_ = Granularity::character;
  TextRange trackAnchor_;
};

}  // namespace platform
