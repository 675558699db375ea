#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"

namespace platform {

// A range of text in UTF-8 bytes. Ranges that editing hands out always start and end between
// user-perceived characters; ranges handed in are moved onto such places.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  std::size_t end() const { return location + length; }
  bool contains(std::size_t index) const { return index >= location && index < end(); }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// What an input method talks to: the text view the keyboard types into. Key events reach the
// view first; the view offers each to the application's TextInputContext (the display's input
// method: compose sequences, an input-method framework), and what the method composes comes
// back here as marked text (a composition in progress, drawn underlined) and finally as
// inserted text. A key the method does not take goes on to the view's key bindings.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;

  // Puts `text` in place of `replacement` (none: the marked text if there is any, else the
  // selection) and ends any composition; the caret follows the inserted text.
  virtual void insertText(std::string_view text, std::optional<TextRange> replacement = std::nullopt) = 0;
  // Shows `text` as the composition, in place of `replacement` (none: the marked text if there
  // is any, else the selection). `selection` is the caret or selection inside `text`. An empty
  // text ends the composition and removes it.
  virtual void setMarkedText(std::string_view text, TextRange selection,
                             std::optional<TextRange> replacement = std::nullopt) = 0;
  // Accepts the composition as it stands: its text stays, no longer marked.
  virtual void unmarkText() = 0;
  virtual bool hasMarkedText() const = 0;
  virtual std::optional<TextRange> markedRange() const = 0;
  virtual TextRange selectedRange() const = 0;
  // The text of a range (clamped to the text), for methods that read around the caret.
  virtual std::string substring(TextRange range) const = 0;
  virtual std::size_t textLength() const = 0;
  // Where a range is shown, in screen coordinates (bottom-left origin): the box of its first
  // line, so that a candidate window sits beside the composition. `actual` receives the part
  // of the range that box covers.
  virtual Rect firstRectForCharacterRange(TextRange range, TextRange* actual = nullptr) const = 0;
  // The place between characters nearest to a point in screen coordinates; none when the
  // point is outside the view.
  virtual std::optional<std::size_t> characterIndexForPoint(Point screenPoint) const = 0;
  // An editing command by its selector name ("moveLeft:", "insertNewline:", "deleteBackward:").
  virtual void doCommandBySelector(std::string_view selector) = 0;
};

// The display's input method, installed on the application (Application::setTextInputContext).
// The X11 display installs one that runs xkbcommon compose sequences and, where one answers,
// an input-method framework; without one, keys go straight to the key bindings.
class TextInputContext {
 public:
  virtual ~TextInputContext() = default;
  // Offered every key down (and key up) for `client` before its key bindings; true when the
  // method took the event. It may answer later through the client it finds with
  // currentClient(): a method never keeps a client past the call.
  virtual bool handleEvent(const Event& event, TextInputClient& client) = 0;
  // The client became, or stopped being, the one the keyboard types into.
  virtual void activate(TextInputClient&) {}
  virtual void deactivate(TextInputClient&) {}
  // The client's text changed under the composition (set from outside, editing ended): the
  // method forgets what it was composing.
  virtual void discardMarkedText(TextInputClient&) {}
  // The caret or the composition moved on screen: a candidate window follows it.
  virtual void invalidateCharacterCoordinates(TextInputClient&) {}

  // The text view that the key window's keyboard goes to now, if any.
  static TextInputClient* currentClient();
};

}  // namespace platform
