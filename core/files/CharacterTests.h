#pragma once

#include <string_view>

namespace kivo {

// Unicode tests on one user-perceived character (its UTF-8 text), decided by its first scalar,
// and the trimming of white space that the query parsers share.
namespace CharacterTests {

bool isWhitespace(std::string_view character);
bool isLetter(std::string_view character);
bool isNumber(std::string_view character);

// The text without the white-space and line-break scalars at both ends.
std::string_view trimmed(std::string_view text);
// The text without white-space characters at its start.
std::string_view trimmedStart(std::string_view text);

}  // namespace CharacterTests
}  // namespace kivo
