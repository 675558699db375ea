#include <gtest/gtest.h>

#include <random>
#include <variant>

#include <glib.h>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/HeadlessDisplayServer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TextClipboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

constexpr std::uint64_t kShift = ModifierFlag::shift;
constexpr std::uint64_t kOption = ModifierFlag::option;
constexpr std::uint64_t kControl = ModifierFlag::control;  // Command's stand-in on Linux
constexpr std::uint64_t kCommand = ModifierFlag::command;

// A key press: an arrow (with its function-key character), a named key, or a chord on a
// letter.
struct Key {
  std::uint16_t code;
  std::uint64_t flags = 0;
  std::string characters = {};
};
using Step = std::variant<std::string, Key>;

Key left(std::uint64_t f = 0) { return {KeyCode::leftArrow, f}; }
Key right(std::uint64_t f = 0) { return {KeyCode::rightArrow, f}; }
Key up(std::uint64_t f = 0) { return {KeyCode::upArrow, f}; }
Key down(std::uint64_t f = 0) { return {KeyCode::downArrow, f}; }
Key backspace(std::uint64_t f = 0) { return {KeyCode::deleteKey, f, "\x7f"}; }
Key forwardDelete(std::uint64_t f = 0) { return {KeyCode::forwardDelete, f}; }
Key letter(char c, std::uint16_t code, std::uint64_t f) { return {code, f, std::string(1, c)}; }

Event eventFor(const Key& k) {
  if (k.code >= KeyCode::leftArrow && k.code <= KeyCode::upArrow) return Event::arrow(k.code, k.flags);
  Event e = Event::keyDown(k.code, k.characters, k.flags);
  return e;
}

// A key window with editable fields, the first one being edited.
struct Editing {
  testing::UIEnvironment env;
  Window window{{100, 200, 320, 120}, WindowStyle::titled};
  std::shared_ptr<TextField> field = std::make_shared<TextField>();
  std::shared_ptr<TextField> other = std::make_shared<TextField>();

  Editing() {
    field->setFrame({10, 70, 300, 22});
    other->setFrame({10, 30, 300, 22});
    window.contentView()->addSubview(field);
    window.contentView()->addSubview(other);
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(field.get());
  }
  TextView& editor() { return *field->currentEditor(); }
  void press(const Key& k) { window.sendEvent(eventFor(k)); }
  void type(const std::string& text) {
    // One key press per typed string, as an input method commits a whole character.
    window.sendEvent(Event::keyDown(0, text));
  }
  void run(const std::vector<Step>& steps) {
    for (const auto& s : steps) {
      if (auto* t = std::get_if<std::string>(&s)) {
        type(*t);
      } else {
        press(std::get<Key>(s));
      }
    }
  }
};

// The editor's state in one string: "|" is the caret, "[" and "]" hold the selection, "{"
// and "}" the marked text.
std::string state(const TextView& v) {
  std::string t = v.string();
  TextRange s = v.selectedRange();
  auto m = v.markedRange();
  std::string out;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (s.length == 0 && i == s.location) out += '|';
    if (s.length > 0 && i == s.end()) out += ']';
    if (m && i == m->end() && m->length > 0) out += '}';
    if (m && i == m->location) out += '{';
    if (s.length > 0 && i == s.location) out += '[';
    if (i < t.size()) out += t[i];
  }
  return out;
}

// Sets the editor's text and selection from a state string.
void load(TextView& v, std::string s) {
  std::size_t caret = s.find('|'), open = s.find('['), close = s.find(']');
  std::string text;
  for (char c : s)
    if (c != '|' && c != '[' && c != ']') text += c;
  v.setString(text);
  if (caret != std::string::npos) {
    v.setSelectedRange({caret, 0});
  } else if (open != std::string::npos) {
    v.setSelectedRange({open, close - open - 1});
  }
}

TEST(TextEditing, KeySequencesEditTheField) {
  struct Case {
    const char* what;
    std::string start;
    std::vector<Step> steps;
    std::string expected;
  };
  const std::string thumbs = "\U0001F44D\U0001F3FD";  // with a skin-tone modifier
  const std::string flag = "\U0001F1E9\U0001F1F0";
  const std::string eAcute = "e\u0301";  // a letter and a combining accent
  const std::vector<Case> cases = {
      {"typing", "|", {std::string("K"), std::string("i"), std::string("v"), std::string("o")}, "Kivo|"},
      {"typing in the middle", "Kivo|", {left(), left(), std::string("x")}, "Kix|vo"},
      {"Danish letters", "|", {std::string("æ"), std::string("ø"), std::string("å"), left(kShift)}, "æø[å]"},
      {"Shift extends, typing replaces", "Kivo|", {left(kShift), left(kShift), std::string("X")}, "KiX|"},
      {"Shift back and forth keeps the anchor", "Kivo|", {left(kShift), left(kShift), right(kShift)}, "Kiv[o]"},
      {"arrows collapse a selection", "K[iv]o", {right()}, "Kiv|o"},
      {"left collapses to the start", "K[iv]o", {left()}, "K|ivo"},
      {"Command-Left and -Right: line ends", "Ki|vo", {left(kCommand)}, "|Kivo"},
      {"Control works as Command", "Ki|vo", {right(kControl)}, "Kivo|"},
      {"Command-Shift-Left selects to the start", "Kivo|", {left(kCommand | kShift)}, "[Kivo]"},
      {"Home and End", "Ki|vo", {Key{KeyCode::home}, std::string("<"), Key{KeyCode::end}, std::string(">")}, "<Kivo>|"},
      {"Shift-End", "K|ivo", {Key{KeyCode::end, kShift}}, "K[ivo]"},
      {"Option moves by words", "hello wide world|", {left(kOption), left(kOption)}, "hello |wide world"},
      {"Option-Shift-Right selects a word", "hello |wide world", {right(kOption | kShift)}, "hello [wide] world"},
      {"Option-Right from inside a word", "he|llo world", {right(kOption)}, "hello| world"},
      {"Up and Down go to the ends of one line", "Ki|vo", {up(), std::string("^"), down()}, "^Kivo|"},
      {"Shift-Up selects to the start", "Ki|vo", {up(kShift)}, "[Ki]vo"},
      {"Backspace", "abc|", {backspace()}, "ab|"},
      {"Backspace takes a letter with its accent", "x" + eAcute + "|", {backspace()}, "x|"},
      {"Backspace takes an emoji with its modifier", "a" + thumbs + "|", {backspace()}, "a|"},
      {"Backspace takes a flag whole", flag + "|", {backspace()}, "|"},
      {"arrows step over an emoji", "a" + thumbs + "b|", {left(), left(), std::string("<")}, "a<|" + thumbs + "b"},
      {"arrows step over an accent", eAcute + "|", {left(), std::string(">")}, ">|" + eAcute},
      {"Shift-Left selects a whole emoji", "a" + thumbs + "|", {left(kShift)}, "a[" + thumbs + "]"},
      {"Backspace deletes a selection", "a[bc]d", {backspace()}, "a|d"},
      {"Backspace at the start does nothing", "|abc", {backspace()}, "|abc"},
      {"forward delete", "|abc", {forwardDelete()}, "|bc"},
      {"forward delete at the end does nothing", "abc|", {forwardDelete()}, "abc|"},
      {"Option-Backspace deletes a word", "hello wide world|", {backspace(kOption)}, "hello wide |"},
      {"Option-forward delete deletes a word", "|hello world", {forwardDelete(kOption)}, "| world"},
      {"Command-Backspace deletes to the line's start", "hello wo|rld", {backspace(kCommand)}, "|rld"},
      {"Control-Backspace is Command-Backspace", "hello|", {backspace(kControl)}, "|"},
      {"Command-forward delete deletes to the end", "hel|lo", {forwardDelete(kCommand)}, "hel|"},
      {"select all, then type over", "Ki|vo", {letter('a', KeyCode::a, kControl), std::string("x")}, "x|"},
      {"a chord without a binding types nothing", "ab|", {letter('q', KeyCode::q, kControl)}, "ab|"},
      {"control characters type nothing", "ab|", {std::string("\x01")}, "ab|"},
  };
  for (const auto& c : cases) {
    Editing e;
    load(e.editor(), c.start);
    e.run(c.steps);
    EXPECT_EQ(state(e.editor()), c.expected) << c.what;
    EXPECT_EQ(e.field->stringValue(), e.editor().string()) << c.what;
  }
}

// A clipboard that records what it was given.
struct RecordingClipboard final : TextClipboard {
  std::optional<std::string> text;
  int writes = 0;
  std::expected<std::string, Refusal> readString(std::size_t largest, std::chrono::milliseconds) override {
    if (!text) return std::unexpected(Refusal::noText);
    if (text->size() > largest) return std::unexpected(Refusal::tooLarge);
    return *text;
  }
  void writeString(std::string_view t) override {
    text = std::string(t);
    ++writes;
  }
};

TEST(TextEditing, CutCopyAndPasteGoThroughTheApplicationsClipboard) {
  Editing e;
  auto clipboard = std::make_shared<RecordingClipboard>();
  Application::shared().setTextClipboard(clipboard);
  load(e.editor(), "Kivo [launcher]");
  e.press(letter('c', KeyCode::c, kControl));
  EXPECT_EQ(clipboard->text, "launcher");
  e.press(letter('x', KeyCode::x, kCommand));
  EXPECT_EQ(state(e.editor()), "Kivo |");
  e.press(letter('v', KeyCode::v, kControl));
  e.press(letter('v', KeyCode::v, kControl));
  EXPECT_EQ(state(e.editor()), "Kivo launcherlauncher|");
  // Copying nothing leaves the clipboard alone; line breaks pasted into one line are spaces.
  load(e.editor(), "ab|");
  e.press(letter('c', KeyCode::c, kControl));
  EXPECT_EQ(clipboard->writes, 2);
  clipboard->text = "one\r\ntwo\nthree";
  e.press(letter('v', KeyCode::v, kControl));
  EXPECT_EQ(state(e.editor()), "abone two three|");
  // An empty clipboard pastes nothing.
  clipboard->text.reset();
  e.press(letter('v', KeyCode::v, kControl));
  EXPECT_EQ(state(e.editor()), "abone two three|");
  // A paste takes no more than a text view holds, the selection's bytes counting as room;
  // past that nothing is pasted.
  load(e.editor(), "ab[cd]");
  clipboard->text = std::string(TextView::largestText - 2, 'x');
  e.press(letter('v', KeyCode::v, kControl));
  EXPECT_EQ(e.editor().string().size(), TextView::largestText);
  EXPECT_TRUE(e.editor().string().starts_with("abxx"));
  clipboard->text = "y";
  e.press(letter('v', KeyCode::v, kControl));
  EXPECT_EQ(e.editor().string().size(), TextView::largestText);
  EXPECT_EQ(e.editor().string().find('y'), std::string::npos);
  // Keys typed on a layout without Latin letters find the chord by its key.
  load(e.editor(), "[Kivo]");
  Event cyrillic = Event::keyDown(KeyCode::c, "\u0441", kControl);
  e.window.sendEvent(cyrillic);
  EXPECT_EQ(clipboard->text, "Kivo");
}

TEST(TextEditing, UndoAndRedoTakeBackWholeSteps) {
  Editing e;
  auto undo = [&] { e.press(letter('z', KeyCode::z, kControl)); };
  auto redo = [&] { e.press(letter('z', KeyCode::z, kControl | kShift)); };
  e.run({std::string("a"), std::string("b"), std::string("c")});
  e.press(left());
  e.type("X");
  e.run({backspace(), backspace()});
  EXPECT_EQ(state(e.editor()), "a|c");
  undo();  // the two backspaces are one step
  EXPECT_EQ(state(e.editor()), "abX|c");
  undo();  // the X typed after the caret moved
  EXPECT_EQ(state(e.editor()), "ab|c");
  undo();  // the typing
  EXPECT_EQ(state(e.editor()), "|");
  undo();  // nothing more
  EXPECT_EQ(state(e.editor()), "|");
  redo();
  EXPECT_EQ(state(e.editor()), "abc|");
  redo();
  EXPECT_EQ(state(e.editor()), "abX|c");
  // A new change forgets the redo.
  e.type("!");
  redo();
  EXPECT_EQ(state(e.editor()), "abX!|c");
  // A paste over a selection is one step that gives the selection back.
  Application::shared().textClipboard().writeString("pasted");
  load(e.editor(), "ab[X!]c");
  e.press(letter('v', KeyCode::v, kControl));
  EXPECT_EQ(state(e.editor()), "abpasted|c");
  undo();
  EXPECT_EQ(state(e.editor()), "ab[X!]c");
  // Text set in code starts afresh.
  e.field->setStringValue("new");
  undo();
  EXPECT_EQ(state(e.editor()), "new|");
}

// A delegate that writes down what it hears, and answers the commands it is told to.
struct Recorder final : TextFieldDelegate {
  std::vector<std::string> log;
  std::vector<std::string> handles;
  void controlTextDidBeginEditing(TextField& f) override { log.push_back("begin " + f.stringValue()); }
  void controlTextDidChange(TextField& f) override { log.push_back("change " + f.stringValue()); }
  void controlTextDidEndEditing(TextField& f) override { log.push_back("end " + f.stringValue()); }
  bool doCommandBySelector(TextField&, TextView&, std::string_view selector) override {
    log.push_back(std::string(selector));
    return std::find(handles.begin(), handles.end(), selector) != handles.end();
  }
};

TEST(TextEditing, NotificationsAndCommandsArriveInOrder) {
  Recorder r;  // outlives the window, whose end ends the editing it hears of
  Editing e;
  r.handles = {"moveUp:", "moveDown:", "cancelOperation:"};
  e.field->setDelegate(&r);
  int actions = 0;
  e.field->onAction = [&](Control&) { ++actions; };
  e.type("a");
  e.type("b");
  e.press(up());    // taken by the delegate: the caret stays
  e.press(left());  // left to the editor
  e.press({KeyCode::escape, 0, "\x1b"});
  EXPECT_EQ(state(e.editor()), "a|b");
  e.press({KeyCode::returnKey, 0, "\r"});
  // Return ends editing, sends the action and selects the text for the next edit.
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(state(e.editor()), "[ab]");
  e.type("c");
  e.press({KeyCode::tab, 0, "\t"});
  EXPECT_EQ(e.field->currentEditor(), nullptr);
  EXPECT_NE(e.other->currentEditor(), nullptr);
  EXPECT_EQ(e.field->stringValue(), "c");
  EXPECT_EQ(r.log, (std::vector<std::string>{"begin a", "change a", "change ab", "moveUp:", "moveLeft:",
                                             "cancelOperation:", "insertNewline:", "end ab", "begin c",
                                             "change c", "insertTab:", "end c"}));
  // Text set in code tells nobody.
  r.log.clear();
  e.field->setStringValue("quiet");
  EXPECT_TRUE(r.log.empty());
}

TEST(TextEditing, EditingEndsWhenTheKeyboardGoesElsewhere) {
  Recorder r;  // outlives the window, whose end ends the editing it hears of
  Editing e;
  e.field->setDelegate(&r);
  e.type("x");
  // A click in the other field ends this one's editing and starts the other's.
  Rect otherFrame = e.other->frame();
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseDown, {otherFrame.minX() + 5, otherFrame.midY()}));
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseUp, {otherFrame.minX() + 5, otherFrame.midY()}));
  EXPECT_EQ(e.field->currentEditor(), nullptr);
  EXPECT_EQ(e.field->stringValue(), "x");
  ASSERT_NE(e.other->currentEditor(), nullptr);
  EXPECT_EQ(e.window.firstResponder(), e.other->currentEditor());
  EXPECT_EQ(r.log.back(), "end x");
  // A click on the edited field's own bezel keeps the editing going.
  e.other->setDelegate(&r);
  r.log.clear();
  Point edge = {otherFrame.minX() + 1, otherFrame.midY()};
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseDown, edge));
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseUp, edge));
  EXPECT_EQ(e.window.firstResponder(), e.other->currentEditor());
  EXPECT_EQ(state(*e.other->currentEditor()), "|");
  EXPECT_TRUE(r.log.empty());
  // The window ends editing on request, keeping the text.
  e.type("y");
  e.window.endEditingFor(nullptr);
  EXPECT_EQ(e.other->currentEditor(), nullptr);
  EXPECT_EQ(e.other->stringValue(), "y");
  EXPECT_EQ(e.window.firstResponder(), &e.window);
}

// A delegate that takes the field out of its window when editing ends, as a page that
// rebuilds its rows does.
struct Remover final : TextFieldDelegate {
  std::shared_ptr<TextField> field;
  void controlTextDidEndEditing(TextField& f) override {
    f.removeFromSuperview();
    field.reset();
  }
};

TEST(TextEditing, AFieldTakenAwayWhileEditedLeavesNothingBehind) {
  {
    Editing e;
    e.type("a");
    e.field->removeFromSuperview();
    EXPECT_EQ(e.field->currentEditor(), nullptr);
    EXPECT_EQ(e.field->stringValue(), "a");
    EXPECT_EQ(e.window.firstResponder(), &e.window);
    e.type("b");  // goes nowhere
    EXPECT_EQ(e.field->stringValue(), "a");
  }
  {
    Remover remover;
    Editing e;
    remover.field = e.field;
    e.field->setDelegate(&remover);
    std::weak_ptr<TextField> gone = e.field;
    e.field.reset();
    e.type("a");
    e.press({KeyCode::tab, 0, "\t"});
    EXPECT_TRUE(gone.expired());
    EXPECT_NE(e.other->currentEditor(), nullptr);
  }
  {
    Remover remover;
    Editing e;
    remover.field = e.field;
    e.field->setDelegate(&remover);
    std::weak_ptr<TextField> gone = e.field;
    e.field.reset();
    e.press({KeyCode::returnKey, 0, "\r"});
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(e.window.firstResponder(), &e.window);
  }
}

// An input method that composes dead keys the way xkbcommon's compose table does: a dead acute
// shows as marked text until the next key completes it.
struct DeadKeys final : TextInputContext {
  bool composing = false;
  std::vector<std::string> log;
  bool handleEvent(const Event& event, TextInputClient& client) override {
    if (event.type != Event::Type::keyDown) return false;
    if (event.characters == "dead_acute") {
      composing = true;
      client.setMarkedText("\u00B4", {2, 0});
      return true;
    }
    if (composing && event.characters == "e") {
      composing = false;
      client.insertText("\u00E9");
      return true;
    }
    return false;
  }
  void activate(TextInputClient&) override { log.push_back("activate"); }
  void deactivate(TextInputClient&) override { log.push_back("deactivate"); }
  void discardMarkedText(TextInputClient&) override {
    composing = false;
    log.push_back("discard");
  }
};

TEST(TextEditing, InputMethodsComposeThroughMarkedText) {
  Recorder r;
  Editing e;
  auto method = std::make_shared<DeadKeys>();
  Application::shared().setTextInputContext(method);
  e.field->setDelegate(&r);
  load(e.editor(), "caf|");
  EXPECT_EQ(TextInputContext::currentClient(), &e.editor());
  e.window.sendEvent(Event::keyDown(0, "dead_acute"));
  EXPECT_EQ(state(e.editor()), "caf{\u00B4|}");
  EXPECT_TRUE(e.editor().hasMarkedText());
  e.window.sendEvent(Event::keyDown(0, "e"));
  EXPECT_EQ(state(e.editor()), "caf\u00E9|");
  EXPECT_FALSE(e.editor().hasMarkedText());
  EXPECT_EQ(r.log, (std::vector<std::string>{"begin caf\u00B4", "change caf\u00B4", "change caf\u00E9"}));
  // The whole composition is one undo step.
  e.press(letter('z', KeyCode::z, kControl));
  EXPECT_EQ(state(e.editor()), "caf|");

  // A composition replaces the selection; Escape takes the composition away; an arrow
  // accepts it as it stands.
  load(e.editor(), "a[bc]d");
  e.editor().setMarkedText("xy", {1, 0});
  EXPECT_EQ(state(e.editor()), "a{x|y}d");
  e.press({KeyCode::escape, 0, "\x1b"});
  EXPECT_EQ(state(e.editor()), "a|d");
  e.editor().setMarkedText("xy", {2, 0});
  e.press(left());
  EXPECT_EQ(state(e.editor()), "ax|yd");
  // A composition whose selection lies in it, replaced by the method with a range of its own.
  load(e.editor(), "ab|");
  e.editor().setMarkedText("ni", {2, 0});
  e.editor().setMarkedText("\u4F60", {3, 0});
  EXPECT_EQ(state(e.editor()), "ab{\u4F60|}");
  e.editor().insertText("\u4F60\u597D", TextRange{2, 3});
  EXPECT_EQ(state(e.editor()), "ab\u4F60\u597D|");
  // Text set in code drops a composition and tells the method.
  e.editor().setMarkedText("q", {1, 0});
  e.field->setStringValue("reset");
  EXPECT_FALSE(e.editor().hasMarkedText());
  EXPECT_EQ(method->log.back(), "discard");
  // Editing that ends accepts the composition, then tells the method to stop.
  e.editor().setMarkedText("z", {1, 0});
  e.window.endEditingFor(nullptr);
  EXPECT_EQ(e.field->stringValue(), "resetz");
  EXPECT_EQ(method->log.back(), "deactivate");
}

TEST(TextEditing, CharacterRectanglesAreOnTheScreen) {
  Editing e;
  load(e.editor(), "Kivo|");
  TextView& v = e.editor();
  TextRange actual;
  Rect caret = v.firstRectForCharacterRange({4, 0}, &actual);
  EXPECT_EQ(actual, (TextRange{4, 0}));
  Rect local = v.caretRect();
  Rect inWindow = v.convertRectToView(local, nullptr);
  // The window sits at (100, 200) on the screen.
  EXPECT_NEAR(caret.minX(), inWindow.minX() + 100, 1);
  EXPECT_NEAR(caret.minY(), inWindow.minY() + 200, 0.01);
  EXPECT_NEAR(caret.height(), local.height(), 0.01);
  Rect word = v.firstRectForCharacterRange({1, 2}, &actual);
  EXPECT_EQ(actual, (TextRange{1, 2}));
  EXPECT_GT(word.width(), 5);
  EXPECT_GT(word.minX(), v.firstRectForCharacterRange({0, 0}).minX());
  // Back from the screen to the character.
  EXPECT_EQ(v.characterIndexForPoint({word.minX() + 0.5, word.midY()}), 1u);
  EXPECT_EQ(v.characterIndexForPoint({0, 0}), std::nullopt);
  // Ranges past the end are clamped.
  EXPECT_NO_FATAL_FAILURE(v.firstRectForCharacterRange({40, 9}, &actual));
  EXPECT_EQ(actual, (TextRange{4, 0}));
  EXPECT_EQ(v.substring({2, 40}), "vo");
}


// The window point of a place in the editor's text, at the middle of its line.
Point pointAt(TextView& v, std::size_t index, double dx = 0.5) {
  TextRange actual;
  Rect onScreen = v.firstRectForCharacterRange({index, 0}, &actual);
  Rect inWindow = v.window()->convertRectFromScreen(onScreen);
  return {inWindow.minX() + dx, inWindow.midY()};
}

void click(Window& w, Point p, int count = 1, std::uint64_t flags = 0) {
  w.sendEvent(Event::mouse(Event::Type::leftMouseDown, p, flags, count));
  w.sendEvent(Event::mouse(Event::Type::leftMouseUp, p, flags, count));
}

TEST(TextEditing, TheMouseSelects) {
  Editing e;
  e.window.endEditingFor(nullptr);
  e.field->setStringValue("hello wide world");
  // The first click into a field that is not being edited places the caret where it lands.
  Point at7 = [&] {
    e.window.makeFirstResponder(e.field.get());
    Point p = pointAt(e.editor(), 7);
    e.window.endEditingFor(nullptr);
    return p;
  }();
  click(e.window, at7);
  ASSERT_NE(e.field->currentEditor(), nullptr);
  EXPECT_EQ(state(e.editor()), "hello w|ide world");
  // Shift-click moves the loose end; a drag from a place selects to where it goes.
  click(e.window, pointAt(e.editor(), 13), 1, kShift);
  EXPECT_EQ(state(e.editor()), "hello w[ide wo]rld");
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseDown, pointAt(e.editor(), 10)));
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseDragged, pointAt(e.editor(), 3)));
  EXPECT_EQ(state(e.editor()), "hel[lo wide] world");
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseUp, pointAt(e.editor(), 3)));
  // A double click takes the word; dragging on takes whole words; a triple click the line.
  Point inWide = pointAt(e.editor(), 8);
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseDown, inWide, 0, 2));
  EXPECT_EQ(state(e.editor()), "hello [wide] world");
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseDragged, pointAt(e.editor(), 14), 0, 2));
  EXPECT_EQ(state(e.editor()), "hello [wide world]");
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseUp, pointAt(e.editor(), 14), 0, 2));
  click(e.window, inWide, 3);
  EXPECT_EQ(state(e.editor()), "[hello wide world]");
  // Past the end of the text is the end.
  Rect f = e.field->frame();
  click(e.window, {f.maxX() - 3, f.midY()});
  EXPECT_EQ(state(e.editor()), "hello wide world|");
}

TEST(TextEditing, TheCaretBlinksOnlyWhileThereIsOneToShow) {
  Editing e;
  auto& server = dynamic_cast<HeadlessDisplayServer&>(Application::shared().displayServer());
  auto settle = [&] {
    while (e.env.loop.drain() > 0) {
    }
  };
  auto wait = [&](std::chrono::milliseconds ms) {
    e.env.clock.advance(ms);
    settle();
  };
  auto presents = [&] { return server.record(e.window)->presentCount; };
  settle();
  TextView& v = e.editor();
  EXPECT_TRUE(v.isCaretVisible());
  wait(std::chrono::milliseconds(499));
  EXPECT_TRUE(v.isCaretVisible());
  int before = presents();
  wait(std::chrono::milliseconds(2));
  EXPECT_FALSE(v.isCaretVisible());
  EXPECT_EQ(presents(), before + 1);  // each change of the caret is one frame
  // and draws only the caret's few points again.
  Rect caretInWindow = v.convertRectToView(v.caretRect(), nullptr);
  for (Rect damage : server.record(e.window)->lastDamage) {
    EXPECT_LE(damage.width(), caretInWindow.width() + 4);
    EXPECT_TRUE(damage.intersects(caretInWindow));
  }
  wait(std::chrono::milliseconds(500));
  EXPECT_TRUE(v.isCaretVisible());
  // Typing shows the caret at once and starts the wait again.
  wait(std::chrono::milliseconds(500));
  EXPECT_FALSE(v.isCaretVisible());
  e.type("a");
  EXPECT_TRUE(v.isCaretVisible());
  wait(std::chrono::milliseconds(300));
  EXPECT_TRUE(v.isCaretVisible());
  // With a selection there is no caret: nothing blinks and nothing is drawn.
  e.press(left(kShift));
  wait(std::chrono::milliseconds(20));  // the frame that shows the selection
  before = presents();
  for (int i = 0; i < 6; ++i) wait(std::chrono::milliseconds(500));
  EXPECT_FALSE(v.isBlinking());
  EXPECT_EQ(presents(), before);
  // Nor for a clear caret, nor in a window without the keyboard.
  e.press(right());
  v.setInsertionPointColor(DynamicColor::clear());
  EXPECT_FALSE(v.isBlinking());
  v.setInsertionPointColor(std::nullopt);
  EXPECT_TRUE(v.isBlinking());
  Window other({0, 0, 50, 50}, WindowStyle::titled);
  other.makeKeyAndOrderFront();
  wait(std::chrono::milliseconds(20));
  before = presents();
  for (int i = 0; i < 6; ++i) wait(std::chrono::milliseconds(500));
  EXPECT_FALSE(v.isCaretVisible());
  EXPECT_FALSE(v.isBlinking());
  EXPECT_EQ(presents(), before);
}

struct MultiLine {
  testing::UIEnvironment env;
  Window window{{0, 0, 300, 200}, WindowStyle::titled};
  std::shared_ptr<TextView> text = std::make_shared<TextView>(Rect{10, 10, 280, 60});
  MultiLine() {
    text->setFont(Font::monospaced(12));
    window.contentView()->addSubview(text);
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(text.get());
  }
  void press(const Key& k) { window.sendEvent(eventFor(k)); }
};

TEST(TextEditing, AMultiLineViewMovesByLinesAndKeepsItsColumn) {
  MultiLine m;
  load(*m.text, "first line\nab\nthird l|ine");
  m.press(up());
  EXPECT_EQ(state(*m.text), "first line\nab|\nthird line");  // a short line holds the caret at its end
  m.press(up());
  EXPECT_EQ(state(*m.text), "first l|ine\nab\nthird line");  // the column comes back
  m.press(up());
  EXPECT_EQ(state(*m.text), "|first line\nab\nthird line");
  m.press(down(kShift));
  EXPECT_EQ(state(*m.text), "[first line\n]ab\nthird line");
  m.press(right());
  m.press(right(kCommand));
  EXPECT_EQ(state(*m.text), "first line\nab|\nthird line");
  m.press(Key{KeyCode::end, kCommand});
  EXPECT_EQ(state(*m.text), "first line\nab\nthird line|");
  m.press(down());
  EXPECT_EQ(state(*m.text), "first line\nab\nthird line|");
  // Return and Tab enter a line break and a tab.
  m.window.sendEvent(Event::keyDown(KeyCode::returnKey, "\r"));
  m.window.sendEvent(Event::keyDown(KeyCode::tab, "\t"));
  EXPECT_EQ(state(*m.text), "first line\nab\nthird line\n\t|");
  // Command-Backspace at a line's start joins it to the line before.
  m.press(backspace(kCommand));
  m.press(backspace(kCommand));
  EXPECT_EQ(state(*m.text), "first line\nab\nthird line|");
  // A triple click takes the line with its break.
  Rect second = m.text->rectsForCharacterRange({12, 1}).front();
  Point p = m.text->convertPointToView({second.minX() + 1, second.midY()}, nullptr);
  m.window.sendEvent(Event::mouse(Event::Type::leftMouseDown, p, 0, 3));
  m.window.sendEvent(Event::mouse(Event::Type::leftMouseUp, p, 0, 3));
  EXPECT_EQ(state(*m.text), "first line\n[ab\n]third line");
}

TEST(TextEditing, AMultiLineViewGrowsWithItsTextAndWraps) {
  MultiLine m;
  m.text->setVerticallyResizable(true);
  m.text->setMinSize({280, 40});
  EXPECT_EQ(m.text->frame().height(), 40);
  m.text->setString("one\ntwo\nthree\nfour\nfive");
  double five = m.text->frame().height();
  EXPECT_GT(five, 40);
  EXPECT_NEAR(five, std::ceil(5 * m.text->rectsForCharacterRange({0, 3}).front().height()), 1);
  // A long line wraps at the width instead of running past it.
  m.text->setString(std::string(200, 'x') + " y");
  EXPECT_GT(m.text->frame().height(), 40);
  for (Rect r : m.text->rectsForCharacterRange({0, 202})) EXPECT_LE(r.maxX(), 280.5);
  m.text->setString("");
  EXPECT_EQ(m.text->frame().height(), 40);
}

// The one delegate of an entry sheet's fields and text views: Escape ends the sheet.
struct EndsOnEscape final : TextViewDelegate {
  int ended = 0;
  bool textViewDoCommandBySelector(TextView&, std::string_view selector) override {
    if (selector != "cancelOperation:") return false;
    ++ended;
    return true;
  }
};

TEST(TextEditing, ALongLineScrollsSidewaysWithTheCaret) {
  Editing e;
  e.field->setFrameSize({80, 22});
  TextView& v = e.editor();
  auto inside = [&] {
    Rect caret = v.caretRect();
    return caret.minX() >= v.bounds().minX() && caret.maxX() <= v.bounds().maxX();
  };
  for (int i = 0; i < 40; ++i) e.type(i % 5 == 4 ? " " : "w");
  EXPECT_TRUE(inside()) << "at the end";
  EXPECT_LT(v.rectsForCharacterRange({0, 1}).front().minX(), v.bounds().minX());  // the start scrolled away
  e.press(Key{KeyCode::home});
  EXPECT_TRUE(inside()) << "at the start";
  EXPECT_NEAR(v.rectsForCharacterRange({0, 1}).front().minX(), v.bounds().minX(), 0.5);
  e.press(Key{KeyCode::end});
  EXPECT_TRUE(inside()) << "back at the end";
  // Deleting from the end brings the text back rather than leaving room after it.
  for (int i = 0; i < 36; ++i) e.press(backspace());
  EXPECT_NEAR(v.rectsForCharacterRange({0, 1}).front().minX(), v.bounds().minX(), 0.5);
  // Clicking at the field's right edge finds the character shown there, not one scrolled away.
  for (int i = 0; i < 40; ++i) e.type("m");
  e.press(Key{KeyCode::home});
  Rect f = e.field->frame();
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseDown, {f.maxX() - 4, f.midY()}));
  e.window.sendEvent(Event::mouse(Event::Type::leftMouseUp, {f.maxX() - 4, f.midY()}));
  EXPECT_TRUE(inside());
  EXPECT_LT(v.selectedRange().location, 20u);
}

TEST(TextEditing, ATextViewInAScrollViewKeepsItsCaretInSight) {
  testing::UIEnvironment env;
  Window window({0, 0, 300, 200}, WindowStyle::titled);
  auto scroll = std::make_shared<ScrollView>(Rect{10, 10, 280, 80});
  scroll->setHasVerticalScroller(true);
  auto text = std::make_shared<TextView>(Rect{0, 0, 280, 80});
  text->setFont(Font::monospaced(12));
  text->setVerticallyResizable(true);
  text->setMinSize({280, 80});
  text->setAutoresizingMask(Autoresizing::widthSizable);
  scroll->setDocumentView(text);
  window.contentView()->addSubview(scroll);
  window.makeKeyAndOrderFront();
  window.makeFirstResponder(text.get());
  // Text set in code leaves the document at its top.
  text->setString("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
  EXPECT_EQ(scroll->documentVisibleRect().minY(), 0);
  // Typing at the end scrolls down to the caret; moving to the start scrolls back.
  window.sendEvent(Event::keyDown(0, "!"));
  Rect visible = scroll->documentVisibleRect();
  Rect caret = text->caretRect();
  EXPECT_GT(visible.minY(), 0);
  EXPECT_GE(caret.minY(), visible.minY() - 0.5);
  EXPECT_LE(caret.maxY(), visible.maxY() + 0.5);
  window.sendEvent(Event::arrow(KeyCode::upArrow, kCommand));
  EXPECT_EQ(scroll->documentVisibleRect().minY(), 0);
}

TEST(TextEditing, AMultiLineViewsDelegateTakesItsCommandsFirst) {
  EndsOnEscape sheet;
  MultiLine m;
  m.text->setDelegate(&sheet);
  load(*m.text, "text|");
  m.window.sendEvent(Event::keyDown(KeyCode::escape, "\x1b"));
  EXPECT_EQ(sheet.ended, 1);
  m.window.sendEvent(Event::keyDown(KeyCode::returnKey, "\r"));
  EXPECT_EQ(state(*m.text), "text\n|");
  m.text->setDelegate(nullptr);
}

// Random editing over characters of every kind: the text stays valid UTF-8, the selection and
// the composition stay inside it on places between characters, and undoing everything gives
// back the text it started from.
TEST(TextEditing, RandomEditingKeepsTheTextAndSelectionSound) {
  const std::vector<std::string> pieces = {"a", "æ", "ø", "å", " ", "e\u0301", "\U0001F44D\U0001F3FD", "\U0001F1E9\U0001F1F0",
                                           "\u4F60", "\U0001F469\u200D\U0001F467", "\n", "word"};
  const std::vector<Key> keys = {left(), right(), left(kShift), right(kShift), left(kOption), right(kOption | kShift),
                                 left(kCommand), right(kCommand | kShift), up(), down(kShift), backspace(),
                                 backspace(kOption), backspace(kCommand), forwardDelete(), forwardDelete(kOption),
                                 forwardDelete(kCommand), Key{KeyCode::home}, Key{KeyCode::end, kShift},
                                 letter('a', KeyCode::a, kControl), letter('x', KeyCode::x, kControl),
                                 letter('v', KeyCode::v, kControl), letter('c', KeyCode::c, kControl)};
  for (bool multiLine : {false, true}) {
    std::mt19937 random(multiLine ? 7 : 11);
    std::optional<MultiLine> m;
    std::optional<Editing> e;
    if (multiLine) {
      m.emplace();
    } else {
      e.emplace();
    }
    TextView& v = multiLine ? *m->text : e->editor();
    Window& w = multiLine ? m->window : e->window;
    const std::string start = multiLine ? "start\ntext" : "start text";
    v.setString(start);
    for (int step = 0; step < 1500; ++step) {
      int what = static_cast<int>(random() % 10);
      if (what < 4) {
        w.sendEvent(Event::keyDown(0, pieces[random() % pieces.size()]));
      } else if (what < 8) {
        w.sendEvent(eventFor(keys[random() % keys.size()]));
      } else if (what == 8) {
        std::size_t a = random() % (v.string().size() + 3), b = random() % 6;
        v.setMarkedText(pieces[random() % pieces.size()], {b, random() % 3});
        if (random() % 2) v.setSelectedRange({a, b});
      } else {
        // Clicks land on the view (or its field), a little beyond its text.
        Rect area = v.convertRectToView(v.bounds(), nullptr);
        Point p{area.minX() + static_cast<double>(random() % static_cast<unsigned>(area.width())),
                area.minY() + static_cast<double>(random() % static_cast<unsigned>(std::max(1.0, area.height())))};
        w.sendEvent(Event::mouse(Event::Type::leftMouseDown, p, random() % 2 ? kShift : 0, 1 + static_cast<int>(random() % 3)));
        w.sendEvent(Event::mouse(Event::Type::leftMouseUp, p));
      }
      const std::string& t = v.string();
      ASSERT_TRUE(g_utf8_validate(t.data(), static_cast<gssize>(t.size()), nullptr)) << step;
      TextRange sel = v.selectedRange();
      ASSERT_LE(sel.end(), t.size()) << step;
      TextLayout layout(AttributedString(t, {}));
      ASSERT_EQ(layout.cursorPositionAtOrBefore(sel.location), sel.location) << step;
      ASSERT_EQ(layout.cursorPositionAtOrBefore(sel.end()), sel.end()) << step;
      if (auto marked = v.markedRange()) {
        ASSERT_LE(marked->end(), t.size()) << step;
      }
      if (!multiLine) {
        ASSERT_EQ(t.find('\n'), std::string::npos) << step;
      }
    }
    v.unmarkText();
    for (int i = 0; i < 5000 && v.undoManager().canUndo(); ++i) w.sendEvent(eventFor(letter('z', KeyCode::z, kControl)));
    EXPECT_EQ(v.string(), start) << (multiLine ? "multi-line" : "field");
  }
}

TEST(TextEditing, ASearchFieldSendsItsActionAsThePersonTypesAndClears) {
  testing::UIEnvironment env;
  Window window({0, 0, 300, 60}, WindowStyle::titled);
  auto search = std::make_shared<SearchField>();
  search->setFrame({10, 20, 200, 22});
  search->setPlaceholderString("Search apps");
  window.contentView()->addSubview(search);
  window.makeKeyAndOrderFront();
  std::vector<std::string> sent;
  search->onAction = [&](Control& c) { sent.push_back(static_cast<SearchField&>(c).stringValue()); };
  EXPECT_TRUE(search->cancelButtonRect().isEmpty());
  window.makeFirstResponder(search.get());
  window.sendEvent(Event::keyDown(0, "k"));
  window.sendEvent(Event::keyDown(0, "i"));
  window.sendEvent(Event::keyDown(KeyCode::deleteKey, "\x7f"));
  window.sendEvent(Event::keyDown(KeyCode::returnKey, "\r"));
  EXPECT_EQ(sent, (std::vector<std::string>{"k", "ki", "k", "k"}));
  // The clear button empties the field, as one undoable change.
  Rect cancel = search->cancelButtonRect();
  ASSERT_FALSE(cancel.isEmpty());
  Point p = search->convertPointToView({cancel.midX(), cancel.midY()}, nullptr);
  window.sendEvent(Event::mouse(Event::Type::leftMouseDown, p));
  window.sendEvent(Event::mouse(Event::Type::leftMouseUp, p));
  EXPECT_EQ(search->stringValue(), "");
  EXPECT_EQ(sent.back(), "");
  EXPECT_TRUE(search->cancelButtonRect().isEmpty());
  window.sendEvent(Event::keyDown(KeyCode::z, "z", kControl));
  EXPECT_EQ(search->stringValue(), "k");
  // The text sits between the glass and the clear button.
  EXPECT_GT(search->textRect().minX(), 15);
  EXPECT_LT(search->textRect().maxX(), search->bounds().maxX() - 15);
}

TEST(TextEditing, FieldsAreTextFieldsToAssistiveTools) {
  Editing e;
  e.field->setPlaceholderString("Name");
  load(e.editor(), "Ki[vo]");
  EXPECT_EQ(e.field->accessibilityRole(), "AXTextField");
  EXPECT_EQ(e.field->accessibilityValue(), AccessibilityValue(std::string("Kivo")));
  EXPECT_EQ(e.field->accessibilityLabel(), "Name");
  EXPECT_EQ(e.field->accessibilitySelectedTextRange(), (TextRange{2, 2}));
  // The editor inside is no element of its own; the field stands for it.
  EXPECT_FALSE(e.editor().isAccessibilityElement());
  e.window.endEditingFor(nullptr);
  EXPECT_EQ(e.field->accessibilitySelectedTextRange(), std::nullopt);
  auto label = TextField::label("Title");
  EXPECT_EQ(label->accessibilityRole(), "AXStaticText");
  EXPECT_EQ(label->accessibilityLabel(), "Title");
  EXPECT_FALSE(label->acceptsFirstResponder());
  TextView area;
  EXPECT_EQ(area.accessibilityRole(), "AXTextArea");
}

}  // namespace
}  // namespace platform
