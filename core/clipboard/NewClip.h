#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/clipboard/ClipContent.h"
#include "core/clipboard/ClipSummary.h"

namespace kivo {

// A clip on its way into the store. `identity` is what finds an earlier copy of the same clip:
// the store keys its de-duplication on a digest of the kind and these bytes.
struct NewClip {
  ClipSummary summary;
  ClipContent content;
  std::vector<std::uint8_t> identity;

  // A clip of plain text: the summary keeps the first 1024 characters, the content and the
  // identity hold the UTF-8 bytes of the whole text.
  static NewClip fromText(std::string_view text, ClipKind kind, ClipSource source);

  friend bool operator==(const NewClip&, const NewClip&) = default;
};

}  // namespace kivo
