#pragma once

#include <xkbcommon/xkbcommon.h>

#include <functional>
#include <string>

#include "platform/ui/TextInputClient.h"

namespace platform {

class X11Compose;

// The X display's input method for text views: xkbcommon compose sequences (dead keys, the
// Compose key). A sequence in progress shows as marked text (the dead key's own mark), its
// result is inserted in its place, and a sequence that matches nothing is dropped, as X
// programs drop it.
class X11TextInputContext final : public TextInputContext {
 public:
  // `keysym` answers the key symbol of the key event being dispatched now (0 for an event
  // that did not come from the display, which the context leaves alone).
  X11TextInputContext(X11Compose& compose, std::function<xkb_keysym_t(const Event&)> keysym);

  bool handleEvent(const Event& event, TextInputClient& client) override;
  void deactivate(TextInputClient& client) override;
  void discardMarkedText(TextInputClient& client) override;

  // What a pending sequence shows for a key symbol: a dead key's spacing mark, else its text.
  static std::string preeditText(xkb_keysym_t keysym);

 private:
  X11Compose& compose_;
  std::function<xkb_keysym_t(const Event&)> keysym_;
  std::string preedit_;
};

}  // namespace platform
