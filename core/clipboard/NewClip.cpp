/*
 * Builds the clip for plain text; the bytes are copied into the content first, because the
 * identity then takes them over by move.
 */
#include "core/clipboard/NewClip.h"

#include "core/clipboard/ClipboardCapture.h"

namespace kivo {

NewClip NewClip::fromText(std::string_view text, ClipKind kind, ClipSource source) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  NewClip clip;
  clip.summary = ClipSummary(kind, std::move(source), text);
  clip.content.items.push_back({{std::string(ClipboardCapture::UTI::plainText), bytes}});
  clip.identity = std::move(bytes);
  return clip;
}

}  // namespace kivo
