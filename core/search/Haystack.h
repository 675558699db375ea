#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// One user-perceived character (an extended grapheme cluster) as UTF-8. Folded characters are
// composed (NFC), so two of them are canonically equivalent exactly when their bytes are equal.
using Character = std::string;

// The searchable form of one text: its characters folded free of case and diacritics, whether a
// word starts at each, and a byte per character for byte-level scoring. Built once when an item
// is made and only read while scoring; copies share the sequences.
//
// A catalog holds one per name and alias, so the sequences sit in one block: the bytes, the word
// starts, and only for a text with a character that is not its own ASCII byte, the characters'
// ends and their text. A character held as a string of its own cost 32 bytes and more.
class Haystack final {
 public:
  // The characters after which a word starts.
  static constexpr std::string_view wordSeparators = " -_./+()&,";

  Haystack();
  explicit Haystack(std::string_view text);
  // Characters that are folded already, and their flags, kept as given; only the bytes are
  // derived. For catalogs that store folded names.
  Haystack(std::vector<Character> folded, std::vector<bool> wordStart);

  // Character i, folded; valid while this haystack or a copy of it lives.
  std::string_view character(std::size_t i) const;
  // Every character, copied; for callers that keep or hand them on. Scorers read character().
  std::vector<Character> folded() const;
  std::span<const bool> wordStart() const {
    return {reinterpret_cast<const bool*>(block_.get() + size_), size_};
  }
  std::span<const std::uint8_t> bytes() const { return {block_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // One bit per kind of byte present (Haystack::byteBit of each byte). Kept beside the pointer
  // so that a scorer can turn away a text lacking a query character without reading the text.
  std::uint64_t byteMask() const { return byteMask_; }

  // The folding rule for one character: CR LF unchanged; ASCII upper case to lower case, other
  // ASCII unchanged; anything else folded free of case and diacritics without a locale, keeping
  // the first character of the result (or the character itself when that is empty).
  static Character fold(std::string_view character);
  // 10 for CR LF, the scalar for a single scalar below 128, 255 otherwise.
  static std::uint8_t asciiByte(std::string_view foldedCharacter);
  static std::vector<std::uint8_t> asciiBytes(std::span<const Character> folded);
  // The mask bit of a byte: equal bytes share a bit. Letters and digits have a bit each, other
  // ASCII shares the remaining bits, and every non-ASCII character (byte 255) has the top bit.
  static constexpr std::uint64_t byteBit(std::uint8_t byte) {
    if (byte == 255) {
      return std::uint64_t{1} << 63;
    }
    if (byte >= 'a' && byte <= 'z') {
      return std::uint64_t{1} << (byte - 'a');
    }
    if (byte >= '0' && byte <= '9') {
      return std::uint64_t{1} << (26 + byte - '0');
    }
    return std::uint64_t{1} << (36 + byte % 27);
  }
  static std::uint64_t byteMask(std::span<const std::uint8_t> bytes);

  friend bool operator==(const Haystack& a, const Haystack& b);

 private:
  // Lays the characters and their flags into the block.
  void adopt(std::span<const Character> folded, const std::vector<bool>& wordStart);
  // Where the characters' ends start in the block (4-byte aligned, after bytes and flags).
  std::size_t endsOffset() const { return (2 * std::size_t{size_} + 3) & ~std::size_t{3}; }

  // bytes[size], wordStart[size], then when textSize_ > 0: ends (uint32)[size] and the text.
  std::shared_ptr<const std::uint8_t[]> block_;
  std::uint32_t size_ = 0;
  // Bytes of the characters' text; 0 when every character is its own byte.
  std::uint32_t textSize_ = 0;
  std::uint64_t byteMask_ = 0;
};

}  // namespace kivo
