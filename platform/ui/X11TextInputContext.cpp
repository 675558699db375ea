/*
 * Turns key presses into composed text by feeding their key symbols to a compose state machine and
 * showing the unfinished sequence as marked text in the client. The text shown so far gathers in
 * preedit_, while the sequence's real state lives in compose_, so the two must be cleared
 * together. A key that is not consumed returns false and is left to the caller as an ordinary key.
 */
#include "platform/ui/X11TextInputContext.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/foundation/VirtualKeys.h"
#include "platform/x11/X11Compose.h"

namespace platform {

X11TextInputContext::X11TextInputContext(X11Compose& compose, std::function<xkb_keysym_t(const Event&)> keysym)
    : compose_(compose), keysym_(std::move(keysym)) {}

std::string X11TextInputContext::preeditText(xkb_keysym_t keysym) {
  switch (keysym) {
    case XKB_KEY_dead_grave: return "`";
    case XKB_KEY_dead_acute: return "´";
    case XKB_KEY_dead_circumflex: return "^";
    case XKB_KEY_dead_tilde: return "~";
    case XKB_KEY_dead_macron: return "¯";
    case XKB_KEY_dead_breve: return "˘";
    case XKB_KEY_dead_abovedot: return "˙";
    case XKB_KEY_dead_diaeresis: return "¨";
    case XKB_KEY_dead_abovering: return "˚";
    case XKB_KEY_dead_doubleacute: return "˝";
    case XKB_KEY_dead_caron: return "ˇ";
    case XKB_KEY_dead_cedilla: return "¸";
    case XKB_KEY_dead_ogonek: return "˛";
    case XKB_KEY_Multi_key: return "·";
    default: break;
  }
  char buffer[16];
  // A key symbol without text gives 0 and a buffer that is too small gives -1; both fail the test
  // below and yield an empty string.
  int length = xkb_keysym_to_utf8(keysym, buffer, sizeof buffer);
  // The length counts the terminating zero.
  return length > 1 ? std::string(buffer, static_cast<std::size_t>(length - 1)) : std::string();
}

bool X11TextInputContext::handleEvent(const Event& event, TextInputClient& client) {
  if (event.type != Event::Type::keyDown) return compose_.isComposing();
  xkb_keysym_t keysym = keysym_ ? keysym_(event) : 0;
  if (keysym == 0) return false;
  // Chords are commands, never part of a sequence.
  if (event.modifierFlags & (ModifierFlag::command | ModifierFlag::control)) return false;
  X11Compose::Step step = compose_.feed(keysym);
  switch (step.outcome) {
    case X11Compose::Outcome::passThrough:
      return false;
    case X11Compose::Outcome::composing: {
      preedit_ += preeditText(keysym);
      // The position counts UTF-8 bytes, not characters: after one dead acute, preedit_ holds "´",
      // two bytes, and the range is {2, 0}.
      client.setMarkedText(preedit_, TextRange{preedit_.size(), 0});
      return true;
    }
    case X11Compose::Outcome::composed:
      preedit_.clear();
      client.insertText(step.text);
      return true;
    case X11Compose::Outcome::cancelled:
      preedit_.clear();
      client.setMarkedText("", TextRange{0, 0});
      return true;
  }
  return false;
}

void X11TextInputContext::deactivate(TextInputClient&) {
  // A sequence does not follow the keyboard to another view.
  preedit_.clear();
  // Without this reset the next key would continue a sequence whose marks are already gone from
  // preedit_.
  compose_.reset();
}

void X11TextInputContext::discardMarkedText(TextInputClient&) {
  preedit_.clear();
  compose_.reset();
}

}  // namespace platform
