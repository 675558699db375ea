#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/AppEntry.h"
#include "core/sources/MenuDictionary.h"
#include "core/sources/MenuReader.h"

namespace kivo {

namespace MenuSearch {

inline constexpr std::string_view pathSeparator = " \u2192 ";

struct App {
  std::int32_t pid = 0;
  std::string bundleID;
  std::string path;
  friend bool operator==(const App&, const App&) = default;
};

using TranslationMemory = std::map<std::string, std::optional<std::string>>;

// One row per command that can be pressed, named by its whole path; with a dictionary each row
// also answers to its English path.
std::vector<AppEntry> rows(const std::vector<Item>& bar, const App& app, const std::set<std::string>& servicesTitles,
                           const MenuDictionary* dictionary);
void addRows(const std::vector<Item>& items, const std::vector<MenuStep>& path, bool inApplicationMenu,
             const std::set<std::string>& servicesTitles, const MenuDictionary* dictionary, TranslationMemory& memory,
             const App& app, std::vector<AppEntry>& into);

}  // namespace MenuSearch
}  // namespace kivo
