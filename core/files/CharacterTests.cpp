/*
 * Decodes UTF-8 one scalar at a time and asks ICU for its Unicode properties. The three tests look
 * only at the first scalar of their text, while the trimming functions walk inwards from the ends
 * and return views into the caller's bytes, which must outlive them.
 */
#include "core/files/CharacterTests.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kivo::CharacterTests {
namespace {

// Gives -1 for empty text, and U8_NEXT gives a negative value for malformed bytes, so callers test
// for c >= 0 before asking ICU.
UChar32 firstScalar(std::string_view text) {
  if (text.empty()) return -1;
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  return c;
}

}  // namespace

bool isWhitespace(std::string_view character) {
  UChar32 c = firstScalar(character);
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

bool isLetter(std::string_view character) {
  UChar32 c = firstScalar(character);
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

// Any numeric type counts, not just decimal digits: "½" passes as well as "5".
bool isNumber(std::string_view character) {
  UChar32 c = firstScalar(character);
  return c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string_view trimmedStart(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    int32_t at = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // Malformed bytes end the trimming and stay in the text.
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return text.substr(static_cast<std::size_t>(at));
  }
  return {};
}

std::string_view trimmed(std::string_view text) {
  text = trimmedStart(text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t end = static_cast<int32_t>(text.size());
  while (end > 0) {
    int32_t at = end;
    UChar32 c;
    // Steps back one whole scalar; end follows only if it was white space, so " a b " ends as "a
    // b".
    U8_PREV(bytes, 0, at, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end = at;
  }
  return text.substr(0, static_cast<std::size_t>(end));
}

}  // namespace kivo::CharacterTests
