/*
 * Turns X key codes and core modifier states into virtual key codes, text and flags, with
 * xkbcommon holding the server's key map. create() sets up XKB, loads the map through reload() and
 * then subscribes to XKB events, from which handleXkbEvent() keeps map and modifiers current.
 * press() and release() go through translate(), which takes one path for key codes found in
 * virtualKeys_ and another for the rest. The text and keysym lookups share scratch_ and set its
 * whole state before asking, so state_ holds nothing but what the server reported.
 */
#include "platform/x11/X11Keyboard.h"

#include "platform/foundation/TextServices.h"

// xcb's XKB header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <fmt/format.h>

#include "platform/foundation/VirtualKeys.h"
#include "platform/x11/X11KeyCodes.h"

namespace platform {

namespace {

// Every XKB event shares one response type; the second byte tells them apart.
struct XkbAnyEvent {
  // These leading fields lie at the same offsets in the three XKB events handled here, so the type
  // and the device can be read before the event is cast to its own struct.
  std::uint8_t response_type;
  std::uint8_t xkbType;
  std::uint16_t sequence;
  xcb_timestamp_t time;
  std::uint8_t deviceID;
};

// Only printable text types through a key without a position: a control character or a function
// key's private-use character would act as a key, and such a key has no code to act as.
bool printable(std::string_view text) {
  if (text.empty()) return false;
  for (char32_t c : TextServices::scalars(text)) {
    // One refused character refuses the whole text. U+001B and U+0085 are refused as control
    // characters, while U+00A0, just past the second control range, passes.
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || (c >= 0xf700 && c <= 0xf8ff)) return false;
  }
  return true;
}

X11Error failure(std::string message) {
  X11Error error;
  error.message = std::move(message);
  return error;
}

}  // namespace

// The member's own initializer leaves zeros, which would read as virtual key code 0; -1 marks a
// key code without a position.
X11Keyboard::X11Keyboard(X11Connection& connection) : connection_(connection) { virtualKeys_.fill(-1); }

// create() can give up part way and drop a half-built keyboard, so each of these may still be null
// here.
X11Keyboard::~X11Keyboard() {
  if (scratch_) xkb_state_unref(scratch_);
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

// The steps depend on each other: the extension gives the event number, the device id and context
// are needed by reload(), and the event handler needs the state that reload() makes. On any
// failure the unique_ptr releases what was built so far.
std::expected<std::unique_ptr<X11Keyboard>, X11Error> X11Keyboard::create(X11Connection& connection) {
  std::unique_ptr<X11Keyboard> keyboard(new X11Keyboard(connection));
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint8_t firstError = 0;
  if (!xkb_x11_setup_xkb_extension(connection.xcb(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &keyboard->firstEvent_,
                                   &firstError)) {
    return std::unexpected(failure("the X server has no usable XKB extension"));
  }
  keyboard->deviceId_ = xkb_x11_get_core_keyboard_device_id(connection.xcb());
  if (keyboard->deviceId_ < 0) return std::unexpected(failure("the X server names no core keyboard"));
  keyboard->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (keyboard->context_ == nullptr) return std::unexpected(failure("xkbcommon could not start"));
  if (auto loaded = keyboard->reload(); !loaded) return std::unexpected(loaded.error());

  auto device = static_cast<xcb_xkb_device_spec_t>(keyboard->deviceId_);
  constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                   XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
  constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                     XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                     XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                     XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  constexpr std::uint16_t stateDetails = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
                                         XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
                                         XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
  xcb_xkb_select_events_details_t details{};
  // Each pair names the bits to change and their new values; equal masks switch those details on
  // and leave the others alone. Map parts go in the call's own arguments, not in this struct.
  details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
  details.affectState = stateDetails;
  details.stateDetails = stateDetails;
  auto selected = connection.check(
      xcb_xkb_select_events_aux_checked(connection.xcb(), device, events, 0, 0, mapParts, mapParts, &details));
  if (!selected) return std::unexpected(selected.error());
  // A held key then sends presses only, never a release before each repeat.
  auto flags = connection.reply(
      xcb_xkb_per_client_flags(connection.xcb(), device, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
      xcb_xkb_per_client_flags_reply);
  (void)flags;  // without it repeats still arrive, each after a release

  // The handler keeps a raw pointer. It stays good when the unique_ptr is moved to the caller,
  // since the object itself does not move and cannot be copied.
  X11Keyboard* self = keyboard.get();
  keyboard->subscription_ = X11Subscription(
      connection, connection.onEvent(keyboard->firstEvent_, [self](const xcb_generic_event_t& event) { self->handleXkbEvent(event); }));
  return keyboard;
}

// Builds the new map and state completely before letting go of the old ones, so a failed read
// leaves the keyboard working with what it had. It does not run changed_ itself; handleXkbEvent()
// does that after a successful reload. Keys held in down_ stay marked.
std::expected<void, X11Error> X11Keyboard::reload() {
  xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, connection_.xcb(), deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return std::unexpected(failure("the X server's key map could not be read"));
  xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_.xcb(), deviceId_);
  if (state == nullptr) {
    xkb_keymap_unref(keymap);
    return std::unexpected(failure("the X server's keyboard state could not be read"));
  }
  if (scratch_) xkb_state_unref(scratch_);
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  state_ = state;
  // An xkb_state belongs to the keymap it was made from, so the scratch state has to be replaced
  // along with the map.
  scratch_ = xkb_state_new(keymap_);
  // The flags are taken before serverModifiers_ is overwritten, to be compared with the new ones
  // below. On the first load the old value is 0, and no handler is set yet.
  std::uint64_t before = X11KeyCodes::modifierFlags(serverModifiers_);
  serverModifiers_ = static_cast<std::uint16_t>(xkb_state_serialize_mods(state_, XKB_STATE_MODS_EFFECTIVE));
  rebuildTable();
  // A new keyboard (another device typing) may arrive with its modifiers already down.
  std::uint64_t after = X11KeyCodes::modifierFlags(serverModifiers_);
  if (before != after && modifiersChanged_) modifiersChanged_(after);
  return {};
}

void X11Keyboard::rebuildTable() {
  virtualKeys_.fill(-1);
  // xkbcommon allows key codes above 255, but core X events carry eight bits and the table has 256
  // entries, so the loop stops there even when the map goes on.
  for (std::uint32_t keycode = xkb_keymap_min_keycode(keymap_); keycode <= xkb_keymap_max_keycode(keymap_) && keycode < 256; ++keycode) {
    const char* name = xkb_keymap_key_get_name(keymap_, keycode);
    if (name == nullptr) continue;
    if (auto code = X11KeyCodes::virtualKey(name)) virtualKeys_[keycode] = *code;
  }
}

void X11Keyboard::handleXkbEvent(const xcb_generic_event_t& event) {
  const auto& any = reinterpret_cast<const XkbAnyEvent&>(event);
  if (any.deviceID != deviceId_) return;
  switch (any.xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY: {
      const auto& notify = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t&>(event);
      // A new-keyboard event that leaves the key codes alone needs no reload; one that changes
      // them is handled like a map change.
      if (!(notify.changed & XCB_XKB_NKN_DETAIL_KEYCODES)) break;
      [[fallthrough]];
    }
    case XCB_XKB_MAP_NOTIFY:
      if (reload() && changed_) changed_();
      break;
    case XCB_XKB_STATE_NOTIFY: {
      const auto& notify = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
      // The event carries the complete base, latched and locked parts, so this replaces the state
      // instead of adding to it, and a missed event does not leave a lasting error.
      xkb_state_update_mask(state_, notify.baseMods, notify.latchedMods, notify.lockedMods,
                            static_cast<xkb_layout_index_t>(notify.baseGroup),
                            static_cast<xkb_layout_index_t>(notify.latchedGroup),
                            static_cast<xkb_layout_index_t>(notify.lockedGroup));
      auto modifiers = static_cast<std::uint16_t>(xkb_state_serialize_mods(state_, XKB_STATE_MODS_EFFECTIVE));
      std::uint64_t before = X11KeyCodes::modifierFlags(serverModifiers_);
      // Stored before the handler runs, so a handler that asks modifierFlags() gets the new value.
      // The handler is skipped when the platform flags come out equal, as when just the layout
      // group changed.
      serverModifiers_ = modifiers;
      std::uint64_t after = X11KeyCodes::modifierFlags(modifiers);
      if (before != after && modifiersChanged_) modifiersChanged_(after);
      break;
    }
    default:
      break;
  }
}

std::optional<std::uint16_t> X11Keyboard::virtualKey(xcb_keycode_t keycode) const {
  // xcb_keycode_t is eight bits wide, so each value has an entry in the table.
  std::int32_t code = virtualKeys_[keycode];
  if (code < 0) return std::nullopt;
  return static_cast<std::uint16_t>(code);
}

std::optional<xcb_keycode_t> X11Keyboard::xKeyCode(std::uint16_t virtualKey) const {
  auto name = X11KeyCodes::xkbKeyName(virtualKey);
  if (!name) return std::nullopt;
  // Several key names share some codes: take the first key the keyboard has.
  for (std::uint32_t keycode = xkb_keymap_min_keycode(keymap_); keycode <= xkb_keymap_max_keycode(keymap_) && keycode < 256; ++keycode) {
    // Going up from the lowest key code makes the choice stable: if key codes 50 and 62 both held
    // this virtual key, 50 would be returned.
    if (virtualKeys_[keycode] == virtualKey) return static_cast<xcb_keycode_t>(keycode);
  }
  return std::nullopt;
}

// Positioned keys are settled in order: modifier keys type nothing, then a fixed character wins
// over the layout, and the rest ask the key map. Key codes without a position take the filtered
// path of unpositionedText(), whatever applyModifiers says.
std::string X11Keyboard::text(xcb_keycode_t keycode, std::uint16_t xState, bool applyModifiers) const {
  auto code = virtualKey(keycode);
  if (!code) return unpositionedText(keycode, xState);
  if (X11KeyCodes::isModifierKey(*code)) return {};
  if (auto fixed = X11KeyCodes::fixedCharacter(*code)) return TextServices::utf8(*fixed);
  // The low eight bits of an X state are the core modifiers; the mouse button bits above them must
  // not reach xkbcommon as modifiers.
  std::uint16_t mods = applyModifiers ? static_cast<std::uint16_t>(xState & 0xff)
                                      : static_cast<std::uint16_t>(xState & X11KeyCodes::shiftMask);
  // XKB puts the layout group in bits 13 and 14. A state of 0x2001 gives group 1 with Shift down,
  // so the second layout's shifted character is found.
  auto group = static_cast<xkb_layout_index_t>((xState >> 13) & 0x3);
  xkb_state_update_mask(scratch_, mods, 0, 0, 0, 0, group);
  char buffer[64];
  int length = xkb_state_key_get_utf8(scratch_, keycode, buffer, sizeof buffer);
  // The returned length leaves out the terminating zero and tells what was needed, not what
  // fitted. A length of 64 or more means the text was cut, and no text is better than a part of
  // it.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string X11Keyboard::characters(xcb_keycode_t keycode, std::uint16_t xState) const { return text(keycode, xState, true); }

std::string X11Keyboard::charactersIgnoringModifiers(xcb_keycode_t keycode, std::uint16_t xState) const {
  return text(keycode, xState, false);
}

xkb_keysym_t X11Keyboard::keysym(xcb_keycode_t keycode, std::uint16_t xState) const {
  auto group = static_cast<xkb_layout_index_t>((xState >> 13) & 0x3);
  xkb_state_update_mask(scratch_, xState & 0xff, 0, 0, 0, 0, group);
  // Gives XKB_KEY_NoSymbol when the key has no symbol here, or several at once.
  return xkb_state_key_get_one_sym(scratch_, keycode);
}

std::string X11Keyboard::unpositionedText(xcb_keycode_t keycode, std::uint16_t xState) const {
  auto group = static_cast<xkb_layout_index_t>((xState >> 13) & 0x3);
  // Modifiers other than Shift are dropped, so Control cannot turn a letter into a control
  // character, which printable() would then refuse.
  xkb_state_update_mask(scratch_, xState & X11KeyCodes::shiftMask, 0, 0, 0, 0, group);
  char buffer[64];
  int length = xkb_state_key_get_utf8(scratch_, keycode, buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  std::string text(buffer, static_cast<std::size_t>(length));
  return printable(text) ? text : std::string();
}

// Two results must be kept apart: none means the watcher cannot say, and translate() falls back to
// the current map; an empty string means the key typed nothing printable at that time, and no
// fallback happens.
std::optional<std::string> X11Keyboard::lentText(xcb_keycode_t keycode, std::uint16_t xState, xcb_timestamp_t time) const {
  if (!loans_ || time == XCB_CURRENT_TIME) return std::nullopt;
  auto syms = loans_->keysyms(keycode, time);
  if (!syms) return std::nullopt;
  if (syms->empty()) return std::string();
  // The core levels: plain, then shifted; a letter given alone is its own capital under Shift.
  bool shifted = (xState & X11KeyCodes::shiftMask) != 0;
  xkb_keysym_t sym = (*syms)[0];
  // A second level of 0 is no symbol and counts as missing. With Shift, {1, !} gives "!", while
  // {a} or {a, 0} gives "A".
  if (shifted) sym = syms->size() > 1 && (*syms)[1] != 0 ? (*syms)[1] : xkb_keysym_to_upper(sym);
  char buffer[16];
  int length = xkb_keysym_to_utf8(sym, buffer, sizeof buffer);
  // The length counts the terminating zero.
  if (length <= 1) return std::string();
  // For "é" the length is 3, two bytes of UTF-8 and the zero, so two bytes are kept.
  std::string text(buffer, static_cast<std::size_t>(length - 1));
  return printable(text) ? text : std::string();
}

bool X11Keyboard::watchKeyLoans() {
  // A second call keeps the running watcher; after a failed start loans_ is still null, so a later
  // call tries again.
  if (!loans_) loans_ = X11KeyLoans::start(connection_.displayName());
  return loans_ != nullptr;
}

std::optional<X11Keyboard::Key> X11Keyboard::translate(xcb_keycode_t keycode, std::uint16_t xState, xcb_timestamp_t time) {
  auto code = virtualKey(keycode);
  if (!code) {
    // A key code without a position types what it was lent to when it was pressed, as the
    // watcher saw it: the map read now may already hold the next loan. Without the watcher's
    // word, it types what the key map gives it now.
    std::string text = lentText(keycode, xState, time).value_or(unpositionedText(keycode, xState));
    // Without printable text there is no event at all, so the caller does not see an unknown key.
    if (text.empty()) return std::nullopt;
    Key key;
    key.keyCode = KeyCode::unpositioned;
    key.keysym = keysym(keycode, xState);
    key.characters = text;
    // Both texts are the same for such a key; the copy above has to come before this move.
    key.charactersIgnoringModifiers = std::move(text);
    key.modifierFlags = X11KeyCodes::modifierFlags(xState);
    return key;
  }
  Key key;
  key.keyCode = *code;
  key.keysym = keysym(keycode, xState);
  key.characters = characters(keycode, xState);
  key.charactersIgnoringModifiers = charactersIgnoringModifiers(keycode, xState);
  key.modifierFlags = X11KeyCodes::modifierFlags(xState) | X11KeyCodes::keyFlags(*code);
  key.isModifier = X11KeyCodes::isModifierKey(*code);
  return key;
}

std::optional<X11Keyboard::Key> X11Keyboard::press(xcb_keycode_t keycode, std::uint16_t xState, xcb_timestamp_t time) {
  auto key = translate(keycode, xState, time);
  if (!key) return std::nullopt;
  // The bit is read before it is set, so the first press is no repeat and the next one without a
  // release is. A press that gives no event leaves down_ untouched.
  key->isARepeat = down_.test(keycode);
  down_.set(keycode);
  return key;
}

std::optional<X11Keyboard::Key> X11Keyboard::release(xcb_keycode_t keycode, std::uint16_t xState, xcb_timestamp_t time) {
  // Cleared before translating, since a key whose map changed while it was held may give no event
  // now, and its next press would otherwise count as a repeat.
  down_.reset(keycode);
  return translate(keycode, xState, time);
}

std::uint64_t X11Keyboard::modifierFlags() const { return X11KeyCodes::modifierFlags(serverModifiers_); }

}  // namespace platform
