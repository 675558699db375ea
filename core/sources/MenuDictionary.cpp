/*
 * Maps a localized title to its English text by way of the string key both share. build inverts
 * the tables of one language into a lookup of plain values and a list of one-placeholder patterns;
 * translate tries the plain values first, then the best pattern, and fetches the English text
 * under the same key in the same table. Entries refer to tables by position, so the order of
 * tables must not change once build has run.
 */
#include "core/sources/MenuDictionary.h"

#include <algorithm>

#include "platform/foundation/TextServices.h"

namespace kivo {

namespace {

// Gives one part more than there are separators: "Undo %@" split at "%@" gives "Undo " and an
// empty part. The separator must not be empty, or the loop would not end.
std::vector<std::string_view> splitAll(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  while (true) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

// The text without its first and last characters, counted as user-perceived characters.
std::string middle(std::string_view text, std::size_t leading, std::size_t trailing) {
  auto bounds = platform::TextServices::graphemeBoundaries(text);
  std::size_t count = bounds.size() - 1;
  if (leading + trailing >= count) return "";
  return std::string(text.substr(bounds[leading], bounds[count - trailing] - bounds[leading]));
}

std::string replacingAll(std::string text, std::string_view what, std::string_view with) {
  // The search resumes behind the inserted text, so an argument that itself contains the
  // placeholder is not expanded again.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

}  // namespace

MenuDictionary MenuDictionary::build(std::vector<MenuTable> tables, const std::string& code) {
  MenuDictionary dictionary;
  for (std::size_t position = 0; position < tables.size(); ++position) {
    auto strings = tables[position].languages.find(code);
    if (strings == tables[position].languages.end()) continue;
    for (const auto& [key, value] : strings->second) {
      Entry entry{static_cast<int>(position), key};
      if (value.find('%') == std::string::npos) {
        dictionary.exact[value].push_back(std::move(entry));
        continue;
      }
      std::string placeholder = "%@";
      auto parts = splitAll(value, placeholder);
      // Two parts mean exactly one placeholder; a value with none or several is tried with the
      // numbered form, then skipped.
      if (parts.size() != 2) {
        placeholder = "%1$@";
        parts = splitAll(value, placeholder);
        if (parts.size() != 2) continue;
      }
      if (parts[0].find('%') != std::string_view::npos || parts[1].find('%') != std::string_view::npos) continue;
      std::size_t length = platform::TextServices::graphemeCount(parts[0]) + platform::TextServices::graphemeCount(parts[1]);
      // A pattern with fewer than two fixed characters would fit almost any title.
      if (length < 2) continue;
      dictionary.formats.push_back({std::string(parts[0]), std::string(parts[1]), placeholder, std::move(entry), length});
    }
  }
  for (auto& [title, entries] : dictionary.exact) {
    if (entries.size() < 2) continue;
    MenuTable::Source lowest = MenuTable::Source::appKit;
    for (const auto& entry : entries) lowest = std::min(lowest, tables[entry.table].source);
    std::erase_if(entries, [&](const Entry& entry) { return tables[entry.table].source != lowest; });
    std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
      return a.table != b.table ? a.table < b.table : a.key < b.key;
    });
  }
  // Moved last, since the loops above still read tables.
  dictionary.tables = std::move(tables);
  return dictionary;
}

const std::string* MenuDictionary::english(const Entry& entry, std::string_view code) const {
  const auto& languages = tables[entry.table].languages;
  auto strings = languages.find(std::string(code));
  if (strings == languages.end()) return nullptr;
  auto value = strings->second.find(entry.key);
  return value == strings->second.end() ? nullptr : &value->second;
}

std::optional<std::string> MenuDictionary::translate(std::string_view title) const {
  if (auto found = exact.find(std::string(title)); found != exact.end()) {
    // The variant is the outer loop: an "en" text from a later entry wins over an "en_CA" text
    // from the first.
    for (auto code : englishVariants) {
      for (const auto& entry : found->second) {
        const std::string* value = english(entry, code);
        if (value != nullptr && !value->empty()) return *value;
      }
    }
    return std::nullopt;
  }
  auto format = bestFormat(title);
  if (!format) return std::nullopt;
  // Title "Undo Typing" with prefix "Undo " (5 characters) and no suffix leaves "Typing".
  std::string argument = middle(title, platform::TextServices::graphemeCount(format->prefix),
                                platform::TextServices::graphemeCount(format->suffix));
  for (auto code : englishVariants) {
    const std::string* value = english(format->entry, code);
    if (value != nullptr && value->find(format->placeholder) != std::string::npos) {
      return replacingAll(*value, format->placeholder, argument);
    }
  }
  return std::nullopt;
}

std::optional<MenuDictionary::Format> MenuDictionary::bestFormat(std::string_view title) const {
  const std::size_t count = platform::TextServices::graphemeCount(title);
  const Format* best = nullptr;
  for (const auto& format : formats) {
    // Equal length is refused as well, so at least one character is left for the argument: "Undo "
    // alone does not fit "Undo %@".
    if (format.length >= count || !title.starts_with(format.prefix) || !title.ends_with(format.suffix)) continue;
    if (best == nullptr) {
      best = &format;
      continue;
    }
    auto source = tables[format.entry.table].source, bestSource = tables[best->entry.table].source;
    // Lower source first, then longer fixed text, then earlier table, then smaller key, so the
    // choice does not depend on the order of formats.
    bool better = source < bestSource ||
                  (source == bestSource && format.length > best->length) ||
                  (source == bestSource && format.length == best->length && format.entry.table < best->entry.table) ||
                  (source == bestSource && format.length == best->length && format.entry.table == best->entry.table &&
                   format.entry.key < best->entry.key);
    if (better) best = &format;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace kivo
