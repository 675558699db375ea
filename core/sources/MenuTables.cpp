#include "core/sources/MenuTables.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "core/search/AppNames.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Languages.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringsFile.h"

namespace kivo::MenuTables {

namespace fs = std::filesystem;

namespace {

std::optional<platform::PlistValue> readList(const fs::path& file) {
  auto bytes = platform::defaultFileManager().contents(file);
  if (!bytes) return std::nullopt;
  if (auto value = platform::PropertyList::decode(*bytes)) return value;
  return platform::StringsFile::parse(*bytes);  // .strings files in UTF-16 as well
}

MenuTable::Strings textEntries(const platform::PlistDictionary& dictionary) {
  MenuTable::Strings strings;
  for (const auto& [key, value] : dictionary) {
    if (const auto* text = value.string()) strings.emplace(key, *text);
  }
  return strings;
}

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

std::vector<std::string> englishCandidates(std::string_view code) {
  if (code == "en") return {englishFolders[0], englishFolders[1]};
  return {std::string(code)};
}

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

bool isMenuTableName(std::string_view name) { return name.find("Menu") != std::string_view::npos; }

std::vector<std::string> sortedListing(const fs::path& folder) {
  std::vector<std::string> names;
  if (auto listing = platform::defaultFileManager().list(folder)) {
    for (const auto& entry : *listing) names.push_back(entry.name);
  }
  std::ranges::sort(names);
  return names;
}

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
    std::ranges::sort(available);
    auto choices = AppNames::preferredLanguages(available, {preferred});
    if (choices.empty() || !choices.front()) return std::nullopt;
    chosen = *choices.front();
  }
  if (*chosen == "Base") return std::nullopt;
  std::string code = canonical(*chosen);
  if (code == "en" || code.starts_with("en_")) return std::nullopt;
  return Localization{code, *chosen};
}

std::optional<MenuTable> loadLoctable(const fs::path& file, MenuTable::Source source, const Localization& localization) {
  auto list = readList(file);
  if (!list || list->dictionary() == nullptr) return std::nullopt;
  const auto& all = *list->dictionary();
  const platform::PlistValue* localized = list->find(localization.code);
  if (localized == nullptr) localized = list->find(localization.folder);
  if (localized == nullptr || localized->dictionary() == nullptr) return std::nullopt;
  MenuTable table{source, file.stem().string(), {{localization.code, textEntries(*localized->dictionary())}}};
  for (auto code : MenuDictionary::englishVariants) {
    for (const auto& candidate : englishCandidates(code)) {
      auto found = all.find(candidate);
      if (found != all.end() && found->second.dictionary() != nullptr) {
        table.languages[std::string(code)] = textEntries(*found->second.dictionary());
        break;
      }
    }
  }
  return table;
}

std::vector<MenuTable> folderTables(const fs::path& folder, MenuTable::Source source, const Localization& localization) {
  std::vector<MenuTable> tables;
  for (const auto& name : sortedListing(folder)) {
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
    fs::path resources = fs::weakly_canonical(frameworks / name, ignored) / "Resources";
    auto more = folderTables(resources, MenuTable::Source::frameworks, localization);
    tables.insert(tables.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return tables;
}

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
  if (tables.empty()) {
    if (auto table = builtInTable(localization)) tables.push_back(std::move(*table));
  }
  ++state.loads;
  state.code = localization.code;
  state.tables = tables;
  return tables;
}

int sharedLoads() {
  Shared& state = shared();
  std::lock_guard guard(state.lock);
  return state.loads;
}

MenuDictionary dictionary(const fs::path& bundle, const Localization& localization) {
  auto tables = appTables(bundle, localization);
  auto system = sharedTables(localization);
  tables.insert(tables.end(), std::make_move_iterator(system.begin()), std::make_move_iterator(system.end()));
  return MenuDictionary::build(std::move(tables), localization.code);
}

std::set<std::string> servicesTitles(const fs::path& resources) {
  std::set<std::string> titles;
  if (auto list = readList(resources / "Services.loctable"); list && list->dictionary() != nullptr) {
    for (const auto& [language, value] : *list->dictionary()) {
      const platform::PlistValue* title = value.find("Services");
      if (title != nullptr && title->string() != nullptr && !title->string()->empty()) titles.insert(*title->string());
    }
  }
  if (titles.empty()) titles = {"Services", "Tjenester"};
  return titles;
}

const std::set<std::string>& servicesTitles() {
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
  if (platform::Languages::languageCode(localization.code) != "da") return std::nullopt;
  MenuTable table{MenuTable::Source::appKit, "Menus", {}};
  for (const auto& [key, english, danish] : titles) {
    table.languages["en"].emplace(key, english);
    table.languages[localization.code].emplace(key, danish);
  }
  return table;
}

std::vector<AppEntry> rows(const MenuReader::Reading& reading, const MenuSearch::App& app,
                           const std::optional<std::vector<std::string>>& preferences) {
  if (reading.bar.empty()) return {};
  std::optional<MenuDictionary> words;
  if (auto found = localization(app.path, preferences)) words = dictionary(app.path, *found);
  return MenuSearch::rows(reading.bar, app, servicesTitles(), words ? &*words : nullptr);
}

}  // namespace kivo::MenuTables
