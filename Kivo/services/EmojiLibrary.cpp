/*
 * Builds the emoji catalog from the row table and answers keyword lookups in it. Language codes
 * are first reduced to table columns. The first column decides the names load shows, and the
 * catalog gets a search over all the columns, the same one keywordSearch runs directly. No results
 * are kept between calls, so each search walks the table again for every column.
 */
#include "Kivo/services/EmojiLibrary.h"

#include <string_view>
#include <unordered_set>

#include "platform/foundation/Log.h"
#include "platform/foundation/TextServices.h"

namespace kivo::EmojiLibrary {

namespace {

const platform::Logger& emojiLog() {
  static const platform::Logger log("dk.brenvald.kivo", "emoji");
  return log;
}

enum class Column { english, danish };

// The table's column for a language code, or none for a language it has no names for.
std::optional<Column> columnOf(const std::string& language) {
  // Case and region are dropped: "da-DK" and "da_DK" both end as "da".
  std::string code = platform::TextServices::lowercased(language);
  auto dash = code.find_first_of("-_");
  if (dash != std::string::npos) code.resize(dash);
  if (code == "en") return Column::english;
  if (code == "da") return Column::danish;
  return std::nullopt;
}

// Keeps the caller's order and repeats: "en-US" with "en-GB" gives english twice, which adds
// nothing to a search because each emoji is taken once.
std::vector<Column> columnsOf(const std::vector<std::string>& languages) {
  std::vector<Column> columns;
  for (const auto& language : languages) {
    if (auto column = columnOf(language)) columns.push_back(*column);
  }
  return columns;
}

bool matches(std::string_view keywords, std::string_view word, bool byPrefix) {
  while (!keywords.empty()) {
    auto bar = keywords.find('|');
    std::string_view keyword = keywords.substr(0, bar);
    if (keyword == word || (byPrefix && keyword.starts_with(word))) return true;
    // Adding 1 to npos wraps to 0, so without this break an unmatched last keyword would be tested
    // forever.
    if (bar == std::string_view::npos) break;
    keywords.remove_prefix(bar + 1);
  }
  return false;
}

std::vector<std::string> search(const std::vector<Column>& columns, const std::string& typed) {
  std::vector<std::string> found;
  std::string word = platform::TextServices::lowercased(typed);
  if (word.empty()) return found;
  // Scalars, not bytes: "øl" is three bytes but two scalars, so it must equal a whole keyword.
  bool byPrefix = platform::TextServices::scalars(word).size() >= 3;
  std::unordered_set<std::string_view> taken;
  // An earlier language's matches all come before a later one's, each group in table order.
  for (Column column : columns) {
    for (const Row& row : table()) {
      const char* keywords = column == Column::danish ? row.danishKeywords : row.englishKeywords;
      if (matches(keywords, word, byPrefix) && taken.insert(row.emoji).second) found.emplace_back(row.emoji);
    }
  }
  return found;
}

}  // namespace

std::vector<std::string> keywordSearch(const std::vector<std::string>& languages, const std::string& word) {
  return search(columnsOf(languages), word);
}

std::optional<EmojiCatalog> load(const std::vector<std::string>& languages) {
  auto columns = columnsOf(languages);
  if (columns.empty()) {
    emojiLog().error("CoreEmoji gav ingen sprogdata");
    return std::nullopt;
  }
  Column first = columns.front();
  std::vector<EmojiRecord> records;
  records.reserve(2048);
  for (const Row& row : table()) {
    std::string english = row.englishName;
    // A missing name is filled from the other: an empty Danish name shows the English one, an
    // empty English name takes the shown one.
    std::string name = first == Column::danish ? row.danishName : english;
    if (name.empty() && english.empty()) continue;
    if (Emoji::hasSkinTone(row.emoji)) continue;
    records.push_back({row.emoji, name.empty() ? english : name, english.empty() ? name : english});
  }
  emojiLog().notice("emoji-tabellen er læst: " + std::to_string(records.size()) + " emoji");
  // The columns are captured by copy because the catalog outlives this call.
  return EmojiCatalog::make(std::move(records),
                            [columns](const std::string& word) { return search(columns, word); });
}

}  // namespace kivo::EmojiLibrary
