/*
 * Finds the string tables that translate an app's menu titles and builds from them the dictionary
 * used for English aliases. rows runs the whole path: localization picks the app's language,
 * dictionary gathers tables from the app, its frameworks, gettext catalogs and the system, and
 * MenuSearch::rows makes the entries. An app running in English has no localization, so its rows
 * are made without a dictionary. The system tables sit in one mutex-guarded slot that holds the
 * latest language, while the Services titles are read once per process.
 */
#include "core/sources/MenuTables.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

#include "core/search/AppNames.h"
#include "core/sources/GettextCatalog.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Languages.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringsFile.h"

namespace kivo::MenuTables {

namespace fs = std::filesystem;

namespace {

// The property list decoder gets the first try, and the .strings parser runs only when that fails.
// The result may have any top-level type, so callers check for a dictionary before using it.
std::optional<platform::PlistValue> readList(const fs::path& file) {
  auto bytes = platform::defaultFileManager().contents(file);
  if (!bytes) return std::nullopt;
  if (auto value = platform::PropertyList::decode(*bytes)) return value;
  return platform::StringsFile::parse(*bytes);  // .strings files in UTF-16 as well
}

MenuTable::Strings textEntries(const platform::PlistDictionary& dictionary) {
  MenuTable::Strings strings;
  for (const auto& [key, value] : dictionary) {
    // Values that are not plain strings, such as nested dictionaries with plural forms, are left
    // out.
    if (const auto* text = value.string()) strings.emplace(key, *text);
  }
  return strings;
}

// Brings folder names to one spelling, so that "German" becomes "de" and "pt-BR" becomes "pt_BR".
// A name ICU fails on, or turns into nothing, comes back unchanged.
std::string canonical(const std::string& name) {
  // Old bundles name their folders after the language in words.
  static const std::map<std::string, std::string, std::less<>> words = {
      {"English", "en"}, {"Danish", "da"}, {"German", "de"}, {"French", "fr"},  {"Spanish", "es"},
      {"Italian", "it"}, {"Dutch", "nl"},  {"Japanese", "ja"}, {"Swedish", "sv"}, {"Norwegian", "nb"}};
  if (auto found = words.find(name); found != words.end()) return found->second;
  char buffer[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_canonicalize(name.c_str(), buffer, sizeof buffer, &status);
  if (U_FAILURE(status) || buffer[0] == '\0') return name;
  return buffer;
}

// Callers take the first candidate that exists, so the order is a ranking. Codes other than plain
// "en" stand only for themselves.
std::vector<std::string> englishCandidates(std::string_view code) {
  if (code == "en") return {englishFolders[0], englishFolders[1]};
  return {std::string(code)};
}

// The lock guards all the other fields. code is unset until the first load, so it equals no
// language and the first request always loads.
struct Shared {
  std::mutex lock;
  std::optional<std::string> code;
  std::vector<MenuTable> tables;
  int loads = 0;
};

Shared& shared() {
  static Shared state;
  return state;
}

}  // namespace

fs::path appKitResources() {
  static const fs::path folder = "/System/Library/Frameworks/AppKit.framework/Resources";
  return folder;
}

// The match is case-sensitive and works anywhere in the name: "MainMenu" and "MenuBar" pass,
// "menus" does not.
bool isMenuTableName(std::string_view name) { return name.find("Menu") != std::string_view::npos; }

// Sorting keeps the order of the tables the same from run to run, whatever order the file system
// lists. A folder that cannot be listed gives an empty result, so callers need not test whether it
// exists.
std::vector<std::string> sortedListing(const fs::path& folder) {
  std::vector<std::string> names;
  if (auto listing = platform::defaultFileManager().list(folder)) {
    for (const auto& entry : *listing) names.push_back(entry.name);
  }
  std::ranges::sort(names);
  return names;
}

// Gives the language the app shows its menus in, or nullopt when there is nothing to translate: no
// match, the Base folder, or English in any region. Preferences passed in replace the system's
// list, even when they are empty.
std::optional<Localization> localization(const fs::path& bundle,
                                         const std::optional<std::vector<std::string>>& preferences) {
  std::vector<std::string> preferred = preferences ? *preferences : platform::Languages::preferred();
  const fs::path resources = bundle / "Contents/Resources";
  std::vector<std::string> available = AppNames::lprojLanguages(resources);
  std::optional<std::string> chosen;
  if (available.empty() && !platform::defaultFileManager().isDirectory(resources)) {
    // Not a bundle: the app speaks the desktop's language.
    if (preferred.empty()) return std::nullopt;
    chosen = preferred.front();
  } else {
    // Sorted, so that the order in which the folders were listed cannot sway the choice.
    std::ranges::sort(available);
    auto choices = AppNames::preferredLanguages(available, {preferred});
    if (choices.empty() || !choices.front()) return std::nullopt;
    chosen = *choices.front();
  }
  // "Base" names no language, so there is no code to look translations up by.
  if (*chosen == "Base") return std::nullopt;
  std::string code = canonical(*chosen);
  if (code == "en" || code.starts_with("en_")) return std::nullopt;
  // Both spellings are needed: the code keys the tables, while the folder name is what exists on
  // disk, as with "pt_BR" and "pt-BR".
  return Localization{code, *chosen};
}

// A .loctable holds all its languages in one file, keyed by language. Without the app's language
// the table is useless and nullopt is returned; without English it is still returned.
std::optional<MenuTable> loadLoctable(const fs::path& file, MenuTable::Source source, const Localization& localization) {
  auto list = readList(file);
  if (!list || list->dictionary() == nullptr) return std::nullopt;
  const auto& all = *list->dictionary();
  // The canonical code is tried first and the spelling of the folder second, since a file may use
  // either.
  const platform::PlistValue* localized = list->find(localization.code);
  if (localized == nullptr) localized = list->find(localization.folder);
  if (localized == nullptr || localized->dictionary() == nullptr) return std::nullopt;
  MenuTable table{source, file.stem().string(), {{localization.code, textEntries(*localized->dictionary())}}};
  for (auto code : MenuDictionary::englishVariants) {
    for (const auto& candidate : englishCandidates(code)) {
      auto found = all.find(candidate);
      if (found != all.end() && found->second.dictionary() != nullptr) {
        // Stored under the variant's code and not under the candidate that matched, so later
        // lookups need to know just one spelling.
        table.languages[std::string(code)] = textEntries(*found->second.dictionary());
        break;
      }
    }
  }
  return table;
}

// Collects both layouts: .loctable files in the folder itself, then .strings files in the folder
// of the app's language. Files in either layout count only if their name passes isMenuTableName.
std::vector<MenuTable> folderTables(const fs::path& folder, MenuTable::Source source, const Localization& localization) {
  std::vector<MenuTable> tables;
  for (const auto& name : sortedListing(folder)) {
    // 9 is the length of ".loctable"; the 8 used further down is that of ".strings".
    if (!name.ends_with(".loctable") || !isMenuTableName(name.substr(0, name.size() - 9))) continue;
    if (auto table = loadLoctable(folder / name, source, localization)) tables.push_back(std::move(*table));
  }
  const fs::path languageFolder = folder / (localization.folder + ".lproj");
  for (const auto& name : sortedListing(languageFolder)) {
    if (!name.ends_with(".strings") || !isMenuTableName(name.substr(0, name.size() - 8))) continue;
    auto list = readList(languageFolder / name);
    if (!list || list->dictionary() == nullptr) continue;
    MenuTable table{source, name.substr(0, name.size() - 8), {{localization.code, textEntries(*list->dictionary())}}};
    for (auto code : MenuDictionary::englishVariants) {
      for (const auto& candidate : englishCandidates(code)) {
        // The English text comes from the file of the same name in an English folder, which is
        // what lets the two be paired key by key. If there is none, the table keeps the local
        // language alone.
        auto english = readList(folder / (candidate + ".lproj") / name);
        if (english && english->dictionary() != nullptr) {
          table.languages[std::string(code)] = textEntries(*english->dictionary());
          break;
        }
      }
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

std::vector<MenuTable> appTables(const fs::path& bundle, const Localization& localization) {
  auto tables = folderTables(bundle / "Contents/Resources", MenuTable::Source::app, localization);
  const fs::path frameworks = bundle / "Contents/Frameworks";
  for (const auto& name : sortedListing(frameworks)) {
    if (!name.ends_with(".framework")) continue;
    std::error_code ignored;
    // Resolves symbolic links, so a framework that is linked in is read from its real folder.
    fs::path resources = fs::weakly_canonical(frameworks / name, ignored) / "Resources";
    auto more = folderTables(resources, MenuTable::Source::frameworks, localization);
    tables.insert(tables.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return tables;
}

// The lock is held while the files are read, so threads asking at the same time wait for one load
// instead of each doing their own. The slot holds one language: switching from "da" to "de" and
// back loads three times.
std::vector<MenuTable> sharedTables(const Localization& localization) {
  Shared& state = shared();
  std::lock_guard guard(state.lock);
  if (state.code == localization.code) return state.tables;
  std::vector<MenuTable> tables;
  for (const char* name : appKitTableNames) {
    if (auto table = loadLoctable(appKitResources() / (std::string(name) + ".loctable"), MenuTable::Source::appKit,
                                  localization)) {
      tables.push_back(std::move(*table));
    }
  }
  // The built-in titles step in only when no system table could be loaded at all; they do not fill
  // gaps in a partial set.
  if (tables.empty()) {
    if (auto table = builtInTable(localization)) tables.push_back(std::move(*table));
  }
  ++state.loads;
  // Stored even when no table was found, so a language without tables is not searched for again on
  // the next call.
  state.code = localization.code;
  state.tables = tables;
  return tables;
}

int sharedLoads() {
  Shared& state = shared();
  std::lock_guard guard(state.lock);
  return state.loads;
}

// Strips the marks that point out a keyboard mnemonic, so that catalog texts compare equal to the
// titles a menu shows.
std::string withoutMnemonics(std::string_view title) {
  std::string text(title);
  // A mark in parentheses after the title, as East Asian translations give it: "(_F)", "(&F)".
  if (text.size() >= 4 && text.back() == ')') {
    auto open = text.rfind('(');
    // The bracket must hold exactly a mark and one byte, four bytes in all. "Open (_O)" becomes
    // "Open", while "Open (O)" is kept whole.
    if (open != std::string::npos && open + 4 == text.size() && (text[open + 1] == '_' || text[open + 1] == '&')) {
      text.erase(open);
      while (!text.empty() && text.back() == ' ') text.pop_back();
    }
  }
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // "Save _As" gives "Save As" and "A && B" gives "A & B". A mark that ends the text has nothing
    // to point at and stays.
    if ((c == '_' || c == '&') && i + 1 < text.size()) {
      if (text[i + 1] == c) ++i;  // doubled: the character itself
      else continue;
    }
    out += text[i];
  }
  return out;
}

// Gives the folders to search for catalogs, in order of preference. With XDG_DATA_DIRS set to
// "/a:b:/c" the result is "/a/locale", "/c/locale" and then the language pack folder; the relative
// "b" is skipped. An empty variable counts as unset.
std::vector<fs::path> localeFolders() {
  std::vector<fs::path> folders;
  const char* given = std::getenv("XDG_DATA_DIRS");
  std::string dirs = given != nullptr && *given != '\0' ? given : "/usr/local/share:/usr/share";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    auto end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && dir.starts_with("/")) folders.push_back(fs::path(dir) / "locale");
    if (end == std::string::npos) break;
    start = end + 1;
  }
  folders.push_back("/usr/share/locale-langpack");
  return folders;
}

// Guesses which gettext domains a desktop entry uses: the ones it declares, then the name of its
// program. An entry that cannot be read or is larger than 1 MiB gives none.
std::vector<std::string> textDomains(const fs::path& entry) {
  auto bytes = platform::defaultFileManager().contents(entry);
  if (!bytes || bytes->size() > 1024 * 1024) return {};
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // A domain names a file in the catalog folders: nothing that could lead out of them.
  auto plain = [](std::string_view name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           std::ranges::all_of(name, [](char c) {
             return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-' || c == '+';
           });
  };
  std::vector<std::string> domains;
  auto add = [&](std::string_view name) {
    if (plain(name) && std::ranges::find(domains, name) == domains.end()) domains.emplace_back(name);
  };
  std::optional<std::string> program;
  bool inEntry = false;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (line.starts_with("[")) {
      // Other groups, such as those for desktop actions, can have Exec lines of their own, which
      // must not be taken for the app's program.
      inEntry = line.starts_with("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
    if (key == "X-GNOME-Gettext-Domain" || key == "X-Ubuntu-Gettext-Domain") add(value);
    // The first Exec line counts, reduced to the file name of its command: "/usr/bin/viewer %U"
    // gives "viewer".
    if (key == "Exec" && !program) {
      std::string_view command = value.substr(0, value.find(' '));
      if (command.size() >= 2 && command.front() == '"') command = command.substr(1, command.find('"', 1) - 1);
      program = std::string(command.substr(command.rfind('/') == std::string_view::npos ? 0 : command.rfind('/') + 1));
    }
  }
  // Added after the loop so that declared domains come first wherever they stand in the entry; add
  // drops it if it repeats one of them.
  if (program) add(*program);
  return domains;
}

// Makes one table per domain that has a catalog. The app's own domains are marked as app and the
// toolkits' as frameworks, so an app's wording outranks a toolkit's.
std::vector<MenuTable> gettextTables(const fs::path& entry, const Localization& localization,
                                     const std::vector<fs::path>& folders) {
  std::vector<std::string> codes{localization.code};
  const std::string language = platform::Languages::languageCode(localization.code);
  // A regional code falls back to its bare language: "da_DK" is tried first, then "da". The table
  // is keyed by the full code in both cases.
  if (language != localization.code) codes.push_back(language);
  auto load = [&](const std::string& domain, MenuTable::Source source) -> std::optional<MenuTable> {
    // The codes form the outer loop, so a "da_DK" catalog in the last folder beats a "da" one in
    // the first. A catalog that cannot be decoded is passed over and the search goes on.
    for (const auto& code : codes) {
      for (const auto& folder : folders) {
        auto bytes = platform::defaultFileManager().contents(folder / code / "LC_MESSAGES" / (domain + ".mo"));
        if (!bytes) continue;
        auto catalog = GettextCatalog::decode(*bytes);
        if (!catalog) continue;
        MenuTable table{source, domain, {}};
        // Both references stay valid while the map grows, because inserting into a std::map does
        // not move its elements.
        auto& english = table.languages["en"];
        auto& local = table.languages[localization.code];
        for (const auto& [original, translation] : *catalog) {
          // The context, where there is one, stays out of the titles.
          std::string_view key = original;
          if (auto separator = key.find('\x04'); separator != std::string_view::npos) key.remove_prefix(separator + 1);
          std::string englishTitle = withoutMnemonics(key);
          std::string localTitle = withoutMnemonics(translation);
          // Untranslated entries are dropped here, as is the catalog header, whose original text
          // is empty.
          if (englishTitle.empty() || localTitle.empty()) continue;
          // The key is the full original with its context, so "Open" in two contexts stays two
          // entries, and the same key in both maps pairs the titles.
          english.emplace(original, std::move(englishTitle));
          local.emplace(original, std::move(localTitle));
        }
        return table;
      }
    }
    return std::nullopt;
  };
  std::vector<MenuTable> tables;
  for (const auto& domain : textDomains(entry)) {
    if (auto table = load(domain, MenuTable::Source::app)) tables.push_back(std::move(*table));
  }
  for (const char* domain : toolkitDomains) {
    if (auto table = load(domain, MenuTable::Source::frameworks)) tables.push_back(std::move(*table));
  }
  return tables;
}

// Gathers the tables from the most specific source to the most general, the same order in which
// MenuTable::Source ranks them.
MenuDictionary dictionary(const fs::path& bundle, const Localization& localization) {
  auto tables = appTables(bundle, localization);
  if (bundle.extension() == ".desktop") {
    auto translated = gettextTables(bundle, localization, localeFolders());
    tables.insert(tables.end(), std::make_move_iterator(translated.begin()), std::make_move_iterator(translated.end()));
  }
  auto system = sharedTables(localization);
  tables.insert(tables.end(), std::make_move_iterator(system.begin()), std::make_move_iterator(system.end()));
  return MenuDictionary::build(std::move(tables), localization.code);
}

// Collects the title in every language of the file, not just the app's, so the menu is recognized
// whichever language the app runs in.
std::set<std::string> servicesTitles(const fs::path& resources) {
  std::set<std::string> titles;
  if (auto list = readList(resources / "Services.loctable"); list && list->dictionary() != nullptr) {
    for (const auto& [language, value] : *list->dictionary()) {
      const platform::PlistValue* title = value.find("Services");
      if (title != nullptr && title->string() != nullptr && !title->string()->empty()) titles.insert(*title->string());
    }
  }
  // An empty set would let the Services submenu through as ordinary commands, so two known titles
  // stand in.
  if (titles.empty()) titles = {"Services", "Tjenester"};
  return titles;
}

const std::set<std::string>& servicesTitles() {
  // Read on the first call and kept for the life of the process; initialization of a function
  // static is thread-safe.
  static const std::set<std::string> titles = servicesTitles(appKitResources());
  return titles;
}

std::optional<MenuTable> builtInTable(const Localization& localization) {
  // The common menu titles of desktop apps, key -> (English, Danish).
  static const std::vector<std::tuple<const char*, const char*, const char*>> titles = {
      {"about", "About %@", "Om %@"},          {"file", "File", "Arkiv"},
      {"edit", "Edit", "Rediger"},             {"view", "View", "Vis"},
      {"window", "Window", "Vindue"},          {"help", "Help", "Hjælp"},
      {"new", "New", "Ny"},                    {"newWindow", "New Window", "Nyt vindue"},
      {"open", "Open…", "Åbn…"},               {"openRecent", "Open Recent", "Åbn seneste"},
      {"save", "Save", "Gem"},                 {"saveAs", "Save As…", "Gem som…"},
      {"close", "Close", "Luk"},               {"closeWindow", "Close Window", "Luk vindue"},
      {"quit", "Quit %@", "Afslut %@"},        {"quitPlain", "Quit", "Afslut"},
      {"undo", "Undo %@", "Fortryd %@"},       {"undoPlain", "Undo", "Fortryd"},
      {"redo", "Redo %@", "Gentag %@"},        {"redoPlain", "Redo", "Gentag"},
      {"cut", "Cut", "Klip"},                  {"copy", "Copy", "Kopiér"},
      {"paste", "Paste", "Indsæt"},            {"delete", "Delete", "Slet"},
      {"selectAll", "Select All", "Vælg alle"}, {"find", "Find", "Søg"},
      {"findDots", "Find…", "Søg…"},           {"findNext", "Find Next", "Søg efter næste"},
      {"print", "Print…", "Udskriv…"},         {"pageSetup", "Page Setup…", "Sidelayout…"},
      {"preferences", "Preferences…", "Indstillinger…"}, {"hide", "Hide %@", "Skjul %@"},
      {"hideOthers", "Hide Others", "Skjul andre"}, {"showAll", "Show All", "Vis alle"},
      {"minimize", "Minimize", "Minimer"},     {"zoom", "Zoom", "Zoom"},
      {"zoomIn", "Zoom In", "Zoom ind"},       {"zoomOut", "Zoom Out", "Zoom ud"},
      {"fullScreen", "Enter Full Screen", "Start fuld skærm"}, {"bringAll", "Bring All to Front", "Anbring alle forrest"},
      {"reload", "Reload", "Genindlæs"},       {"back", "Back", "Tilbage"},
      {"forward", "Forward", "Frem"},          {"history", "History", "Historik"},
      {"bookmarks", "Bookmarks", "Bogmærker"}, {"tools", "Tools", "Værktøjer"},
      {"export", "Export…", "Eksportér…"},     {"import", "Import…", "Importér…"},
      {"rename", "Rename…", "Omdøb…"},         {"duplicate", "Duplicate", "Dupliker"},
      {"revert", "Revert", "Gendan"},          {"services", "Services", "Tjenester"},
  };
  // The list covers Danish only. Comparing the bare language lets "da_DK" through, and the titles
  // are then stored under that full code, the one dictionary passes to build.
  if (platform::Languages::languageCode(localization.code) != "da") return std::nullopt;
  MenuTable table{MenuTable::Source::appKit, "Menus", {}};
  for (const auto& [key, english, danish] : titles) {
    table.languages["en"].emplace(key, english);
    table.languages[localization.code].emplace(key, danish);
  }
  return table;
}

// An empty reading returns before any table is loaded, which spares the file access.
std::vector<AppEntry> rows(const MenuReader::Reading& reading, const MenuSearch::App& app,
                           const std::optional<std::vector<std::string>>& preferences) {
  if (reading.bar.empty()) return {};
  std::optional<MenuDictionary> words;
  if (auto found = localization(app.path, preferences)) words = dictionary(app.path, *found);
  // The pointer refers to the local words, which lives until the call returns; null means rows
  // without English aliases.
  return MenuSearch::rows(reading.bar, app, servicesTitles(), words ? &*words : nullptr);
}

}  // namespace kivo::MenuTables
