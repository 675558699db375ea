/*
 * Posts keys, typed text, mouse moves, buttons and wheel clicks to the X server as XTest events. A
 * call to post hands the event to the service thread and waits; there State sends it as a key, as
 * text or as a mouse event. State is built, used and destroyed on that thread, so its maps need no
 * lock. A key-down records in held which modifiers it changed, and the matching key-up puts them
 * back. Characters the layout lacks borrow empty key codes, which a timer on the same thread
 * returns. Fake events are queued, and the posting methods flush them at their end.
 */
#include "platform/system/X11SyntheticInput.h"

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <set>
#include <string>

#include "platform/foundation/Languages.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/system/DesktopEntries.h"
#include "platform/system/DockGestures.h"
#include "platform/system/OwnPostedKeys.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/X11ServiceThread.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/X11Screens.h"

namespace platform {

namespace {

namespace F = ModifierFlag;
namespace E = InputEventType;

const Logger& log() {
  static const Logger logger("dk.brenvald.kivo", "input");
  return logger;
}

// The flag bits that take part in a chord; postKey drops the others before it compares or holds
// anything.
constexpr std::uint64_t chordFlags = F::shift | F::control | F::option | F::command;

// The modifier keys pressed for a flag, and the virtual keys that hold it.
struct ModifierKey {
  std::uint64_t flag;
  std::uint16_t left;
  std::uint16_t right;
};
// Either side's key counts as holding the flag; when none is down, the left one is pressed.
constexpr std::array<ModifierKey, 4> modifierKeys{{
    {F::shift, KeyCode::shift, KeyCode::rightShift},
    {F::control, KeyCode::control, KeyCode::rightControl},
    {F::option, KeyCode::option, KeyCode::rightOption},
    {F::command, KeyCode::command, KeyCode::rightCommand},
}};

// Command with X, C or V alone is the platform's cut, copy and paste; Linux programs answer
// Control with the same key.
std::uint64_t desktopFlags(std::uint16_t keyCode, std::uint64_t flags) {
  bool editing = keyCode == KeyCode::x || keyCode == KeyCode::c || keyCode == KeyCode::v;
  // The comparison is with the whole chord: Command-V becomes Control-V, while Command-Shift-V
  // fails the test and keeps its flags. Bits outside the four chord flags pass through.
  if (editing && (flags & chordFlags) == F::command) return (flags & ~F::command) | F::control;
  return flags;
}

// Terminals keep Control-V for the program running in them and paste with Control-Shift-V; the
// xterm family pastes the primary selection with Shift-Insert.
enum class TerminalPaste { none, controlShiftV, shiftInsert };

std::string lowercase(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for the negative values a plain
  // char can have.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TerminalPaste knownTerminal(const std::string& windowClass) {
  static const std::set<std::string, std::less<>> primaryReaders{"xterm", "uxterm", "urxvt", "rxvt", "eterm", "aterm"};
  static const std::set<std::string, std::less<>> clipboardReaders{
      "gnome-terminal", "gnome-terminal-server", "org.gnome.terminal", "konsole", "org.kde.konsole", "xfce4-terminal",
      "terminator", "tilix", "com.gexperts.tilix", "alacritty", "kitty", "foot", "footclient", "st", "st-256color",
      "lxterminal", "mate-terminal", "qterminal", "terminology", "wezterm", "org.wezfurlong.wezterm", "sakura",
      "guake", "tilda", "yakuake", "cool-retro-term", "kgx", "org.gnome.console", "ptyxis", "org.gnome.ptyxis",
      "blackbox", "com.raggesilver.blackbox", "deepin-terminal", "tabby", "hyper", "contour", "rio", "ghostty",
      "com.mitchellh.ghostty"};
  // The sets hold lowercase names and the class is lowered before the lookup, so a name added with
  // a capital in it would not match.
  std::string name = lowercase(windowClass);
  if (primaryReaders.contains(name)) return TerminalPaste::shiftInsert;
  if (clipboardReaders.contains(name)) return TerminalPaste::controlShiftV;
  return TerminalPaste::none;
}

// Splits UTF-8 text into code points, one for each character to type.
std::vector<std::uint32_t> codePoints(const std::string& text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<std::uint8_t>(text[i]);
    // The lead byte's high bits give the sequence length; a byte that fits no lead pattern is
    // taken alone, so the loop still moves on.
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // The mask keeps the lead byte's payload, and each following byte adds six bits. For C3 A9 the
    // length is 2, C3 & 1F is 3, and 3 << 6 | 29 gives E9, which is é. The bound on i + k stops a
    // sequence cut off at the end of the text from reading past it.
    std::uint32_t cp = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

}  // namespace

// Holds what belongs to the connection's thread. It keeps references to the service and its
// connection, so the service must outlive it.
struct X11SyntheticInput::State {
  explicit State(X11ServiceThread& service);
  ~State();

  void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0);
  std::vector<xcb_keycode_t> keysDown();
  // Sets the modifier keys so that exactly `flags` hold; answers what to undo afterwards.
  struct Adjustment {
    std::vector<xcb_keycode_t> released;  // the user's, pressed again after
    std::vector<xcb_keycode_t> pressed;   // ours, let go of after
  };
  Adjustment holdExactly(std::uint64_t flags);
  void undo(const Adjustment& adjustment);
  bool postKey(const InputEvent& event);
  bool type(const std::string& characters);
  std::optional<std::pair<xcb_keycode_t, bool>> keyFor(xkb_keysym_t keysym);
  std::optional<xcb_keycode_t> spareKeyFor(xkb_keysym_t keysym);
  void giveBackSpareKeys();
  bool postMouse(const InputEvent& event);
  // How the window with the keyboard pastes, when it is a terminal's.
  TerminalPaste terminalPasteOfFocus();
  bool isTerminalByDesktopEntry(const std::string& windowClass);

  X11ServiceThread& service;
  X11Connection& x;
  std::unique_ptr<X11Keyboard> keyboard;
  std::unique_ptr<X11Screens> screens;
  std::map<std::uint16_t, Adjustment> held;  // by virtual key: what its key-down changed
  std::map<xkb_keysym_t, xcb_keycode_t> spare;  // spare key codes lent to characters
  std::map<std::uint16_t, std::uint16_t> substituted;  // by virtual key: the key posted for it
  std::map<std::string, bool, std::less<>> terminalClasses;  // window classes looked up
  RunLoop::TimerId giveBack = 0;
};

X11SyntheticInput::State::State(X11ServiceThread& thread) : service(thread), x(thread.connection()) {
  // On failure keyboard stays null and postKey refuses before anything else uses it; mouse events
  // need just the screens and still go out.
  if (auto made = X11Keyboard::create(x)) {
    keyboard = std::move(*made);
  } else {
    log().log(LogLevel::error, "the keyboard could not be read; synthetic keys are refused: " + made.error().message);
  }
  screens = std::make_unique<X11Screens>(x);
}

X11SyntheticInput::State::~State() {
  // The timer's callback captures this State, so it must be gone before the State is.
  service.loop().cancel(giveBack);
  // Entries left here belong to keys pressed without a key-up yet; their modifier changes are
  // taken back, or the user's keyboard would be left with them.
  for (const auto& [key, adjustment] : held) undo(adjustment);
  giveBackSpareKeys();
  x.flush();
}

void X11SyntheticInput::State::fake(std::uint8_t type, std::uint8_t detail, std::int16_t px, std::int16_t py) {
  // The listening taps tell our own keys from those other programs post for the person.
  if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) OwnPostedKeys::willPost(detail, type == XCB_KEY_PRESS);
  // A motion is sent with the root window and detail 0, which makes its coordinates absolute; for
  // keys and buttons the coordinates have no meaning.
  xcb_test_fake_input(x.xcb(), type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? x.root() : XCB_NONE, px, py, 0);
}

std::vector<xcb_keycode_t> X11SyntheticInput::State::keysDown() {
  std::vector<xcb_keycode_t> down;
  auto keys = x.reply(xcb_query_keymap(x.xcb()), xcb_query_keymap_reply);
  // Without an answer no key counts as down: holdExactly then releases nothing and presses each
  // modifier it needs.
  if (!keys) return down;
  // X key codes start at 8. The reply is a bit map with eight codes to a byte: code 38 is bit 6 of
  // byte 4.
  for (int code = 8; code < 256; ++code) {
    if ((*keys)->keys[code / 8] & (1 << (code % 8))) down.push_back(static_cast<xcb_keycode_t>(code));
  }
  return down;
}

// Works in two passes over the real key state: first it lets go of held modifiers the flags leave
// out and notes which wanted ones are down, then it presses those still missing. With Shift and
// Command held and Control wanted, Shift and Command go to released and left Control to pressed.
// Both lists hold X key codes, ready for undo. It does not flush.
X11SyntheticInput::State::Adjustment X11SyntheticInput::State::holdExactly(std::uint64_t flags) {
  Adjustment adjustment;
  std::uint64_t holding = 0;
  for (xcb_keycode_t code : keysDown()) {
    auto key = keyboard->virtualKey(code);
    if (!key) continue;
    for (const auto& m : modifierKeys) {
      if (*key != m.left && *key != m.right) continue;
      if (flags & m.flag) {
        holding |= m.flag;
      } else {
        fake(XCB_KEY_RELEASE, code);
        adjustment.released.push_back(code);
      }
    }
  }
  for (const auto& m : modifierKeys) {
    if (!(flags & m.flag) || (holding & m.flag)) continue;
    // A modifier with no key in the current layout is passed over, and the key goes out without
    // it.
    if (auto code = keyboard->xKeyCode(m.left)) {
      fake(XCB_KEY_PRESS, *code);
      adjustment.pressed.push_back(*code);
    }
  }
  return adjustment;
}

void X11SyntheticInput::State::undo(const Adjustment& adjustment) {
  // Our modifiers go up in the reverse order of their pressing, and before the user's go down
  // again, so the two sets do not mix into a chord nobody asked for.
  for (auto it = adjustment.pressed.rbegin(); it != adjustment.pressed.rend(); ++it) fake(XCB_KEY_RELEASE, *it);
  for (xcb_keycode_t code : adjustment.released) fake(XCB_KEY_PRESS, code);
}

// Ties a key-down to its key-up by virtual key: the down may change the chord, swap the key and
// set modifiers, and the up finds the swap in substituted and the modifiers in held. Answers false
// when there is no keyboard or the key has no code in the layout.
bool X11SyntheticInput::State::postKey(const InputEvent& event) {
  if (!keyboard) return false;
  bool down = event.type == E::keyDown;
  // Typing presses and releases its own keys, so this way leaves no entry in held.
  if (down && !event.characters.empty()) return type(event.characters);
  std::uint16_t keyCode = event.keyCode();
  std::uint64_t flags = desktopFlags(keyCode, event.flags) & chordFlags;
  // Command-V has already become Control-V here, so both forms reach the terminal check. A repeat
  // of a held key skips it: the first press has set the modifiers, and asking for the focus costs
  // round trips to the server.
  if (down && !held.contains(keyCode) && keyCode == KeyCode::v && flags == F::control) {
    switch (terminalPasteOfFocus()) {
      case TerminalPaste::none:
        break;
      case TerminalPaste::controlShiftV:
        flags |= F::shift;
        break;
      case TerminalPaste::shiftInsert:
        // What is pasted is ours on the clipboard; the terminal reads the primary selection.
        if (Pasteboard::general().shareAsPrimary()) {
          // Remembered so that repeats and the key-up act on the key that was really pressed, even
          // if the focus has moved to another window by then. If the sharing fails, nothing is
          // swapped and plain Control-V goes out.
          substituted[keyCode] = KeyCode::help;
          flags = F::shift;
        }
        break;
    }
  }
  std::uint16_t posted = keyCode;
  // Both directions look here, so the release of V lets go of the key that stood in for it.
  if (auto it = substituted.find(keyCode); it != substituted.end()) posted = it->second;
  auto code = keyboard->xKeyCode(posted);
  if (!code) return false;
  if (down) {
    // A key pressed again before its release keeps the first press's modifiers.
    if (!held.contains(keyCode)) held[keyCode] = holdExactly(flags);
    fake(XCB_KEY_PRESS, *code);
  } else {
    // The key goes up while its chord still holds; undoing the modifiers first would show programs
    // the release, and perhaps a repeat, under other modifiers.
    fake(XCB_KEY_RELEASE, *code);
    substituted.erase(keyCode);
    if (auto it = held.find(keyCode); it != held.end()) {
      undo(it->second);
      held.erase(it);
    }
  }
  x.flush();
  return true;
}

// Answers the key code for a symbol and whether it needs Shift. Symbols found just on a higher
// level or in another layout give none, and type then borrows a key for them.
std::optional<std::pair<xcb_keycode_t, bool>> X11SyntheticInput::State::keyFor(xkb_keysym_t keysym) {
  xkb_keymap* keymap = keyboard->keymap();
  // Core key codes fit in one byte, while a keymap may go beyond 255; the bound keeps the cast
  // below from cutting a code short.
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap) && code < 256; ++code) {
    // The first layout's first two levels: the key alone, and with Shift.
    for (xkb_level_index_t level = 0; level < 2; ++level) {
      const xkb_keysym_t* syms = nullptr;
      int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
      // A level that gives several symbols at once is passed over. The plain level is tried first,
      // so a key with the same symbol on both levels is used without Shift.
      if (count == 1 && syms[0] == keysym) return std::pair{static_cast<xcb_keycode_t>(code), level == 1};
    }
  }
  return std::nullopt;
}

// Maps an empty key code to the symbol for the whole server and remembers it in spare. A symbol
// that already has one gets the same code again, so a repeated character uses up no further key.
std::optional<xcb_keycode_t> X11SyntheticInput::State::spareKeyFor(xkb_keysym_t keysym) {
  if (auto lent = spare.find(keysym); lent != spare.end()) return lent->second;
  const xcb_setup_t* setup = xcb_get_setup(x.xcb());
  std::uint8_t first = setup->min_keycode;
  // Key codes lie from 8 to 255, so the count is at most 248 and fits in a byte.
  auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto mapping = x.reply(xcb_get_keyboard_mapping(x.xcb(), first, count), xcb_get_keyboard_mapping_reply);
  if (!mapping) return std::nullopt;
  std::uint8_t perKey = (*mapping)->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping->get());
  // The highest key code that gives nothing and is not already lent.
  for (int index = count - 1; index >= 0; --index) {
    auto code = static_cast<xcb_keycode_t>(first + index);
    bool empty = true;
    // The reply is one flat array with perKey symbols to a key: with 7 to a key, index 247 starts
    // at 1729. A key is free when its whole row is empty.
    for (std::uint8_t k = 0; k < perKey; ++k) empty = empty && syms[index * perKey + k] == XCB_NO_SYMBOL;
    bool lent = std::ranges::any_of(spare, [&](const auto& entry) { return entry.second == code; });
    if (!empty || lent) continue;
    std::vector<xcb_keysym_t> row(perKey, XCB_NO_SYMBOL);
    row[0] = keysym;
    // X reads a letter standing alone in its row as a lower and upper case pair, so a lone capital
    // would come out small without Shift. Filling the second column gives the same character
    // either way.
    if (perKey > 1) row[1] = keysym;
    xcb_change_keyboard_mapping(x.xcb(), 1, code, perKey, row.data());
    spare[keysym] = code;
    return code;
  }
  return std::nullopt;
}

void X11SyntheticInput::State::giveBackSpareKeys() {
  if (spare.empty()) return;
  const xcb_setup_t* setup = xcb_get_setup(x.xcb());
  // One key is enough to learn the row width the server uses now; 2 serves if it does not answer.
  auto mapping = x.reply(xcb_get_keyboard_mapping(x.xcb(), setup->min_keycode, 1), xcb_get_keyboard_mapping_reply);
  std::uint8_t perKey = mapping ? (*mapping)->keysyms_per_keycode : 2;
  std::vector<xcb_keysym_t> nothing(perKey, XCB_NO_SYMBOL);
  // An empty row makes the code free again, so a later spareKeyFor can find it. Left mapped,
  // borrowed codes would use up the free ones.
  for (const auto& [keysym, code] : spare) xcb_change_keyboard_mapping(x.xcb(), 1, code, perKey, nothing.data());
  spare.clear();
  x.flush();
}

// Types character by character and goes on past one it cannot type, so false can mean that part of
// the text has come out.
bool X11SyntheticInput::State::type(const std::string& characters) {
  bool typedAll = true;
  for (std::uint32_t cp : codePoints(characters)) {
    // Newline and tab go out as the Return and Tab keys, the ones a person would press for them.
    xkb_keysym_t keysym = cp == '\n' ? XKB_KEY_Return : cp == '\t' ? XKB_KEY_Tab : xkb_utf32_to_keysym(cp);
    if (keysym == XKB_KEY_NoSymbol) {
      typedAll = false;
      continue;
    }
    std::optional<std::pair<xcb_keycode_t, bool>> key = keyFor(keysym);
    if (!key) {
      auto code = spareKeyFor(keysym);
      if (!code) {
        log().log(LogLevel::notice, "no spare key code is left to type a character on");
        typedAll = false;
        continue;
      }
      // A borrowed key gives its symbol on the plain level, so no Shift is held for it.
      key = std::pair{*code, false};
    }
    // Characters come out as they are, whatever modifiers the user holds.
    Adjustment adjustment = holdExactly(key->second ? F::shift : 0);
    fake(XCB_KEY_PRESS, key->first);
    fake(XCB_KEY_RELEASE, key->first);
    undo(adjustment);
  }
  x.flush();
  // A program reads a lent key's meaning when its key map update arrives; the key code is
  // given back once the typing has had time to land.
  if (!spare.empty()) {
    // Each call starts the wait afresh, so a key borrowed for earlier text is not taken back while
    // the latest text may still need it.
    service.loop().cancel(giveBack);
    giveBack = service.loop().after(std::chrono::milliseconds(250), [this] { giveBackSpareKeys(); });
  }
  return typedAll;
}

// Walks from the focused window towards the root, and the first window with a class decides,
// terminal or not. An unanswered request along the way means none, so the paste goes out as plain
// Control-V.
TerminalPaste X11SyntheticInput::State::terminalPasteOfFocus() {
  auto focus = x.reply(xcb_get_input_focus(x.xcb()), xcb_get_input_focus_reply);
  if (!focus) return TerminalPaste::none;
  // The focus is often a child of the program's top-level window: its class is on an ancestor.
  xcb_window_t window = (*focus)->focus;
  // None and pointer root are special focus values, not windows to ask about. The depth limit
  // bounds the round trips one paste can cost.
  for (int depth = 0; depth < 8 && window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != x.root();
       ++depth) {
    // The length is in units of four bytes, so up to 1024 bytes are read.
    auto property = x.reply(xcb_get_property(x.xcb(), 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                            xcb_get_property_reply);
    if (property && xcb_get_property_value_length(property->get()) > 0) {
      // The instance name, then the class name, each ended by a zero byte.
      const char* bytes = static_cast<const char*>(xcb_get_property_value(property->get()));
      std::string value(bytes, static_cast<std::size_t>(xcb_get_property_value_length(property->get())));
      std::string instance = value.substr(0, value.find('\0'));
      // For "xterm", zero, "XTerm", zero the value is 12 bytes long: the instance is the first 5,
      // and the class starts at 6 and is cut at its own zero. A value with no second name leaves
      // the class empty.
      std::string windowClass = value.size() > instance.size() + 1 ? value.substr(instance.size() + 1) : "";
      windowClass = windowClass.substr(0, windowClass.find('\0'));
      // Both names go through the built-in lists before the desktop entries are tried, as those
      // may need a scan and cannot tell which terminals read the primary selection.
      for (const auto& name : {windowClass, instance}) {
        if (auto known = knownTerminal(name); known != TerminalPaste::none) return known;
      }
      for (const auto& name : {windowClass, instance}) {
        if (!name.empty() && isTerminalByDesktopEntry(name)) return TerminalPaste::controlShiftV;
      }
      return TerminalPaste::none;
    }
    auto tree = x.reply(xcb_query_tree(x.xcb(), window), xcb_query_tree_reply);
    if (!tree) break;
    window = (*tree)->parent;
  }
  return TerminalPaste::none;
}

// Looks for an entry in the TerminalEmulator category whose id or startup class equals the name,
// ignoring case.
bool X11SyntheticInput::State::isTerminalByDesktopEntry(const std::string& windowClass) {
  std::string name = lowercase(windowClass);
  if (auto found = terminalClasses.find(name); found != terminalClasses.end()) return found->second;
  bool terminal = false;
  for (const auto& entry : DesktopEntries::scan(Languages::processEnvironment())) {
    if (std::ranges::find(entry.categories, "TerminalEmulator") == entry.categories.end()) continue;
    // The suffix ".desktop" is 8 characters, so "kitty.desktop" is compared as "kitty".
    std::string id = lowercase(entry.id.ends_with(".desktop") ? entry.id.substr(0, entry.id.size() - 8) : entry.id);
    if (id == name || (entry.startupWMClass && lowercase(*entry.startupWMClass) == name)) {
      terminal = true;
      break;
    }
  }
  // A no is kept as well, so an ordinary program costs one scan, not one for each paste. The
  // answer stands for the life of this State.
  terminalClasses[name] = terminal;
  return terminal;
}

bool X11SyntheticInput::State::postMouse(const InputEvent& event) {
  // Event locations count from the primary screen's corner and X's from the root window's: with
  // the primary screen at x 1920, a location of 100 becomes 2020.
  Point root = screens->primary().xFrame.origin + event.location;
  auto px = static_cast<std::int16_t>(std::lround(root.x));
  auto py = static_cast<std::int16_t>(std::lround(root.y));
  auto button = [&]() -> std::uint8_t {
    switch (event.type) {
      case E::leftMouseDown:
      case E::leftMouseUp:
        return 1;
      case E::rightMouseDown:
      case E::rightMouseUp:
        return 3;
      default: {
        // Other buttons count from 2 (the middle one); X numbers it 2 and the rest from 8.
        auto number = event.integerField(InputEventField::mouseButtonNumber);
        // Adding 5 steps over X's buttons 4 to 7, which are the wheel: number 3 becomes 8 and 4
        // becomes 9. The cap keeps the result within a byte.
        return number <= 2 ? 2 : static_cast<std::uint8_t>(std::min<std::int64_t>(number + 5, 255));
      }
    }
  };
  switch (event.type) {
    case E::mouseMoved:
    case E::leftMouseDragged:
    case E::rightMouseDragged:
    case E::otherMouseDragged:
      fake(XCB_MOTION_NOTIFY, 0, px, py);
      break;
    case E::leftMouseDown:
    case E::rightMouseDown:
    case E::otherMouseDown:
      // The pointer moves first, because a button event lands wherever the pointer is.
      fake(XCB_MOTION_NOTIFY, 0, px, py);
      fake(XCB_BUTTON_PRESS, button());
      break;
    case E::leftMouseUp:
    case E::rightMouseUp:
    case E::otherMouseUp:
      fake(XCB_MOTION_NOTIFY, 0, px, py);
      fake(XCB_BUTTON_RELEASE, button());
      break;
    case E::scrollWheel: {
      // Positive lines scroll up (and left); X's wheel buttons are 4 up, 5 down, 6 left, 7 right.
      auto clicks = [&](std::int64_t lines, std::uint8_t positive, std::uint8_t negative) {
        // A wheel click is a press and a release; -3 lines on the first axis give three clicks of
        // button 5, and 0 gives none.
        for (std::int64_t i = 0; i < std::abs(lines); ++i) {
          fake(XCB_BUTTON_PRESS, lines > 0 ? positive : negative);
          fake(XCB_BUTTON_RELEASE, lines > 0 ? positive : negative);
        }
      };
      // No motion is sent before a scroll, so the clicks go to the window under the pointer's
      // present place.
      clicks(event.integerField(InputEventField::scrollDeltaAxis1), 4, 5);
      clicks(event.integerField(InputEventField::scrollDeltaAxis2), 6, 7);
      break;
    }
    default:
      return false;
  }
  x.flush();
  return true;
}

std::unique_ptr<X11SyntheticInput> X11SyntheticInput::open(const std::string& displayName) {
  auto service = X11ServiceThread::start(displayName, "kivo-input-post");
  if (!service) return nullptr;
  // The connection belongs to the service thread, so even this question is asked there, before a
  // State is built on it.
  bool hasXTest = service->perform([&] { return service->connection().extension(xcb_test_id).has_value(); });
  if (!hasXTest) {
    log().log(LogLevel::error, "the X server has no XTest: synthetic input is refused");
    return nullptr;
  }
  std::unique_ptr<X11SyntheticInput> input(new X11SyntheticInput());
  // State keeps a reference to the service object. Moving the unique_ptr afterwards leaves that
  // object where it is, so the reference holds.
  input->state_ = service->perform([&] { return std::make_unique<State>(*service); });
  input->service_ = std::move(service);
  return input;
}

X11SyntheticInput::~X11SyntheticInput() {
  // State's destructor sends requests and cancels a timer, so it must run on the service thread,
  // and while service_ still lives.
  if (service_) service_->perform([this] { state_.reset(); });
}

bool X11SyntheticInput::post(const InputEvent& event, EventPostLocation) {
  // X has no Dock to take a swipe: the desktop's window server switches the desktop itself.
  if (event.type == E::dockGesture) return DockGestures::perform(event, SystemPlatform::get<WindowServer>());
  // The caller waits for the result, which is why the lambda can capture the event by reference.
  return service_->perform([&] {
    switch (event.type) {
      case E::keyDown:
      case E::keyUp:
        return state_->postKey(event);
      case E::flagsChanged:
        // The modifiers a posted key needs travel with the key itself.
        return true;
      case E::gesture:
        log().log(LogLevel::debug, "gestures cannot be posted to an X server");
        return false;
      default:
        return state_->postMouse(event);
    }
  });
}

// Answers an object in either case, so callers see a missing connection as posts that fail and not
// as a null pointer.
std::unique_ptr<SyntheticInput> SyntheticInput::makeReal(X11Connection& connection) {
  if (auto input = X11SyntheticInput::open(connection.displayName())) return input;
  log().log(LogLevel::error, "synthetic input has no X connection of its own; nothing will be posted");
  auto refusing = std::make_unique<SimulatedSyntheticInput>();
  refusing->setFailing(true);
  return refusing;
}

}  // namespace platform
