#pragma once

#include <optional>

namespace vrel::Cursor {

// Whether this process may hide the cursor while another app is in front: asked of the window
// server once, on first use. Without it the cursor is never hidden and the engine never reports
// `follow`.
bool canHide();
// Hides (or shows) the cursor on the main display when allowed.
void hide();
void show();
// Whether the cursor shows; none when the graphics library lacks the call.
std::optional<bool> isVisible();

// Tests ask the window server afresh after changing what it allows.
void resetForTesting();

}  // namespace vrel::Cursor
