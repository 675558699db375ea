/*
 * Keeps the snippet list and its settings in the user defaults and turns snippets into launcher
 * rows. Saving and loading are mirror images that pass through property-list dictionaries, with a
 * missing trigger read back as an empty one. The filters decide which snippets are fit to show or
 * to expand, but neither loading nor building rows applies them, so callers do that themselves.
 */
#include "core/clipboard/Snippets.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "platform/foundation/TextServices.h"

namespace kivo {

namespace Snippets {

// A switch with no stored boolean counts as off.
bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(false); }
void setEnabled(bool enabled, platform::UserDefaults& defaults) { defaults.set(enabledKey, enabled); }
bool expansionEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(expansionKey).value_or(false); }
void setExpansionEnabled(bool enabled, platform::UserDefaults& defaults) { defaults.set(expansionKey, enabled); }

// The default stands in only when there is no stored string, so an empty prefix that is read back
// stays empty.
std::string prefix(const platform::UserDefaults& defaults) {
  return defaults.string(prefixKey).value_or(std::string(defaultPrefix));
}

void setPrefix(std::string_view value, platform::UserDefaults& defaults) { defaults.set(prefixKey, std::string(value)); }

std::vector<Snippet> load(const platform::UserDefaults& defaults) { return fromPropertyList(defaults.object(listKey)); }

void save(const std::vector<Snippet>& snippets, platform::UserDefaults& defaults) {
  defaults.set(listKey, dictionaries(snippets));
}

platform::PlistArray dictionaries(const std::vector<Snippet>& snippets) {
  platform::PlistArray array;
  for (const auto& snippet : snippets) {
    platform::PlistDictionary form{{"name", snippet.name}, {"text", snippet.text}};
    if (!snippet.trigger.empty()) form["trigger"] = snippet.trigger;
    array.emplace_back(std::move(form));
  }
  return array;
}

std::vector<Snippet> fromPropertyList(const std::optional<platform::PlistValue>& value) {
  std::vector<Snippet> snippets;
  if (!value || !value->array()) return snippets;
  // One element that is not a dictionary voids the whole list, checked before any snippet is
  // built. A dictionary without a string name costs only its own entry.
  for (const auto& element : *value->array()) {
    if (!element.dictionary()) return {};
  }
  for (const auto& element : *value->array()) {
    const platform::PlistValue* name = element.find("name");
    if (!name || !name->string()) continue;
    auto text = [&](std::string_view key) {
      const platform::PlistValue* member = element.find(key);
      // A missing or non-string trigger or text becomes empty, and the snippet is still loaded.
      return member && member->string() ? *member->string() : std::string();
    };
    snippets.push_back({*name->string(), text("trigger"), text("text")});
  }
  return snippets;
}

// Only the name is trimmed: a text made of spaces or line breaks is still worth inserting.
bool isUsable(const Snippet& snippet) {
  return !platform::TextServices::trimmingWhitespaceAndNewlines(snippet.name).empty() && !snippet.text.empty();
}

bool isExpandable(const Snippet& snippet) { return isUsable(snippet) && !snippet.trigger.empty(); }

std::vector<Snippet> usable(const std::vector<Snippet>& snippets) {
  std::vector<Snippet> result;
  std::copy_if(snippets.begin(), snippets.end(), std::back_inserter(result), isUsable);
  return result;
}

std::string subtitle(const Snippet& snippet) {
  return snippet.trigger.empty() ? std::string(title) : "Snippets · " + snippet.trigger;
}

std::vector<AppEntry> entries(const std::vector<Snippet>& snippets, const std::string& path) {
  std::vector<AppEntry> rows;
  // Rows keep the list's order and the surplus is cut from its end. All share one path, so the
  // snippet carried in each row is what tells them apart.
  for (std::size_t i = 0; i < snippets.size() && i < maxEntries; ++i) {
    rows.emplace_back(snippets[i].name, path, Opening(Opening::Snippet{snippets[i]}));
  }
  return rows;
}

}  // namespace Snippets

// An absent argument leaves its setting alone, while an empty list is a value and can be written.
// The comparison uses what loading would return, so passing ";" when no prefix is stored writes
// nothing.
bool SnippetSettings::saveIfChanged(const std::optional<std::string>& prefix,
                                    const std::optional<std::vector<Snippet>>& list, platform::UserDefaults& defaults) {
  bool wrote = false;
  if (prefix && *prefix != Snippets::prefix(defaults)) {
    Snippets::setPrefix(*prefix, defaults);
    wrote = true;
  }
  if (list && *list != Snippets::load(defaults)) {
    Snippets::save(*list, defaults);
    wrote = true;
  }
  return wrote;
}

// Looks at scalars because a joiner hides inside a grapheme cluster: a family emoji built with
// U+200D answers true.
bool hasFormatCharacters(std::string_view text) {
  for (char32_t scalar : platform::TextServices::scalars(text)) {
    if (u_charType(static_cast<UChar32>(scalar)) == U_FORMAT_CHAR) return true;
  }
  return false;
}

}  // namespace kivo
