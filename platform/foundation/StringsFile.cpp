/*
 * Turns the bytes of a text property list into a PlistValue and converts between UTF-8 and UTF-16.
 * parse first decodes the whole input to scalars, so that TextReader can look ahead and step back
 * by plain index whatever the encoding was. TextReader then descends recursively with one cursor,
 * at_, which its methods share: each starts at the cursor and leaves it after what it took. A
 * failure at any level is passed up and ends the parse with no partial value. The two decoding
 * paths differ on purpose to callers: parse refuses malformed UTF-8, while utf16FromUtf8 replaces
 * it.
 */
#include "platform/foundation/StringsFile.h"

namespace platform::StringsFile {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one UTF-8 sequence at `at`; none for an invalid or overlong one.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at) {
  // Needs `at` to be inside the text. The position moves only on success, so a caller that gets
  // none must step forward itself or stop.
  auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  // A continuation byte (0x80 to 0xBF) cannot lead a sequence and gives length 0. Leads above 0xF4
  // would pass U+10FFFF and are refused below, as is a sequence that runs past the end of the
  // text.
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) {
    return std::nullopt;
  }
  // The mask keeps the payload bits of the lead, 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2
  // 82 AC the lead gives 2, the next byte makes it 0x82 and the last one 0x20AC.
  char32_t scalar = lead & (0x7F >> length);
  for (int index = 1; index < length; ++index) {
    auto next = static_cast<unsigned char>(text[at + index]);
    if ((next & 0xC0) != 0x80) {
      return std::nullopt;
    }
    scalar = (scalar << 6) | (next & 0x3F);
  }
  // Indexed by length: the lowest scalar that needs that many bytes. C0 80 decodes to 0, which is
  // below 0x80, so it is refused as overlong.
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (scalar < smallest[length] || scalar > 0x10FFFF || isSurrogate(scalar)) {
    return std::nullopt;
  }
  at += length;
  return scalar;
}

// A scalar beyond the 16-bit range becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
// upper bits give 0xD83D and lower ten bits 0xDE00. Values above 0x10FFFF are not checked for
// here.
void appendUtf16(std::u16string& out, char32_t scalar) {
  if (scalar >= 0x10000) {
    scalar -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (scalar >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (scalar & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(scalar));
  }
}

// The text as scalars, by its byte-order mark; none for invalid UTF-8 or a torn UTF-16 unit.
std::optional<std::u32string> decodeText(std::span<const std::uint8_t> bytes) {
  enum class Encoding { utf8, utf16LittleEndian, utf16BigEndian } encoding = Encoding::utf8;
  std::size_t start = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    start = 3;
  } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    encoding = Encoding::utf16LittleEndian;
    start = 2;
  } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    encoding = Encoding::utf16BigEndian;
    start = 2;
  } else if (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] != 0) {
    // There is no mark to skip here, so start stays 0. A text that opens with a quote is 00 22 in
    // big-endian order and 22 00 in little-endian; with neither pattern the bytes are taken as
    // UTF-8.
    encoding = Encoding::utf16BigEndian;
  } else if (bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0) {
    encoding = Encoding::utf16LittleEndian;
  }
  std::u32string out;
  if (encoding == Encoding::utf8) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
    // A scalar takes at least one byte, so the byte count is enough room for the result.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
      auto scalar = nextUtf8(text, at);
      if (!scalar) {
        return std::nullopt;
      }
      out.push_back(*scalar);
    }
    return out;
  }
  if ((bytes.size() - start) % 2 != 0) {
    return std::nullopt;
  }
  std::u16string units;
  units.reserve((bytes.size() - start) / 2);
  for (std::size_t at = start; at + 1 < bytes.size(); at += 2) {
    units.push_back(encoding == Encoding::utf16LittleEndian
                        ? static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8))
                        : static_cast<char16_t>((bytes[at] << 8) | bytes[at + 1]));
  }
  out.reserve(units.size());
  for (std::size_t at = 0; at < units.size(); ++at) {
    // A high surrogate followed by a low one is joined, D83D DE00 giving 0x1F600, and the extra
    // step skips the second half. Unlike bad UTF-8, an unpaired half does not fail the text; it is
    // replaced.
    char32_t unit = units[at];
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
        units[at + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[at + 1] - 0xDC00));
      ++at;
    } else {
      out.push_back(isSurrogate(unit) ? replacement : unit);
    }
  }
  return out;
}

// The characters a string may hold without quotes. They are all ASCII, which is what lets
// readValue narrow each one to a char without loss.
bool isWordCharacter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int hexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

class TextReader {
 public:
  explicit TextReader(std::u32string text) : text_(std::move(text)) {}

  // One value is read first, because a strings file and a lone string begin alike. For `"a" =
  // "b";` the reader takes "a", sees the equals sign, goes back to start and reads the text again
  // as members; `"a"` alone is answered as a string. Anything else left after the value makes the
  // text malformed.
  std::optional<PlistValue> read() {
    if (!skipSpace()) return std::nullopt;
    if (atEnd()) return PlistValue(PlistDictionary{});
    std::size_t start = at_;
    auto value = readValue(0);
    if (!value || !skipSpace()) return std::nullopt;
    if (atEnd()) return value;
    if (value->string() == nullptr || (peek() != '=' && peek() != ';')) return std::nullopt;
    // A strings file: dictionary members with no braces around them.
    at_ = start;
    PlistDictionary members;
    if (!readMembers(members, 0, false)) return std::nullopt;
    return PlistValue(std::move(members));
  }

 private:
  bool atEnd() const { return at_ >= text_.size(); }
  char32_t peek() const { return text_[at_]; }

  // Skips white space and comments; false for an unterminated block comment.
  bool skipSpace() {
    while (!atEnd()) {
      char32_t c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xFEFF ||
          c == 0x2028 || c == 0x2029) {
        ++at_;
      } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
        while (!atEnd() && peek() != '\n' && peek() != '\r') ++at_;
      } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') {
        auto end = text_.find(U"*/", at_ + 2);
        if (end == std::u32string::npos) return false;
        at_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  // Expects white space to be skipped already, since a blank here matches no form and fails. That
  // skipping also means a leading `//` is a comment, while inside a word, as in a//b, the slashes
  // are ordinary characters.
  std::optional<PlistValue> readValue(int depth) {
    if (atEnd()) return std::nullopt;
    char32_t c = peek();
    if (c == '"' || c == '\'') {
      auto text = readQuoted();
      if (!text) return std::nullopt;
      return PlistValue(std::move(*text));
    }
    if (c == '{' || c == '(') {
      // Only containers recurse, so only they are held to the limit, which bounds the stack that
      // hostile or broken nesting can use.
      if (depth >= PropertyList::maximumDepth) return std::nullopt;
      ++at_;
      if (c == '{') {
        PlistDictionary members;
        if (!readMembers(members, depth, true)) return std::nullopt;
        return PlistValue(std::move(members));
      }
      PlistArray items;
      if (!readItems(items, depth)) return std::nullopt;
      return PlistValue(std::move(items));
    }
    if (c == '<') {
      ++at_;
      return readData();
    }
    if (isWordCharacter(c)) {
      // An unquoted word is kept as a string whatever it looks like: 42 becomes "42", not a
      // number.
      std::string word;
      while (!atEnd() && isWordCharacter(peek())) word.push_back(static_cast<char>(text_[at_++]));
      return PlistValue(std::move(word));
    }
    return std::nullopt;
  }

  // Members up to the closing brace (or the end of the text for a strings file).
  bool readMembers(PlistDictionary& members, int depth, bool braced) {
    while (true) {
      if (!skipSpace()) return false;
      // Running out of text ends a strings file properly but leaves a braced dictionary unclosed.
      if (atEnd()) return !braced;
      if (braced && peek() == '}') {
        ++at_;
        return true;
      }
      // Keys go through readValue, so they may be quoted or bare; a container or data in this
      // place is refused because it has no string.
      auto key = readValue(depth + 1);
      if (!key || key->string() == nullptr || !skipSpace() || atEnd()) return false;
      std::string name = *key->string();
      if (peek() == ';') {
        // `"key";` in a strings file stands for `"key" = "key";`.
        ++at_;
        members.insert_or_assign(name, PlistValue(name));
        continue;
      }
      if (peek() != '=') return false;
      ++at_;
      if (!skipSpace()) return false;
      auto value = readValue(depth + 1);
      // The semicolon is required after the last member too, just before the closing brace.
      if (!value || !skipSpace() || atEnd() || peek() != ';') return false;
      ++at_;
      // A key that occurs twice keeps its later value.
      members.insert_or_assign(std::move(name), std::move(*value));
    }
  }

  bool readItems(PlistArray& items, int depth) {
    while (true) {
      if (!skipSpace() || atEnd()) return false;
      if (peek() == ')') {
        ++at_;
        return true;
      }
      auto item = readValue(depth + 1);
      if (!item || !skipSpace() || atEnd()) return false;
      items.push_back(std::move(*item));
      // After a comma the loop looks for the closing parenthesis again, so ( a, b, ) is accepted
      // with two items, while ( a b ) fails for want of a separator.
      if (peek() == ',') {
        ++at_;
      } else if (peek() != ')') {
        return false;
      }
    }
  }

  std::optional<PlistValue> readData() {
    PlistData bytes;
    // Holds the first digit of a byte until its second comes; -1 means none is waiting, as 0 is a
    // digit value. In <0fa3> the digits 0 and f make 0x0F, then a and 3 make 0xA3. Space may stand
    // between digits, but an odd count of them fails.
    int high = -1;
    while (true) {
      if (!skipSpace() || atEnd()) return std::nullopt;
      char32_t c = text_[at_++];
      if (c == '>') break;
      int nibble = hexValue(c);
      if (nibble < 0) return std::nullopt;
      if (high < 0) {
        high = nibble;
      } else {
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
        high = -1;
      }
    }
    if (high >= 0) return std::nullopt;
    return PlistValue(std::move(bytes));
  }

  std::optional<std::string> readQuoted() {
    char32_t quote = text_[at_++];
    // Collected as UTF-16 because an escape names one unit: \Ud83d\Ude00 arrives as two halves
    // that join only when the whole string is converted at the end.
    std::u16string units;
    while (true) {
      if (atEnd()) return std::nullopt;
      char32_t c = text_[at_++];
      if (c == quote) break;
      if (c != '\\') {
        appendUtf16(units, c);
        continue;
      }
      if (atEnd()) return std::nullopt;
      c = text_[at_++];
      switch (c) {
        case 'a': units.push_back(u'\a'); break;
        case 'b': units.push_back(u'\b'); break;
        case 'f': units.push_back(u'\f'); break;
        case 'n': units.push_back(u'\n'); break;
        case 'r': units.push_back(u'\r'); break;
        case 't': units.push_back(u'\t'); break;
        case 'v': units.push_back(u'\v'); break;
        case 'U':
        case 'u': {
          // Up to four hex digits name one UTF-16 unit; pairs of them make astral characters.
          unsigned unit = 0;
          int digits = 0;
          while (digits < 4 && !atEnd() && hexValue(peek()) >= 0) {
            unit = unit * 16 + static_cast<unsigned>(hexValue(text_[at_++]));
            ++digits;
          }
          // With no hex digit after it, the letter stands for itself.
          if (digits == 0) {
            appendUtf16(units, c);
          } else {
            units.push_back(static_cast<char16_t>(unit));
          }
          break;
        }
        default:
          if (c >= '0' && c <= '7') {
            // One to three octal digits are used as the unit's value: \101 goes 1, 8, 65, which is
            // the letter A.
            unsigned code = c - '0';
            for (int digits = 1; digits < 3 && !atEnd() && peek() >= '0' && peek() <= '7'; ++digits) {
              code = code * 8 + (text_[at_++] - '0');
            }
            units.push_back(static_cast<char16_t>(code));
          } else {
            // Any other escaped character stands for itself, which is how a quote or a backslash
            // gets into a string.
            appendUtf16(units, c);
          }
      }
    }
    return utf8FromUtf16(units);
  }

  std::u32string text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<PlistValue> parse(std::span<const std::uint8_t> bytes) {
  auto text = decodeText(bytes);
  if (!text) {
    return std::nullopt;
  }
  return TextReader(std::move(*text)).read();
}

std::optional<std::map<std::string, std::string, std::less<>>> table(std::span<const std::uint8_t> bytes) {
  // Empty input goes straight to parse, which answers an empty dictionary, so an empty file gives
  // an empty table and not none.
  auto value = bytes.empty() ? parse(bytes) : PropertyList::decode(bytes);
  if (!value || value->dictionary() == nullptr) {
    return std::nullopt;
  }
  std::map<std::string, std::string, std::less<>> strings;
  for (const auto& [key, member] : *value->dictionary()) {
    if (const auto* text = member.string()) {
      strings.emplace(key, *text);
    }
  }
  return strings;
}

// The inverse of nextUtf8: 0x20AC is split into 2, 2 and 0x2C and written as E2 82 AC. The check
// at the top keeps the output valid UTF-8 for whatever number is passed.
void appendUtf8(std::string& out, char32_t scalar) {
  if (scalar > 0x10FFFF || isSurrogate(scalar)) {
    scalar = replacement;
  }
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

std::string utf8FromUtf16(std::u16string_view units) {
  std::string out;
  // A starting size only; a unit can need up to three bytes and the string then grows.
  out.reserve(units.size());
  for (std::size_t at = 0; at < units.size(); ++at) {
    char32_t unit = units[at];
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
        units[at + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[at + 1] - 0xDC00));
      ++at;
    } else {
      appendUtf8(out, unit);  // a lone surrogate becomes U+FFFD
    }
  }
  return out;
}

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    auto scalar = nextUtf8(text, at);
    if (!scalar) {
      // nextUtf8 left the position alone, so one byte is passed over to keep the loop moving. E2
      // 82 41 gives two replacement characters and then A.
      ++at;
      scalar = replacement;
    }
    appendUtf16(out, *scalar);
  }
  return out;
}

}  // namespace platform::StringsFile
