#include "core/files/NameBytes.h"

#include "core/search/Haystack.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <array>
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

std::string fold(std::string_view character) { return Haystack::fold(character); }

std::uint8_t byte(std::string_view folded) { return Haystack::asciiByte(folded); }

namespace {

// What the plain-ASCII rules need to know of a byte, looked up rather than tested.
enum : std::uint8_t { other = 0, small = 1, capital = 2, digit = 3, boundary = 4 };
constexpr std::array<std::uint8_t, 128> asciiClasses = [] {
  std::array<std::uint8_t, 128> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = small;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = capital;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = digit;
  for (char c : {' ', '-', '_', '.', '/', '+', '(', ')', '&', ','}) table[static_cast<std::size_t>(c)] = boundary;
  return table;
}();

}  // namespace

std::uint32_t appendName(std::string_view name, std::vector<std::uint8_t>& bytes,
                         std::vector<std::uint8_t>& starts) {
  std::uint32_t mask = 0;
  if (isASCII(name)) {
    // Plain ASCII: each byte is one character except CR LF, and every rule is a byte test. The
    // outputs grow once by the name's length and are cut back if a CR LF made it shorter.
    const std::size_t base = bytes.size();
    bytes.resize(base + name.size());
    starts.resize(base + name.size());
    std::uint8_t* outBytes = bytes.data() + base;
    std::uint8_t* outStarts = starts.data() + base;
    std::size_t written = 0;
    std::uint8_t previousClass = other;
    bool previousIsPair = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const auto c = static_cast<unsigned char>(name[i]);
      const bool pair = c == '\r' && i + 1 < name.size() && name[i + 1] == '\n';
      const std::uint8_t kind = asciiClasses[c];
      const std::uint8_t b = pair ? 10 : (kind == capital ? static_cast<std::uint8_t>(c - 'A' + 'a') : c);
      std::uint8_t flag;
      if (i == 0) {
        flag = 1;
      } else if (!previousIsPair && previousClass == boundary) {
        flag = 1;
      } else if (!pair && !previousIsPair && previousClass == small && kind == capital) {
        flag = 1;
      } else {
        flag = !pair && kind == digit && (previousIsPair || previousClass != digit) ? 1 : 0;
      }
      outBytes[written] = b;
      outStarts[written] = flag;
      ++written;
      mask |= maskBit(b);
      previousClass = kind;
      previousIsPair = pair;
      if (pair) ++i;
    }
    bytes.resize(base + written);
    starts.resize(base + written);
    return mask;
  }
  // Anything else goes through the search core's own haystack, so that the stored flags are
  // exactly the ones ranking will see again.
  Haystack haystack(name);
  std::span<const std::uint8_t> folded = haystack.bytes();
  std::span<const bool> flags = haystack.wordStart();
  for (std::size_t k = 0; k < folded.size(); ++k) {
    bytes.push_back(folded[k]);
    starts.push_back(flags[k] ? 1 : 0);
    mask |= maskBit(folded[k]);
  }
  return mask;
}

}  // namespace kivo::NameBytes
