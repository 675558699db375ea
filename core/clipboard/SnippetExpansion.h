#pragma once

// A snippet's text made ready to insert: today's date, the time and the clipboard's text filled
// in, and the caret placed at the first "{cursor}".

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"

namespace kivo {

namespace SnippetText {
inline constexpr std::string_view date = "{date}";
inline constexpr std::string_view time = "{time}";
inline constexpr std::string_view clipboard = "{clipboard}";
inline constexpr std::string_view cursor = "{cursor}";
}  // namespace SnippetText

struct SnippetExpansion {
  std::string text;
  std::int64_t cursorOffsetFromEnd = 0;  // grapheme clusters between the caret and the end

  // The locale is an ICU or BCP 47 identifier, the time zone an Olson one.
  static SnippetExpansion expand(std::string_view text, platform::PlistDate now, std::string_view clipboard,
                                 const std::string& locale, const std::string& timeZone);
  friend bool operator==(const SnippetExpansion&, const SnippetExpansion&) = default;
};

}  // namespace kivo
