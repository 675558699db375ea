#include "core/files/NameBytes.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ubrk.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>

namespace kivo::NameBytes {
namespace {

bool isASCII(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// One character break iterator per thread: building one is far dearer than reusing it.
UBreakIterator* characterBreaks() {
  struct Holder {
    UBreakIterator* iterator = nullptr;
    ~Holder() {
      if (iterator) ubrk_close(iterator);
    }
  };
  thread_local Holder holder;
  if (!holder.iterator) {
    UErrorCode status = U_ZERO_ERROR;
    holder.iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status)) holder.iterator = nullptr;
  }
  return holder.iterator;
}

icu::UnicodeString utf16(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The only scalar of a one-scalar character, or -1.
UChar32 singleScalar(std::string_view character) {
  icu::UnicodeString s = utf16(character);
  if (s.countChar32() != 1) return -1;
  return s.char32At(0);
}

UChar32 firstScalar(std::string_view character) {
  icu::UnicodeString s = utf16(character);
  if (s.isEmpty()) return -1;
  return s.char32At(0);
}

bool isCased(std::string_view character, const icu::UnicodeString& s) {
  if (singleScalar(character) >= 0) return u_hasBinaryProperty(s.char32At(0), UCHAR_CASED);
  icu::UnicodeString lower = s, upper = s;
  lower.toLower(icu::Locale::getRoot());
  upper.toUpper(icu::Locale::getRoot());
  return lower != s || upper != s;
}

bool isLowercase(std::string_view character) {
  if (character.size() == 1) {
    unsigned char c = static_cast<unsigned char>(character[0]);
    if (c < 0x80) return c >= 'a' && c <= 'z';
  }
  icu::UnicodeString s = utf16(character);
  if (s.countChar32() == 1) return u_hasBinaryProperty(s.char32At(0), UCHAR_LOWERCASE);
  icu::UnicodeString lower = s;
  lower.toLower(icu::Locale::getRoot());
  return lower == s && isCased(character, s);
}

bool isUppercase(std::string_view character) {
  if (character.size() == 1) {
    unsigned char c = static_cast<unsigned char>(character[0]);
    if (c < 0x80) return c >= 'A' && c <= 'Z';
  }
  icu::UnicodeString s = utf16(character);
  if (s.countChar32() == 1) return u_hasBinaryProperty(s.char32At(0), UCHAR_UPPERCASE);
  icu::UnicodeString upper = s;
  upper.toUpper(icu::Locale::getRoot());
  return upper == s && isCased(character, s);
}

bool isNumeric(std::string_view character) {
  if (character.size() == 1) {
    unsigned char c = static_cast<unsigned char>(character[0]);
    if (c < 0x80) return c >= '0' && c <= '9';
  }
  UChar32 c = firstScalar(character);
  return c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isBoundary(std::string_view character) {
  if (character.size() != 1) return false;
  switch (character[0]) {
    case ' ': case '-': case '_': case '.': case '/': case '+': case '(': case ')': case '&': case ',':
      return true;
    default:
      return false;
  }
}

std::uint8_t startFlag(std::string_view previous, std::string_view current, bool first) {
  if (first) return 1;
  if (isBoundary(previous)) return 1;
  if (isLowercase(previous) && isUppercase(current)) return 1;
  return isNumeric(current) && !isNumeric(previous) ? 1 : 0;
}

}  // namespace

std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  if (text.empty()) return out;
  if (isASCII(text)) {
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        out.push_back(text.substr(i, 2));
        ++i;
      } else {
        out.push_back(text.substr(i, 1));
      }
    }
    return out;
  }
  UBreakIterator* breaks = characterBreaks();
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (breaks) ubrk_setUText(breaks, ut, &status);
  if (!breaks || U_FAILURE(status)) {
    // Without ICU's help each byte counts alone; never expected, but never a crash either.
    utext_close(ut);
    for (std::size_t i = 0; i < text.size(); ++i) out.push_back(text.substr(i, 1));
    return out;
  }
  int32_t start = ubrk_first(breaks);
  for (int32_t end = ubrk_next(breaks); end != UBRK_DONE; start = end, end = ubrk_next(breaks)) {
    out.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  // Drop the iterator's hold on the text before it goes away.
  UText* empty = utext_openUTF8(nullptr, "", 0, &status);
  ubrk_setUText(breaks, empty, &status);
  utext_close(empty);
  utext_close(ut);
  return out;
}

std::string fold(std::string_view character) {
  if (character == "\r\n") return std::string(character);
  if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
    char c = character[0];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::string(1, c);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(character);
  icu::UnicodeString decomposed = nfd->normalize(utf16(character), status);
  if (U_FAILURE(status)) return std::string(character);
  // Diacritic-insensitive: the non-spacing marks go; then case folding without a locale.
  icu::UnicodeString stripped;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
    i += U16_LENGTH(c);
  }
  stripped.foldCase(U_FOLD_CASE_DEFAULT);
  icu::UnicodeString composed = nfc->normalize(stripped, status);
  if (U_FAILURE(status) || composed.isEmpty()) return std::string(character);
  std::string folded = utf8(composed);
  std::vector<std::string_view> pieces = characters(folded);
  if (pieces.empty()) return std::string(character);
  return std::string(pieces.front());
}

std::uint8_t byte(std::string_view folded) {
  if (folded == "\r\n") return 10;
  if (folded.size() == 1 && static_cast<unsigned char>(folded[0]) < 0x80) {
    return static_cast<std::uint8_t>(folded[0]);
  }
  return 255;
}

std::vector<std::uint8_t> wordStarts(std::span<const std::string_view> chars) {
  std::vector<std::uint8_t> out;
  out.reserve(chars.size());
  for (std::size_t k = 0; k < chars.size(); ++k) {
    out.push_back(startFlag(k ? chars[k - 1] : std::string_view{}, chars[k], k == 0));
  }
  return out;
}

std::uint32_t appendName(std::string_view name, std::vector<std::uint8_t>& bytes,
                         std::vector<std::uint8_t>& starts) {
  std::uint32_t mask = 0;
  if (isASCII(name)) {
    // Plain ASCII: each byte is one character except CR LF, and every rule is a byte test.
    auto kind = [](unsigned char c) { return c >= 'a' && c <= 'z' ? 1 : c >= 'A' && c <= 'Z' ? 2 : c >= '0' && c <= '9' ? 3 : 0; };
    unsigned char previous = 0;
    bool previousIsPair = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(name[i]);
      bool pair = c == '\r' && i + 1 < name.size() && name[i + 1] == '\n';
      std::uint8_t b = pair ? 10 : (c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c);
      std::uint8_t flag;
      if (i == 0) {
        flag = 1;
      } else if (!previousIsPair && isBoundary(std::string_view(reinterpret_cast<const char*>(&previous), 1))) {
        flag = 1;
      } else if (!pair && !previousIsPair && kind(previous) == 1 && kind(c) == 2) {
        flag = 1;
      } else {
        flag = !pair && kind(c) == 3 && (previousIsPair || kind(previous) != 3) ? 1 : 0;
      }
      bytes.push_back(b);
      starts.push_back(flag);
      mask |= maskBit(b);
      previous = c;
      previousIsPair = pair;
      if (pair) ++i;
    }
    return mask;
  }
  std::vector<std::string_view> chars = characters(name);
  for (std::size_t k = 0; k < chars.size(); ++k) {
    std::uint8_t b = byte(fold(chars[k]));
    bytes.push_back(b);
    starts.push_back(startFlag(k ? chars[k - 1] : std::string_view{}, chars[k], k == 0));
    mask |= maskBit(b);
  }
  return mask;
}

}  // namespace kivo::NameBytes
