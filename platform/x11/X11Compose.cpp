/*
 * Turns key symbols into composed text with libxkbcommon's compose table and state. The
 * constructor looks for a table and makes a state from it; feed then advances that state and tells
 * the caller whether to type the key's own text, wait, type the result or drop the keys. With no
 * table there is no state, and feed lets keys pass through.
 */
#include "platform/x11/X11Compose.h"

#include <cstdlib>

namespace platform {

std::string X11Compose::userLocale() {
  // A variable set to an empty value counts as unset: with LC_ALL empty, LC_CTYPE unset and
  // LANG=de_DE.UTF-8, the result is de_DE.UTF-8.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

X11Compose::X11Compose(xkb_context* context) : X11Compose(context, userLocale()) {}

X11Compose::X11Compose(xkb_context* context, const std::string& locale) {
  // A plain "C" or a legacy-encoded locale has no UTF-8 table of its own; the UTF-8 one holds
  // the same sequences and gives text the programs can use.
  for (const std::string& candidate : {locale, std::string("C.UTF-8"), std::string("en_US.UTF-8")}) {
    table_ = xkb_compose_table_new_from_locale(context, candidate.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (table_ != nullptr) break;
  }
  if (table_ != nullptr) state_ = xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
}

X11Compose::~X11Compose() {
  if (state_) xkb_compose_state_unref(state_);
  if (table_) xkb_compose_table_unref(table_);
}

X11Compose::Step X11Compose::feed(xkb_keysym_t keysym) {
  if (state_ == nullptr) return {};
  // Modifier keys neither advance nor break a sequence.
  if (xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) return {};
  switch (xkb_compose_state_get_status(state_)) {
    case XKB_COMPOSE_NOTHING:
      return {};
    case XKB_COMPOSE_COMPOSING:
      return {Outcome::composing, {}};
    case XKB_COMPOSE_CANCELLED:
      xkb_compose_state_reset(state_);
      return {Outcome::cancelled, {}};
    case XKB_COMPOSE_COMPOSED: {
      char buffer[64];
      // This length leaves out the terminating zero, so at most 63 bytes fit. A longer result, or
      // a sequence that yields only a keysym, takes the branch below.
      int length = xkb_compose_state_get_utf8(state_, buffer, sizeof buffer);
      std::string text;
      if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
        text.assign(buffer, static_cast<std::size_t>(length));
      } else {
        // For é, two bytes in UTF-8, this returns 3 and two are kept. A keysym without text leaves
        // the text empty, yet the outcome is still composed.
        length = xkb_keysym_to_utf8(xkb_compose_state_get_one_sym(state_), buffer, sizeof buffer);
        // xkb_keysym_to_utf8 counts the terminating zero.
        if (length > 1) text.assign(buffer, static_cast<std::size_t>(length - 1));
      }
      xkb_compose_state_reset(state_);
      return {Outcome::composed, std::move(text)};
    }
  }
  return {};
}

bool X11Compose::isComposing() const {
  return state_ != nullptr && xkb_compose_state_get_status(state_) == XKB_COMPOSE_COMPOSING;
}

void X11Compose::reset() {
  if (state_) xkb_compose_state_reset(state_);
}

}  // namespace platform
