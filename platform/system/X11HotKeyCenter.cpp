#include "platform/system/X11HotKeyCenter.h"

#include <array>

#include "platform/foundation/Log.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keyboard.h"

namespace platform {

namespace {

constexpr std::int32_t eventHotKeyInvalidErr = -9879;

const Logger& log() {
  static const Logger logger("dk.brenvald.kivo", "hotkeys");
  return logger;
}

// Every combination of the lock modifiers, so a chord matches with any of them on.
constexpr std::array<std::uint16_t, 4> lockCombinations{0, X11KeyCodes::lockMask, X11KeyCodes::numLockMask,
                                                        X11KeyCodes::lockMask | X11KeyCodes::numLockMask};

}  // namespace

std::unique_ptr<HotKeyCenter> HotKeyCenter::makeReal(X11Connection& connection) {
  return std::make_unique<X11HotKeyCenter>(connection);
}

std::uint16_t X11HotKeyCenter::xModifiers(std::uint32_t modifiers) {
  std::uint16_t x = 0;
  if (modifiers & HotKeyModifier::command) x |= X11KeyCodes::superMask;
  if (modifiers & HotKeyModifier::option) x |= X11KeyCodes::altMask;
  if (modifiers & HotKeyModifier::control) x |= X11KeyCodes::controlMask;
  if (modifiers & HotKeyModifier::shift) x |= X11KeyCodes::shiftMask;
  return x;
}

X11HotKeyCenter::X11HotKeyCenter(X11Connection& connection) : connection_(connection) {
  if (auto keyboard = X11Keyboard::create(connection)) {
    keyboard_ = std::move(*keyboard);
    keyboard_->setChangeHandler([this] { regrabAll(); });
  } else {
    log().log(LogLevel::error, "the keyboard could not be read; hot keys are refused: " + keyboard.error().message);
  }
  presses_ = X11Subscription(connection, connection.onEvent(XCB_KEY_PRESS, [this](const xcb_generic_event_t& event) {
                               handleKey(event, true);
                             }));
  releases_ = X11Subscription(connection, connection.onEvent(XCB_KEY_RELEASE, [this](const xcb_generic_event_t& event) {
                                handleKey(event, false);
                              }));
}

X11HotKeyCenter::~X11HotKeyCenter() {
  for (auto& [reference, r] : live_) {
    if (r.grabbed) ungrab(*r.grabbed, xModifiers(r.modifiers));
  }
  connection_.flush();
}

std::int32_t X11HotKeyCenter::installHandler(Handler handler, bool wantsReleases) {
  if (!handler) return HotKeyStatus::paramErr;
  handler_ = std::move(handler);
  wantsReleases_ = wantsReleases;
  return HotKeyStatus::noErr;
}

bool X11HotKeyCenter::grab(xcb_keycode_t key, std::uint16_t modifiers) {
  std::array<xcb_void_cookie_t, lockCombinations.size()> cookies{};
  for (std::size_t i = 0; i < lockCombinations.size(); ++i) {
    // Not owner events: with them, a chord pressed while one of our own windows has the focus
    // would be reported to that window (the panel typing it) instead of to the root, where the
    // hot keys are told apart.
    cookies[i] = xcb_grab_key_checked(connection_.xcb(), 0, connection_.root(), modifiers | lockCombinations[i], key,
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  }
  bool granted = true;
  for (auto cookie : cookies) {
    if (!connection_.check(cookie)) granted = false;
  }
  // All four or none: a chord half grabbed would work only with some locks on.
  if (!granted) ungrab(key, modifiers);
  return granted;
}

void X11HotKeyCenter::ungrab(xcb_keycode_t key, std::uint16_t modifiers) {
  for (auto locks : lockCombinations) xcb_ungrab_key(connection_.xcb(), key, connection_.root(), modifiers | locks);
  connection_.flush();
}

std::expected<HotKeyReference, std::int32_t> X11HotKeyCenter::registerHotKey(std::uint32_t keyCode,
                                                                            std::uint32_t modifiers,
                                                                            HotKeyID identity) {
  std::uint32_t chord = modifiers & hotKeyChordMask;
  for (const auto& [reference, r] : live_) {
    if (r.keyCode == keyCode && r.modifiers == chord) return std::unexpected(HotKeyStatus::eventHotKeyExistsErr);
  }
  if (!keyboard_ || keyCode > 0xFFFF) return std::unexpected(eventHotKeyInvalidErr);
  auto key = keyboard_->xKeyCode(static_cast<std::uint16_t>(keyCode));
  if (!key) return std::unexpected(eventHotKeyInvalidErr);
  // The server refuses a grab another client holds with an access error: the chord is taken.
  if (!grab(*key, xModifiers(chord))) return std::unexpected(HotKeyStatus::eventHotKeyExistsErr);
  HotKeyReference reference = next_++;
  live_[reference] = Registration{keyCode, chord, identity, *key, false};
  return reference;
}

std::int32_t X11HotKeyCenter::unregisterHotKey(HotKeyReference reference) {
  auto it = live_.find(reference);
  if (it == live_.end()) return HotKeyStatus::paramErr;
  if (it->second.grabbed) ungrab(*it->second.grabbed, xModifiers(it->second.modifiers));
  live_.erase(it);
  return HotKeyStatus::noErr;
}

void X11HotKeyCenter::regrabAll() {
  // A new key map may put a key on another X key code: the chords follow their keys.
  for (auto& [reference, r] : live_) {
    auto key = keyboard_->xKeyCode(static_cast<std::uint16_t>(r.keyCode));
    if (key == r.grabbed) continue;
    if (r.grabbed) ungrab(*r.grabbed, xModifiers(r.modifiers));
    r.grabbed.reset();
    if (key && grab(*key, xModifiers(r.modifiers))) {
      r.grabbed = key;
    } else {
      log().log(LogLevel::notice, "a hot key lost its key with the new keyboard map");
    }
  }
}

void X11HotKeyCenter::handleKey(const xcb_generic_event_t& event, bool pressed) {
  const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
  if (key.event != connection_.root()) return;
  std::uint16_t state = key.state & (X11KeyCodes::shiftMask | X11KeyCodes::controlMask | X11KeyCodes::altMask |
                                     X11KeyCodes::superMask);
  for (auto& [reference, r] : live_) {
    if (r.grabbed != key.detail) continue;
    // A press must match the chord exactly; the release is the held chord's, whatever was let
    // go of first.
    if (pressed ? state != xModifiers(r.modifiers) : !r.down) continue;
    if (pressed && r.down) return;  // a held chord repeating
    r.down = pressed;
    if (!handler_ || (!pressed && !wantsReleases_)) return;
    HotKeyEvent delivered{pressed ? HotKeyEvent::Kind::pressed : HotKeyEvent::Kind::released, r.identity};
    mainQueue().post([this, alive = std::weak_ptr<int>(alive_), delivered] {
      if (!alive.expired() && handler_) handler_(delivered);
    });
    return;
  }
}

}  // namespace platform
