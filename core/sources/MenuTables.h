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
// do not exist on this desktop: a desktop app's own gettext catalogs serve for it, and Kivo
// ships its own table of the common menu titles in English and Danish for the rest.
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

// A desktop app's own translations: the gettext catalogs of its text domains and of its
// toolkit's, in the language it shows, as tables keyed by their English originals (mnemonic
// marks taken out of both sides), the app's own first. The catalogs are looked for in each
// folder's "<language>/LC_MESSAGES/<domain>.mo", the full code first, then its language.
inline constexpr const char* toolkitDomains[] = {"gtk40", "gtk30", "gtk20", "kxmlgui6", "kxmlgui5",
                                                 "kconfigwidgets6", "kconfigwidgets5"};
std::vector<MenuTable> gettextTables(const std::filesystem::path& entry, const Localization& localization,
                                     const std::vector<std::filesystem::path>& localeFolders);
// The folders of compiled catalogs: each of $XDG_DATA_DIRS (else /usr/local/share:/usr/share)
// with "/locale", and Ubuntu's language packs.
std::vector<std::filesystem::path> localeFolders();
// The text domains an app's desktop entry names (X-GNOME-Gettext-Domain, X-Ubuntu-Gettext-Domain),
// then its program's name; only names that are plain file names.
std::vector<std::string> textDomains(const std::filesystem::path& entry);
// A menu title without its mnemonic marks: "_Fil" and "&Fil" read "Fil", "Fichier (_F)" reads
// "Fichier"; a doubled mark stands for itself.
std::string withoutMnemonics(std::string_view title);

// The rows of a read, with English aliases where the app shows another language.
std::vector<AppEntry> rows(const MenuReader::Reading& reading, const MenuSearch::App& app,
                           const std::optional<std::vector<std::string>>& preferences = std::nullopt);

}  // namespace MenuTables
}  // namespace kivo
