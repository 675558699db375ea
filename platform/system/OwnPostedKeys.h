#pragma once

#include <cstdint>

namespace platform {

// The keys this process posts through XTest, between the posting and the listening taps. On
// X11 an on-screen keyboard, a remote desktop or a switch-access tool posts through XTest for the
// person, so a posted key counts as the person's; only the keys we post ourselves (a paste
// chord, a snippet's backspaces, typed text) are told apart, by matching the XTest keys that
// come back against the ones we sent, in order.
namespace OwnPostedKeys {

// Called just before the key goes out.
void willPost(std::uint8_t keycode, bool press);
// Whether an XTest key that arrived is one of ours; a match is used up. Keys we posted that
// never came back are forgotten after a moment.
bool take(std::uint8_t keycode, bool press);

}  // namespace OwnPostedKeys

}  // namespace platform
