#include "core/search/Haystack.h"

#include <algorithm>

#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

namespace Text = platform::TextServices;


bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// ASCII text needs no segmentation tables: every byte is a character except CR LF.
std::vector<std::string_view> asciiCharacters(std::string_view text) {
  std::vector<std::string_view> characters;
  characters.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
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
  bool cased = (single && Text::isCased(first)) || lower != character || upper != character;
  result.lowercase = (single && Text::isLowercase(first)) || (lower == character && cased);
  result.uppercase = (single && Text::isUppercase(first)) || (upper == character && cased);
  return result;
}

}  // namespace

Haystack::Haystack() {
  static const std::shared_ptr<const Storage> empty = std::make_shared<const Storage>();
  storage_ = empty;
}

Haystack::Haystack(std::string_view text) {
  auto source = characters(text);
  auto storage = std::make_shared<Storage>();
  storage->folded.reserve(source.size());
  storage->wordStart = std::make_unique<bool[]>(source.size());
  CharacterClass previousClass;
  for (std::size_t i = 0; i < source.size(); ++i) {
    storage->folded.push_back(fold(source[i]));
    CharacterClass currentClass = classify(source[i]);
    bool start = true;
    if (i > 0) {
      if (isSeparator(source[i - 1])) {
        start = true;
      } else if (previousClass.lowercase && currentClass.uppercase) {
        start = true;
      } else {
        start = !previousClass.number && currentClass.number;
      }
    }
    storage->wordStart[i] = start;
    previousClass = currentClass;
  }
  storage->bytes = asciiBytes(storage->folded);
  adopt(std::move(storage));
}

Haystack::Haystack(std::vector<Character> folded, std::vector<bool> wordStart) {
  auto storage = std::make_shared<Storage>();
  storage->folded = std::move(folded);
  // The flags are kept as given; a shorter list reads as no word starts for the rest.
  storage->wordStart = std::make_unique<bool[]>(storage->folded.size());
  for (std::size_t i = 0; i < storage->folded.size() && i < wordStart.size(); ++i) {
    storage->wordStart[i] = wordStart[i];
  }
  storage->bytes = asciiBytes(storage->folded);
  adopt(std::move(storage));
}

void Haystack::adopt(std::shared_ptr<Storage> storage) {
  size_ = storage->folded.size();
  byteMask_ = byteMask(storage->bytes);
  storage_ = std::move(storage);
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
  if (folded.empty()) {
    return Text::nfc(character);
  }
  auto boundaries = Text::graphemeBoundaries(folded);
  return folded.substr(0, boundaries.size() > 1 ? boundaries[1] : folded.size());
}

std::uint8_t Haystack::asciiByte(std::string_view foldedCharacter) {
  if (foldedCharacter == "\r\n") {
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
  if (a.storage_ == b.storage_) {
    return true;
  }
  return std::ranges::equal(a.folded(), b.folded()) && std::ranges::equal(a.wordStart(), b.wordStart()) &&
         std::ranges::equal(a.bytes(), b.bytes());
}

}  // namespace kivo
