/*
 * Maps stored numbers to clip kinds and groups, kinds to their groups, and kinds to the pasteboard
 * types worth keeping. hasPlainText() puts its question to storedTypes() instead of holding a
 * table of its own, so the two cannot disagree.
 */
#include "core/clipboard/ClipKind.h"

#include <algorithm>

namespace kivo {

std::optional<ClipKind> clipKindFromRawValue(std::int64_t value) {
  // The range is checked before the cast, as the cast itself would accept any number. The upper
  // bound is the last kind, files, and has to grow with the enum.
  if (value < 0 || value > 4) {
    return std::nullopt;
  }
  return static_cast<ClipKind>(value);
}

std::optional<ClipGroup> clipGroupFromRawValue(std::int64_t value) {
  if (value < 0 || value > 2) {
    return std::nullopt;
  }
  return static_cast<ClipGroup>(value);
}

ClipGroup group(ClipKind kind) {
  switch (kind) {
    case ClipKind::image: return ClipGroup::images;
    case ClipKind::files: return ClipGroup::files;
    case ClipKind::text:
    case ClipKind::url:
    case ClipKind::color: break;
  }
  return ClipGroup::text;
}

std::string_view title(ClipGroup group) {
  switch (group) {
    case ClipGroup::images: return "Images";
    case ClipGroup::files: return "Files";
    case ClipGroup::text: break;
  }
  return "Text";
}

std::vector<std::string> storedTypes(ClipKind kind, std::span<const std::string> offered) {
  auto isOffered = [&](std::string_view type) { return std::ranges::find(offered, type) != offered.end(); };
  // The result follows the preference list, not the order offered: HTML offered before plain text
  // still comes second. It is empty when nothing matches.
  auto everyOffered = [&](std::initializer_list<std::string_view> preference) {
    std::vector<std::string> kept;
    for (auto type : preference) {
      if (isOffered(type)) {
        kept.emplace_back(type);
      }
    }
    return kept;
  };
  switch (kind) {
    case ClipKind::text:
      return everyOffered({"public.utf8-plain-text", "public.rtf", "public.html"});
    case ClipKind::url:
      return everyOffered({"public.url", "public.utf8-plain-text"});
    case ClipKind::color:
      return everyOffered({"com.apple.cocoa.pasteboard.color", "public.utf8-plain-text"});
    case ClipKind::image:
      // One image representation is enough; the first in preference order wins.
      for (std::string_view type : {"public.png", "public.jpeg", "public.heic", "public.tiff"}) {
        if (isOffered(type)) {
          return {std::string(type)};
        }
      }
      return {};
    case ClipKind::files:
      break;
  }
  // Files do not consult what was offered; this type is returned even for an empty offer.
  return {"public.file-url"};
}

bool hasPlainText(ClipKind kind) {
  static const std::string plainText = "public.utf8-plain-text";
  // With plain text as the only offer, text, URL and colour clips keep it. An image keeps nothing
  // and files answer with the file URL type, so both give false.
  auto kept = storedTypes(kind, std::span(&plainText, 1));
  return std::ranges::find(kept, plainText) != kept.end();
}

}  // namespace kivo
