/*
 * Reads a leading file ending such as ".pdf" from typed text and tests names against it. Parsing
 * folds the ending character by character, and matching folds the name the same way, so the two
 * can be compared piece by piece.
 */
#include "core/files/FileEnding.h"

#include "core/files/CharacterTests.h"
#include "core/files/NameBytes.h"

namespace kivo {

// ".tar report" gives the ending ".tar" and the rest "report". A lone "." is refused, and so is
// ".tar.gz", because its second dot is neither a letter nor a number.
std::optional<FileEnding> FileEnding::parse(std::string_view text) {
  std::string_view start = CharacterTests::trimmedStart(text);
  std::vector<std::string_view> chars = NameBytes::characters(start);
  std::size_t wordEnd = 0;
  std::size_t count = 0;
  for (std::string_view c : chars) {
    if (CharacterTests::isWhitespace(c)) break;
    wordEnd += c.size();
    ++count;
  }
  if (count < 2 || chars[0] != ".") return std::nullopt;
  FileEnding result;
  result.folded.emplace_back(1, '.');
  result.ending.assign(1, '.');
  for (std::size_t k = 1; k < count; ++k) {
    if (!CharacterTests::isLetter(chars[k]) && !CharacterTests::isNumber(chars[k])) return std::nullopt;
    std::string folded = NameBytes::fold(chars[k]);
    result.ending += folded;
    result.folded.push_back(std::move(folded));
  }
  result.rest = std::string(CharacterTests::trimmed(start.substr(wordEnd)));
  return result;
}

// The ending must already be folded. It is compared from the back: for ".pdf", "a.pdf" matches,
// while a file named just ".pdf" does not.
bool FileEnding::matches(std::string_view name, std::span<const std::string> folded) {
  std::vector<std::string_view> chars = NameBytes::characters(name);
  if (chars.size() <= folded.size()) {
    // Too short either to hold the ending or to have a character before it.
    return false;
  }
  std::size_t offset = chars.size() - folded.size();
  for (std::size_t k = folded.size(); k-- > 0;) {
    if (NameBytes::fold(chars[offset + k]) != folded[k]) return false;
  }
  return true;
}

bool FileEnding::isASCII(std::span<const std::string> folded) {
  for (const std::string& c : folded) {
    // A line break pair counts as one character of two ASCII bytes, so it has to pass before the
    // one-byte check.
    if (c == "\r\n") continue;
    if (c.size() != 1 || static_cast<unsigned char>(c[0]) >= 0x80) return false;
  }
  return true;
}

}  // namespace kivo
