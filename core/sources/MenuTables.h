#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/search/AppEntry.h"
#include "core/sources/MenuDictionary.h"
#include "core/sources/MenuReader.h"
#include "core/sources/MenuRows.h"
#include "core/sources/MenuTable.h"

namespace kivo {

// Finds the string tables that hold an app's menu titles, for the language the app shows and
// for English, and builds the dictionary that translates them. The system's own menu tables
// do not exist on this desktop: Kivo ships its own table of the common menu titles in English
// and Danish, which stands in for them.
namespace MenuTables {

struct Localization {
  std::string code;    // canonical ICU locale identifier ("da_DK")
  std::string folder;  // the ".lproj" folder's name without its ending
  friend bool operator==(const Localization&, const Localization&) = default;
};

std::filesystem::path appKitResources();
inline constexpr const char* appKitTableNames[] = {"MenuCommands", "Menus"};
inline constexpr const char* englishFolders[] = {"en", "English"};

// None when no translation is wanted: the app shows English or its base localization. An app
// without language folders (a desktop entry) shows the user's first preferred language.
std::optional<Localization> localization(const std::filesystem::path& bundle,
                                         const std::optional<std::vector<std::string>>& preferences);
std::vector<MenuTable> appTables(const std::filesystem::path& bundle, const Localization& localization);
std::vector<MenuTable> folderTables(const std::filesystem::path& folder, MenuTable::Source source,
                                    const Localization& localization);
std::optional<MenuTable> loadLoctable(const std::filesystem::path& file, MenuTable::Source source,
                                      const Localization& localization);
std::vector<MenuTable> sharedTables(const Localization& localization);
// How often the shared tables were loaded: they are kept per language code.
int sharedLoads();
MenuDictionary dictionary(const std::filesystem::path& bundle, const Localization& localization);
const std::set<std::string>& servicesTitles();
std::set<std::string> servicesTitles(const std::filesystem::path& resources);
std::vector<std::string> sortedListing(const std::filesystem::path& folder);
bool isMenuTableName(std::string_view name);
// Kivo's own stand-in for the system's menu tables, for a language code.
std::optional<MenuTable> builtInTable(const Localization& localization);

// The rows of a read, with English aliases where the app shows another language.
std::vector<AppEntry> rows(const MenuReader::Reading& reading, const MenuSearch::App& app,
                           const std::optional<std::vector<std::string>>& preferences = std::nullopt);

}  // namespace MenuTables
}  // namespace kivo
