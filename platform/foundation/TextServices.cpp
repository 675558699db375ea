/*
 * Answers questions about UTF-8 text with ICU: character boundaries, normalization, case, scalar
 * properties, the file viewer's order and the user's locale. Many calls settle ASCII input
 * themselves and turn to ICU for the rest, converting to UTF-16 where ICU needs it. Break
 * iterators and collators are cached per thread, so what one thread made is not used by another.
 * When ICU cannot supply a service the calls fall back to something simpler, such as scalars for
 * clusters or byte order for collation, and report no error.
 */
#include "platform/foundation/TextServices.h"

#include "platform/foundation/IcuI18n.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace platform::TextServices {
namespace {

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Break iterators are costly to make and not shareable between threads: one per thread.
icu::BreakIterator* characterIterator() {
  // A failure is kept as well: the thread then holds null for good, and graphemeBoundaries falls
  // back to scalars each time.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
      made.reset();
    }
    return made;
  }();
  return iterator.get();
}

const icu::Normalizer2* normalizer(bool composed) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns these shared instances; they must not be deleted.
  const icu::Normalizer2* instance =
      composed ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
  return U_SUCCESS(status) ? instance : nullptr;
}

// Text that cannot be normalized comes back as it was, so callers have no failure to handle.
icu::UnicodeString normalized(const icu::UnicodeString& text, bool composed) {
  const icu::Normalizer2* form = normalizer(composed);
  if (form == nullptr) {
    return text;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = form->normalize(text, status);
  return U_SUCCESS(status) ? out : text;
}

// Texts that are ASCII throughout (most names, keys and queries) are answered without ICU: its
// case, normalization, property and segmentation data then stay unread by a process that never
// meets other text, and the answers are the ones ICU gives for these characters.
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string asciiMapped(std::string_view text, char (*map)(char)) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), map);
  return out;
}

// These have the nonspacing mark category too, so foldCaseAndDiacritics would strip them as
// accents without this test. They choose the form of the character before them, as between a text
// and an emoji look.
bool isVariationSelector(UChar32 c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x180B && c <= 0x180D);
}

// Reads one scalar at `offset`, moving past it; malformed bytes read as U+FFFD.
char32_t nextScalar(std::string_view text, std::size_t& offset) {
  // Needs offset to be before the end. It always moves forward by at least a byte, even over
  // malformed input, which the loops built on it rely on to finish.
  auto length = static_cast<int32_t>(text.size());
  auto index = static_cast<int32_t>(offset);
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, length, c);
  offset = static_cast<std::size_t>(index);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Reads the scalar that ends at `offset` and moves back to its first byte; offset must be above
// zero.
char32_t previousScalar(std::string_view text, std::size_t& offset) {
  auto index = static_cast<int32_t>(offset);
  UChar32 c = 0;
  U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, index, c);
  offset = static_cast<std::size_t>(index);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Steps by whole scalars from both ends, so a multi-byte space is never cut. The backward pass
// stops at start, so text that is trimmed throughout gives an empty string. For two spaces, "a b"
// and one space, start is 2 and end is 5.
template <typename Keep>
std::string trimming(std::string_view text, Keep isTrimmed) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!isTrimmed(nextScalar(text, next))) {
      break;
    }
    start = next;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t previous = end;
    if (!isTrimmed(previousScalar(text, previous))) {
      break;
    }
    end = previous;
  }
  return std::string(text.substr(start, end - start));
}

// Drops the encoding and modifier: "de_DE.UTF-8" gives "de_DE". "C.UTF-8" is cut to "C", which
// names no language, and the empty answer tells currentLocale to look further.
std::string languageFromEnvironment(const char* value) {
  std::string language(value);
  if (auto cut = language.find_first_of(".@"); cut != std::string::npos) {
    language.resize(cut);
  }
  if (language == "C" || language == "POSIX") {
    return {};
  }
  return language;
}

}  // namespace

// Byte offsets that begin with 0 and end with the text's size; empty text gives just the 0. The
// number of clusters is therefore one less than the number of entries, which graphemeClusters and
// graphemeCount depend on.
std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
  std::vector<std::size_t> boundaries{0};
  if (text.empty()) {
    return boundaries;
  }
  if (isAscii(text)) {
    // Every ASCII character is a cluster of its own, but for CR LF.
    for (std::size_t offset = 1; offset <= text.size(); ++offset) {
      // For "a\r\nb" offset 2 falls inside the pair and is skipped, leaving 0, 1, 3 and 4. The
      // size test comes first so that the last offset does not read past the end.
      if (offset < text.size() && text[offset - 1] == '\r' && text[offset] == '\n') continue;
      boundaries.push_back(offset);
    }
    return boundaries;
  }
  icu::BreakIterator* iterator = characterIterator();
  UErrorCode status = U_ZERO_ERROR;
  // Opened over the UTF-8 bytes themselves, so the iterator's positions are byte offsets and need
  // no mapping back from UTF-16.
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (iterator == nullptr || U_FAILURE(status)) {
    utext_close(utext);
    // Without segmentation every scalar counts as a character.
    std::size_t offset = 0;
    while (offset < text.size()) {
      nextScalar(text, offset);
      boundaries.push_back(offset);
    }
    return boundaries;
  }
  iterator->setText(utext, status);
  iterator->first();
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
    boundaries.push_back(static_cast<std::size_t>(end));
  }
  // The iterator keeps a pointer to the text: detach it before the text goes away.
  UText empty = UTEXT_INITIALIZER;
  utext_openUTF8(&empty, "", 0, &status);
  iterator->setText(&empty, status);
  utext_close(&empty);
  utext_close(utext);
  // Closes the list at the end of the text even if the iterator stopped short, so that no bytes
  // are missing from the clusters.
  if (boundaries.back() != text.size()) {
    boundaries.push_back(text.size());
  }
  return boundaries;
}

std::vector<std::string> graphemeClusters(std::string_view text) {
  auto boundaries = graphemeBoundaries(text);
  std::vector<std::string> clusters;
  clusters.reserve(boundaries.size() - 1);
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
    clusters.emplace_back(text.substr(boundaries[i], boundaries[i + 1] - boundaries[i]));
  }
  return clusters;
}

std::size_t graphemeCount(std::string_view text) { return graphemeBoundaries(text).size() - 1; }

std::string nfc(std::string_view text) {
  return isAscii(text) ? std::string(text) : toUtf8(normalized(unicode(text), true));
}
std::string nfd(std::string_view text) {
  return isAscii(text) ? std::string(text) : toUtf8(normalized(unicode(text), false));
}

// Compares the decomposed forms, so U+00E9 equals e followed by U+0301.
bool canonicallyEquivalent(std::string_view a, std::string_view b) {
  if (a == b) {
    return true;
  }
  // Normalization leaves ASCII alone, so two different ASCII texts cannot match. Both must be
  // ASCII for this shortcut: the Kelvin sign U+212A decomposes to a plain K.
  if (isAscii(a) && isAscii(b)) {
    return false;
  }
  return normalized(unicode(a), false) == normalized(unicode(b), false);
}

// A form for loose matching, not for display: "É" is folded to "é", decomposed to e and U+0301,
// and loses the mark to become "e". The last step composes again what decomposition split and
// stripping left alone, such as Hangul syllables.
std::string foldCaseAndDiacritics(std::string_view text) {
  if (isAscii(text)) {
    return asciiMapped(text, asciiLower);
  }
  icu::UnicodeString folded = unicode(text);
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  icu::UnicodeString decomposed = normalized(folded, false);
  icu::UnicodeString stripped;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    // A code point outside the 16-bit range takes two units, so the step follows its length.
    i += U16_LENGTH(c);
    if (u_charType(c) == U_NON_SPACING_MARK && !isVariationSelector(c)) {
      continue;
    }
    stripped.append(c);
  }
  return toUtf8(normalized(stripped, true));
}

// The property is wider than the lowercase letter category; it also holds for characters such as
// U+00AA.
bool isLowercase(char32_t scalar) {
  if (scalar < 0x80) return scalar >= 'a' && scalar <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_LOWERCASE);
}
bool isUppercase(char32_t scalar) {
  if (scalar < 0x80) return scalar >= 'A' && scalar <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_UPPERCASE);
}
// Not the same as lowercase or uppercase beyond ASCII: the titlecase letter U+01C5 is cased but
// neither of the two.
bool isCased(char32_t scalar) {
  if (scalar < 0x80) return isLowercase(scalar) || isUppercase(scalar);
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_CASED);
}
bool isWhiteSpace(char32_t scalar) {
  if (scalar < 0x80) return scalar == ' ' || (scalar >= 0x09 && scalar <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

// Tells apart digits of a decimal system (U+0663), digits in a special form (superscript two,
// U+00B2) and other numbers (one half, U+00BD).
NumericType numericType(char32_t scalar) {
  if (scalar < 0x80) return scalar >= '0' && scalar <= '9' ? NumericType::decimal : NumericType::none;
  switch (u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE)) {
    case U_NT_DECIMAL: return NumericType::decimal;
    case U_NT_DIGIT: return NumericType::digit;
    case U_NT_NUMERIC: return NumericType::numeric;
    default: return NumericType::none;
  }
}

std::string lowercased(std::string_view text) {
  if (isAscii(text)) {
    return asciiMapped(text, asciiLower);
  }
  icu::UnicodeString value = unicode(text);
  value.toLower(icu::Locale::getRoot());
  return toUtf8(value);
}

std::string uppercased(std::string_view text) {
  if (isAscii(text)) {
    return asciiMapped(text, asciiUpper);
  }
  // The length can change: "ß" becomes "SS".
  icu::UnicodeString value = unicode(text);
  value.toUpper(icu::Locale::getRoot());
  return toUtf8(value);
}

namespace {

// The locale of the calls that name none, read once for the process: a sort key made on one
// thread is compared with keys and names on others, and all of them must follow one order.
const std::string& defaultLocale() {
  static const std::string locale = currentLocale();
  return locale;
}

// The collator of the file viewer's order for a locale, or none when ICU cannot make one (then
// the order is the bytes'). Collators are costly to open and not to be shared between threads:
// one per locale and thread.
struct CollatorCloser {
  // Runs for collators that were opened, since unique_ptr skips null; IcuI18n::get() had answered
  // by then, so its result is used without a test.
  void operator()(UCollator* collator) const { IcuI18n::get()->ucol_close(collator); }
};

const UCollator* standardCollator(const std::string& locale) {
  // A locale whose collator could not be made is stored as null, so the thread does not try it
  // again and keeps to byte order for it.
  thread_local std::map<std::string, std::unique_ptr<UCollator, CollatorCloser>, std::less<>> collators;
  auto found = collators.find(locale);
  if (found == collators.end()) {
    std::unique_ptr<UCollator, CollatorCloser> made;
    if (const IcuI18n* icu = IcuI18n::get()) {
      UErrorCode status = U_ZERO_ERROR;
      made.reset(icu->ucol_open(icu::Locale::createCanonical(locale.c_str()).getName(), &status));
      // Success includes ICU's warnings, so a locale without rules of its own still gets the
      // collator ICU falls back to.
      if (U_SUCCESS(status) && made) {
        // Secondary strength tells accents apart but not case, so "a" and "A" are equivalent.
        // Numeric collation compares runs of digits by value, which puts "file2" before "file10".
        icu->ucol_setStrength(made.get(), UCOL_SECONDARY);
        icu->ucol_setAttribute(made.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
      } else {
        made.reset();
      }
    }
    found = collators.emplace(locale, std::move(made)).first;
  }
  return found->second.get();
}

}  // namespace

std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b) {
  return localizedStandardCompare(a, b, defaultLocale());
}

// Equivalent does not mean identical: names that differ only in case compare so, and a caller that
// needs a fixed order among them must add its own tie-break.
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b, const std::string& locale) {
  const UCollator* collator = standardCollator(locale);
  if (collator == nullptr) {
    int order = a.compare(b);
    return order < 0 ? std::weak_ordering::less : order > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
  }
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult result = IcuI18n::get()->ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                             static_cast<int32_t>(b.size()), &status);
  if (result == UCOL_LESS) {
    return std::weak_ordering::less;
  }
  return result == UCOL_GREATER ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

std::string localizedStandardSortKey(std::string_view text) { return localizedStandardSortKey(text, defaultLocale()); }

// Comparing two keys byte by byte gives the order localizedStandardCompare gives, provided both
// were made for the same locale. Without a collator the text is its own key, which matches the
// byte order used there.
std::string localizedStandardSortKey(std::string_view text, const std::string& locale) {
  const UCollator* collator = standardCollator(locale);
  if (collator == nullptr) {
    return std::string(text);
  }
  const icu::UnicodeString value = unicode(text);
  auto sortKey = [&](std::uint8_t* into, int32_t capacity) {
    return IcuI18n::get()->ucol_getSortKey(collator, value.getBuffer(), value.length(), into, capacity);
  };
  // Most names' keys are about as long as the names: one call into a buffer on the stack, a
  // second one only for a longer key.
  std::uint8_t buffer[256];
  // ICU answers the full length needed even when the buffer is too small. A key of 300 bytes is
  // thus cut short in the first call, reported as 300, and written whole by the second.
  auto length = sortKey(buffer, static_cast<int32_t>(sizeof buffer));
  std::string key;
  if (length <= static_cast<int32_t>(sizeof buffer)) {
    key.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
  } else {
    key.resize(static_cast<std::size_t>(length));
    sortKey(reinterpret_cast<std::uint8_t*>(key.data()), length);
  }
  // ICU ends the key with a zero byte that occurs nowhere else: without it the keys order alike.
  if (!key.empty() && key.back() == '\0') {
    key.pop_back();
  }
  return key;
}

bool isNewline(char32_t scalar) {
  return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

std::string trimmingWhitespace(std::string_view text) {
  // White space includes the line breaks, so they are taken out again here. A break also stops the
  // trimming: " a \n" keeps the space before its newline.
  return trimming(text, [](char32_t c) { return isWhiteSpace(c) && !isNewline(c); });
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
  return trimming(text, [](char32_t c) { return isWhiteSpace(c) || isNewline(c); });
}

std::u16string utf16(std::string_view text) {
  icu::UnicodeString value = unicode(text);
  // The buffer belongs to `value` and need not end in a zero, so the units are copied out by
  // length before it goes away.
  return std::u16string(value.getBuffer(), static_cast<std::size_t>(value.length()));
}

std::string utf8(std::u16string_view text) {
  return toUtf8(icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())));
}

std::u32string scalars(std::string_view text) {
  std::u32string out;
  // Each scalar read uses up at least one byte, so this is room enough.
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) {
    out.push_back(nextScalar(text, offset));
  }
  return out;
}

std::string utf8(char32_t scalar) {
  // The append macro below checks nothing, so numbers that are not scalars must be replaced first.
  // With that done, four bytes are the most it writes.
  if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
    scalar = 0xFFFD;
  }
  char buffer[4];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(scalar));
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t scalar : text) {
    out += utf8(scalar);
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  auto length = static_cast<int32_t>(text.size());
  for (int32_t index = 0; index < length;) {
    // The macro gives a negative value for overlong forms, encoded surrogates and cut-off
    // sequences alike.
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, length, c);
    if (c < 0) {
      return false;
    }
  }
  return true;
}

// Empty text answers 0, as does text that begins with a zero byte; a caller that cares must test
// for empty first.
char32_t firstScalar(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  std::size_t offset = 0;
  return nextScalar(text, offset);
}

// Counts scalars, not visible characters: e followed by U+0301 is one cluster but gives false
// here.
bool isSingleScalar(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  std::size_t offset = 0;
  nextScalar(text, offset);
  return offset == text.size();
}

// Reads the environment anew on each call; defaultLocale keeps one answer for sorting. LANGUAGE is
// a list in order of preference and goes first: "C:de_DE.UTF-8:fr" passes over C and answers
// "de_DE". The single variables follow, and "en" is the answer when none names a language.
std::string currentLocale() {
  if (const char* list = std::getenv("LANGUAGE"); list != nullptr && *list != '\0') {
    std::string_view rest(list);
    while (!rest.empty()) {
      auto colon = rest.find(':');
      std::string first = languageFromEnvironment(std::string(rest.substr(0, colon)).c_str());
      if (!first.empty()) {
        return first;
      }
      // The last entry has no colon, and adding one to npos would wrap to 0 and start the list
      // over without end.
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      std::string language = languageFromEnvironment(value);
      if (!language.empty()) {
        return language;
      }
    }
  }
  return "en";
}

}  // namespace platform::TextServices
