#pragma once

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

namespace platform {

// Compose sequences (dead keys, the Compose key) from the user's locale's compose table, fed
// one key symbol per press. Without a table every key passes through unchanged.
class X11Compose final {
 public:
  enum class Outcome {
    passThrough,  // not part of a sequence: the key types its own text
    composing,    // a sequence goes on; the key types nothing yet
    composed,     // the sequence ended in `text`
    cancelled,    // the sequence did not match; the keys type nothing
  };
  struct Step {
    Outcome outcome = Outcome::passThrough;
    std::string text;
  };

  // The locale of LC_ALL, LC_CTYPE or LANG, in that order; a UTF-8 table when that locale's
  // is missing.
  explicit X11Compose(xkb_context* context);
  X11Compose(xkb_context* context, const std::string& locale);
  ~X11Compose();
  X11Compose(const X11Compose&) = delete;
  X11Compose& operator=(const X11Compose&) = delete;

  bool hasTable() const { return state_ != nullptr; }
  Step feed(xkb_keysym_t keysym);
  bool isComposing() const;
  void reset();

  static std::string userLocale();

 private:
  xkb_compose_table* table_ = nullptr;
  xkb_compose_state* state_ = nullptr;
};

}  // namespace platform
