/*
 * Turns a text into a haystack of folded characters with a word-start flag for each, packed into
 * one shared block. Construction splits the text into graphemes, folds each one, judges word
 * starts from the unfolded neighbours, and hands both lists to adopt, which lays out the block.
 * When each folded character is a single ASCII byte, the bytes double as the text; otherwise end
 * offsets and the text follow the flags. The accessors and the comparison read that layout back,
 * so they must agree with adopt on it.
 */
#include "core/search/Haystack.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

namespace Text = platform::TextServices;


bool isAscii(std::string_view text) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass the
  // test.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// ASCII text needs no segmentation tables: every byte is a character except CR LF.
std::vector<std::string_view> asciiCharacters(std::string_view text) {
  std::vector<std::string_view> characters;
  characters.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone CR, even as the last byte, stays a character of its own.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      characters.push_back(text.substr(i, 2));
      ++i;
    } else {
      characters.push_back(text.substr(i, 1));
    }
  }
  return characters;
}

std::vector<std::string_view> characters(std::string_view text) {
  if (isAscii(text)) {
    return asciiCharacters(text);
  }
  // Boundaries include both the start and the end of the text, so n characters give n + 1 offsets.
  // Empty text counts as ASCII and never gets here, which keeps the size minus one from wrapping.
  auto boundaries = Text::graphemeBoundaries(text);
  std::vector<std::string_view> out;
  out.reserve(boundaries.size() - 1);
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
    out.push_back(text.substr(boundaries[i], boundaries[i + 1] - boundaries[i]));
  }
  return out;
}

bool isSeparator(std::string_view character) {
  return character.size() == 1 && Haystack::wordSeparators.find(character[0]) != std::string_view::npos;
}

// The character classes of word starts, per character as Unicode defines them.
struct CharacterClass {
  bool lowercase = false;
  bool uppercase = false;
  bool number = false;
};

CharacterClass classify(std::string_view character) {
  CharacterClass result;
  if (character.empty()) {
    return result;
  }
  auto c = static_cast<unsigned char>(character[0]);
  if (character.size() == 1 && c < 128) {
    result.lowercase = c >= 'a' && c <= 'z';
    result.uppercase = c >= 'A' && c <= 'Z';
    result.number = c >= '0' && c <= '9';
    return result;
  }
  char32_t first = Text::firstScalar(character);
  bool single = Text::isSingleScalar(character);
  result.number = Text::numericType(first) != Text::NumericType::none;
  std::string lower = Text::lowercased(character);
  std::string upper = Text::uppercased(character);
  // A character without case, such as an ideograph, equals both its lowercase and uppercase forms;
  // without this test it would count as both.
  bool cased = (single && Text::isCased(first)) || lower != character || upper != character;
  result.lowercase = (single && Text::isLowercase(first)) || (lower == character && cased);
  result.uppercase = (single && Text::isUppercase(first)) || (upper == character && cased);
  return result;
}

}  // namespace

Haystack::Haystack() = default;

Haystack::Haystack(std::string_view text) {
  auto source = characters(text);
  std::vector<Character> folded;
  folded.reserve(source.size());
  std::vector<bool> wordStart(source.size());
  CharacterClass previousClass;
  for (std::size_t i = 0; i < source.size(); ++i) {
    folded.push_back(fold(source[i]));
    // Classes come from the source character, because folding has already erased the difference
    // between upper and lower case.
    CharacterClass currentClass = classify(source[i]);
    bool start = true;
    if (i > 0) {
      if (isSeparator(source[i - 1])) {
        start = true;
      } else if (previousClass.lowercase && currentClass.uppercase) {
        start = true;
      } else {
        // A digit starts a word only after a non-digit. In "fooBar25" the starts are f, B and 2,
        // while in "HTMLParser" only H is one, since P follows an uppercase letter.
        start = !previousClass.number && currentClass.number;
      }
    }
    wordStart[i] = start;
    previousClass = currentClass;
  }
  adopt(folded, wordStart);
}

Haystack::Haystack(std::vector<Character> folded, std::vector<bool> wordStart) {
  // The flags are kept as given; a shorter list reads as no word starts for the rest.
  adopt(folded, wordStart);
}

void Haystack::adopt(std::span<const Character> folded, const std::vector<bool>& wordStart) {
  size_ = static_cast<std::uint32_t>(folded.size());
  if (size_ == 0) {
    return;
  }
  // Tested after folding, so accented text can still take the compact form when its folded
  // characters are ASCII. CR LF is two bytes and rules that form out.
  bool ownBytes = std::ranges::all_of(
      folded, [](const Character& c) { return c.size() == 1 && static_cast<unsigned char>(c[0]) < 128; });
  std::size_t text = 0;
  if (!ownBytes) {
    for (const auto& character : folded) {
      text += character.size();
    }
  }
  // Left at zero for the compact form, which is how character() tells the two layouts apart.
  textSize_ = static_cast<std::uint32_t>(text);
  std::size_t total = ownBytes ? 2 * folded.size() : endsOffset() + 4 * folded.size() + text;
  // The memory starts uninitialised, so the loops below have to write each value that is read
  // later.
  auto block = std::make_shared_for_overwrite<std::uint8_t[]>(total);
  std::uint8_t* bytes = block.get();
  std::uint8_t* starts = bytes + size_;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    bytes[i] = asciiByte(folded[i]);
    starts[i] = i < wordStart.size() && wordStart[i] ? 1 : 0;
  }
  if (!ownBytes) {
    std::uint8_t* ends = block.get() + endsOffset();
    char* characters = reinterpret_cast<char*>(ends + 4 * folded.size());
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < folded.size(); ++i) {
      std::memcpy(characters + end, folded[i].data(), folded[i].size());
      end += static_cast<std::uint32_t>(folded[i].size());
      // Each entry is the running end of its character: sizes 1 and 2 store 1 and 3. The copy
      // through memcpy avoids needing an aligned address.
      std::memcpy(ends + 4 * i, &end, sizeof end);
    }
  }
  byteMask_ = byteMask({bytes, folded.size()});
  block_ = std::move(block);
}

std::string_view Haystack::character(std::size_t i) const {
  // The folded byte is itself the character here, so the view points straight at it. Either way
  // the view lives only as long as the block, and i must be below the size.
  if (textSize_ == 0) {
    return {reinterpret_cast<const char*>(block_.get() + i), 1};
  }
  const std::uint8_t* ends = block_.get() + endsOffset();
  const char* characters = reinterpret_cast<const char*>(ends + 4 * std::size_t{size_});
  std::uint32_t start = 0, end = 0;
  // A character begins where the one before it ends; the first has no predecessor and begins at 0.
  if (i > 0) {
    std::memcpy(&start, ends + 4 * (i - 1), sizeof start);
  }
  std::memcpy(&end, ends + 4 * i, sizeof end);
  return {characters + start, end - start};
}

std::vector<Character> Haystack::folded() const {
  std::vector<Character> out;
  out.reserve(size_);
  for (std::size_t i = 0; i < size_; ++i) {
    out.emplace_back(character(i));
  }
  return out;
}

std::uint64_t Haystack::byteMask(std::span<const std::uint8_t> bytes) {
  std::uint64_t mask = 0;
  for (std::uint8_t byte : bytes) {
    mask |= byteBit(byte);
  }
  return mask;
}

Character Haystack::fold(std::string_view character) {
  if (character == "\r\n") {
    return Character(character);
  }
  if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 128) {
    char c = character[0];
    return Character(1, c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  std::string folded = Text::foldCaseAndDiacritics(character);
  // Folding can leave nothing, so the normalised original is kept instead of an empty character.
  if (folded.empty()) {
    return Text::nfc(character);
  }
  // Folding may expand one character into several. Only the first grapheme is kept, so haystack
  // positions still map one to one onto the source characters.
  auto boundaries = Text::graphemeBoundaries(folded);
  return folded.substr(0, boundaries.size() > 1 ? boundaries[1] : folded.size());
}

std::uint8_t Haystack::asciiByte(std::string_view foldedCharacter) {
  if (foldedCharacter == "\r\n") {
    // CR LF shares byte 10 with a plain LF, so equal bytes alone don't prove equal characters.
    return 10;
  }
  if (foldedCharacter.size() == 1 && static_cast<unsigned char>(foldedCharacter[0]) < 128) {
    return static_cast<std::uint8_t>(foldedCharacter[0]);
  }
  return 255;
}

std::vector<std::uint8_t> Haystack::asciiBytes(std::span<const Character> folded) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(folded.size());
  for (const auto& character : folded) {
    bytes.push_back(asciiByte(character));
  }
  return bytes;
}

bool operator==(const Haystack& a, const Haystack& b) {
  // Haystacks sharing a block are equal without reading it, and so are two empty ones, which hold
  // no block.
  if (a.block_ == b.block_ && a.size_ == b.size_) {
    return true;
  }
  if (a.size_ != b.size_ || !std::ranges::equal(a.wordStart(), b.wordStart()) ||
      !std::ranges::equal(a.bytes(), b.bytes())) {
    return false;
  }
  // Bytes are compared first because they are cheap, but 255 stands for every character outside
  // ASCII, so the text has to decide.
  for (std::size_t i = 0; i < a.size_; ++i) {
    if (a.character(i) != b.character(i)) {
      return false;
    }
  }
  return true;
}

}  // namespace kivo
