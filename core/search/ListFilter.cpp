/*
 * Filters list rows by splitting the query and both texts into composed characters and looking for
 * the query as an unbroken run. The query must have gone through normalize first, since only the
 * row texts are lowercased during matching.
 */
#include "core/search/ListFilter.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/TextServices.h"

namespace kivo::ListFilter {
namespace {

namespace Text = platform::TextServices;

// The user-perceived characters of a text, each composed, so that canonically equivalent
// characters compare equal as strings.
std::vector<std::string> composedCharacters(std::string_view text) {
  auto characters = Text::graphemeClusters(text);
  for (auto& character : characters) {
    character = Text::nfc(character);
  }
  return characters;
}

bool containsCharacters(std::string_view text, const std::vector<std::string>& query) {
  auto characters = composedCharacters(Text::lowercased(text));
  // An empty query finds its match at the beginning, which in an empty text is also the end, hence
  // the separate test.
  return std::ranges::search(characters, query).begin() != characters.end() || query.empty();
}

}  // namespace

std::string normalize(std::string_view text) { return Text::lowercased(Text::trimmingWhitespace(text)); }

bool matches(std::string_view query, std::string_view first, std::string_view second) {
  if (query.empty()) {
    return true;
  }
  auto characters = composedCharacters(query);
  return containsCharacters(first, characters) || containsCharacters(second, characters);
}

}  // namespace kivo::ListFilter
