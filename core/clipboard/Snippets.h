#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/Snippet.h"
#include "core/search/AppEntry.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

struct SnippetSettings {
  std::vector<Snippet> snippets;

  // Writes the prefix and the list that differ from the stored ones; answers whether anything
  // was written.
  static bool saveIfChanged(const std::optional<std::string>& prefix, const std::optional<std::vector<Snippet>>& list,
                            platform::UserDefaults& defaults);
  friend bool operator==(const SnippetSettings&, const SnippetSettings&) = default;
};

// The snippets' keys, stored list and launcher rows.
namespace Snippets {

inline constexpr std::string_view enabledKey = "snippetsEnabled";
inline constexpr std::string_view expansionKey = "snippetExpansion";
inline constexpr std::string_view prefixKey = "snippetPrefix";
inline constexpr std::string_view listKey = "snippets";
inline constexpr std::string_view defaultPrefix = ";";
inline constexpr std::size_t maxEntries = 500;
inline constexpr std::string_view title = "Snippets";

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool enabled, platform::UserDefaults& defaults);
bool expansionEnabled(const platform::UserDefaults& defaults);
void setExpansionEnabled(bool enabled, platform::UserDefaults& defaults);
std::string prefix(const platform::UserDefaults& defaults);
void setPrefix(std::string_view prefix, platform::UserDefaults& defaults);

std::vector<Snippet> load(const platform::UserDefaults& defaults);
void save(const std::vector<Snippet>& snippets, platform::UserDefaults& defaults);

// {"name", "text", "trigger" when not empty} per snippet.
platform::PlistArray dictionaries(const std::vector<Snippet>& snippets);
std::vector<Snippet> fromPropertyList(const std::optional<platform::PlistValue>& value);

// A name that is not blank and a text that is not empty.
bool isUsable(const Snippet& snippet);
bool isExpandable(const Snippet& snippet);
std::vector<Snippet> usable(const std::vector<Snippet>& snippets);
// "Snippets", or "Snippets · <trigger>".
std::string subtitle(const Snippet& snippet);

// One row per snippet, at most 500.
std::vector<AppEntry> entries(const std::vector<Snippet>& snippets, const std::string& path);

}  // namespace Snippets

// Whether any scalar of the text has the general category Format (direction marks, joiners).
bool hasFormatCharacters(std::string_view text);

}  // namespace kivo
