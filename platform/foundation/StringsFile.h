#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"

namespace platform {

// The old-style text form of property lists, as localized ".strings" files use it:
//   /* a comment */  "key" = "value";   // another
// plus the nested forms ( a, b ) and { key = value; } and <0fa3> data. The text is UTF-8, or
// UTF-16 in either byte order when it starts with a byte-order mark (or, without one, when
// its first two bytes show the zero half of an ASCII character).
namespace StringsFile {

// The value the text holds: a dictionary for a strings file (an empty file is an empty one),
// or the single value written. Malformed text, invalid UTF-8 or nesting deeper than
// PropertyList::maximumDepth gives none.
std::optional<PlistValue> parse(std::span<const std::uint8_t> bytes);

// The string members of a strings table in any property-list form (text, binary or XML);
// none when the bytes do not decode to a dictionary. Members that are no strings are left out.
std::optional<std::map<std::string, std::string, std::less<>>> table(std::span<const std::uint8_t> bytes);

// UTF conversions the property-list readers share. Unpaired surrogates and invalid UTF-8
// become U+FFFD.
void appendUtf8(std::string& out, char32_t scalar);
std::string utf8FromUtf16(std::u16string_view units);
std::u16string utf16FromUtf8(std::string_view text);

}  // namespace StringsFile
}  // namespace platform
