#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// The one-byte-per-character form in which the file index stores and compares file names.
// A character is a user-perceived character (grapheme cluster) given as its UTF-8 text.
// These rules are the search core's character folding and word starts; the index scores names
// from its stored flags and ranks them again through the search core, so both must agree.
namespace NameBytes {

// Splits UTF-8 text into user-perceived characters. Invalid bytes stay in the character they
// fall into, so joining the pieces always gives back the input.
std::vector<std::string_view> characters(std::string_view text);

// The search core's folding of one character, and its byte: 10 for CR LF, the code of a single
// ASCII scalar, else 255.
std::string fold(std::string_view character);
std::uint8_t byte(std::string_view foldedCharacter);

// The mask bit of one name byte: a...z bits 0-25, digits 26, other bytes below 255 bit 27,
// 255 bit 28.
constexpr std::uint32_t maskBit(std::uint8_t b) {
  if (b >= 'a' && b <= 'z') return 1u << (b - 'a');
  if (b >= '0' && b <= '9') return 1u << 26;
  if (b < 255) return 1u << 27;
  return 1u << 28;
}

// The folded bytes and word-start flags of a name (the search core's haystack rules), appended
// to the two outputs; answers the OR of the mask bits. Plain ASCII takes a shortcut that
// allocates nothing per name.
std::uint32_t appendName(std::string_view name, std::vector<std::uint8_t>& bytes,
                         std::vector<std::uint8_t>& starts);

}  // namespace NameBytes
}  // namespace kivo
