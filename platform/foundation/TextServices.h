#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The platform's text services over ICU: user-perceived characters, normalization, the
// locale-free case and diacritic folding the search uses, character properties, the
// Finder-like name order, trimming and case mappings. All text is UTF-8; malformed bytes are
// read as U+FFFD so that no input can make these calls fail.
namespace TextServices {

// The text split into extended grapheme clusters (a base with its marks, a flag, an emoji
// with modifiers, CR LF), each as its own UTF-8 string.
std::vector<std::string> graphemeClusters(std::string_view text);
// The byte offset at which each grapheme cluster starts, followed by text.size().
std::vector<std::size_t> graphemeBoundaries(std::string_view text);
std::size_t graphemeCount(std::string_view text);

std::string nfc(std::string_view text);
std::string nfd(std::string_view text);
// Whether two texts are the same once normalized (a precomposed 'é' equals 'e' + U+0301).
bool canonicallyEquivalent(std::string_view a, std::string_view b);

// Case-insensitive and diacritic-insensitive folding without a locale: full case folding,
// non-spacing marks removed (variation selectors kept, so emoji keep their presentation), and
// the result composed (NFC), so that two folded texts are equal exactly when byte-equal.
std::string foldCaseAndDiacritics(std::string_view text);

// Unicode properties of one scalar.
bool isLowercase(char32_t scalar);
bool isUppercase(char32_t scalar);
bool isCased(char32_t scalar);
bool isWhiteSpace(char32_t scalar);
enum class NumericType { none, decimal, digit, numeric };
NumericType numericType(char32_t scalar);

// Full case mappings without a locale ("ß" upper-cases to "SS").
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The order the file viewer shows names in: the user's locale (or the one given, a BCP 47 or
// ICU identifier), case-insensitive, runs of digits compared by their value ("File 2" before
// "File 10").
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b);
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b,
                                            const std::string& locale);
// A text's key in that order, for comparing many times what is made once: two keys compared
// as strings of unsigned bytes (a key before every longer key it begins) are in the order of
// their texts under localizedStandardCompare with the same locale, and equal exactly when the
// texts are equivalent. Keys of one process with no locale given compare with each other on
// every thread.
std::string localizedStandardSortKey(std::string_view text);
std::string localizedStandardSortKey(std::string_view text, const std::string& locale);

// Trimming at both ends. `whitespace` is the Unicode White_Space set less the line breaks
// (space, tab, no-break space, ...); `whitespaceAndNewlines` adds the line and paragraph
// separators (LF, CR, VT, FF, NEL, U+2028, U+2029).
std::string trimmingWhitespace(std::string_view text);
std::string trimmingWhitespaceAndNewlines(std::string_view text);
bool isNewline(char32_t scalar);

// Encoding conversions. Malformed input becomes U+FFFD.
std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view utf16);
std::u32string scalars(std::string_view utf8);
std::string utf8(std::u32string_view scalars);
std::string utf8(char32_t scalar);
bool isValidUtf8(std::string_view text);
// The first scalar of a UTF-8 text, or none for the empty text.
char32_t firstScalar(std::string_view text);
// Whether the text is exactly one scalar.
bool isSingleScalar(std::string_view text);

// The user's preferred locale as ICU names it ("da_DK"), from LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG as gettext reads them; "en" when none is set.
std::string currentLocale();

}  // namespace TextServices
}  // namespace platform
