#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace kivo {

// What the cursor overlay shows: a diagonal double arrow for a resize (along the grabbed
// quarter's diagonal), an open hand while a move is armed, a closed one once it has engaged.
struct CursorFigure {
  enum class Kind { resize, openHand, closedHand };
  Kind kind = Kind::resize;
  bool backslash = true;  // resize only: top-left to bottom-right

  static CursorFigure resize(bool backslash) { return {Kind::resize, backslash}; }
  static CursorFigure openHand() { return {Kind::openHand, false}; }
  static CursorFigure closedHand() { return {Kind::closedHand, false}; }
  // Its name in log lines.
  std::string text() const;
  friend bool operator==(const CursorFigure& a, const CursorFigure& b) {
    return a.kind == b.kind && (a.kind != Kind::resize || a.backslash == b.backslash);
  }
};

// The system's cursor artwork: the user's cursor theme (its X cursor files), each cursor read once
// and cached (a failed read too).
namespace SystemCursor {

struct Cursor {
  platform::Image image;
  platform::Point hotSpot;  // in the image's top-left coordinates
  std::optional<platform::Shadow> shadow;
};

std::optional<Cursor> art(const CursorFigure& figure);
// One cursor by its artwork name ("openhand", "closedhand", "resizenorthwestsoutheast",
// "resizenortheastsouthwest"): the theme's picture under the names X cursor themes give it, at
// the desktop's cursor theme and size; none where the theme has none, and the fallbacks serve.
std::optional<Cursor> load(const std::string& name);
// The hot spot and shadow an info list gives; none without both numbers of the hot spot.
struct Info {
  platform::Point hotSpot;
  std::optional<platform::Shadow> shadow;
};
std::optional<Info> readInfo(const platform::PlistDictionary& info);
// Our own hand, standing in for the toolkit's hand cursors.
Cursor fallbackHand(bool closed);
// Empties the cache, so that a test's own theme is read.
void resetForTesting();

}  // namespace SystemCursor

}  // namespace kivo
