#include "core/files/NameBytes.h"

#include "core/search/Haystack.h"

#include <unicode/ubrk.h>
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

bool isBoundary(std::string_view character) {
  if (character.size() != 1) return false;
  switch (character[0]) {
    case ' ': case '-': case '_': case '.': case '/': case '+': case '(': case ')': case '&': case ',':
      return true;
    default:
      return false;
  }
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
