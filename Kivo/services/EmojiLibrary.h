#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/sources/EmojiCatalog.h"

namespace kivo {

// The emoji list with each emoji's name in the user's language and in English, and the
// keywords a typed word finds, for the emoji catalog. The names and keywords are CLDR's, from a
// table checked into the repository (scripts/emoji-names.py), in English and Danish.
namespace EmojiLibrary {

struct Row {
  const char* emoji;
  const char* englishName;
  const char* danishName;
  const char* englishKeywords;  // separated by '|'
  const char* danishKeywords;
};

// Every emoji of the table, skin-tone variants left out, in the data's order.
std::span<const Row> table();

// The catalog for these languages (the user's first, English last: Emoji::catalogLanguages).
// A language the table has no names for is passed over; none, with a log line, when no
// language of the list has names.
std::optional<EmojiCatalog> load(const std::vector<std::string>& languages);

// The emoji whose keywords, in the languages' order, match the word: a keyword equal to the
// lowercased word, or beginning with it once the word has three characters; each emoji once.
std::vector<std::string> keywordSearch(const std::vector<std::string>& languages, const std::string& word);

}  // namespace EmojiLibrary
}  // namespace kivo
