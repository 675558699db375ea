/*
 * Turns settings extensions, or the desktop's own panels, into panes with a name, aliases and an
 * address to open. For extensions, extensionPaths lists the bundles, paneInfo accepts or refuses
 * each by its Info.plist and picks the name keys, and readPane looks those keys up in the string
 * tables. Panels handed to desktopPanes already carry their names and need only cleaning and
 * aliases. In both cases the first pane with a given identifier wins. SystemSettingsCache keeps
 * the finished extension rows behind a lock.
 */
#include "core/sources/SystemSettings.h"

#include <algorithm>

#include "core/search/AppCatalog.h"
#include "core/search/AppNames.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TextServices.h"
#include "platform/foundation/URL.h"

namespace kivo {

namespace {

namespace fs = std::filesystem;
using platform::PlistDictionary;
using platform::PlistValue;

std::optional<PlistValue> readList(const fs::path& path) {
  auto bytes = platform::defaultFileManager().contents(path);
  if (!bytes) return std::nullopt;
  return platform::PropertyList::decode(*bytes);
}

// The pointer leads into the dictionary, so it must not outlive it; null when the key is absent or
// its value is no string.
const std::string* text(const PlistDictionary& dictionary, std::string_view key) {
  auto found = dictionary.find(key);
  return found == dictionary.end() ? nullptr : found->second.string();
}

const PlistDictionary* dictionaryAt(const PlistDictionary& dictionary, std::string_view key) {
  auto found = dictionary.find(key);
  return found == dictionary.end() ? nullptr : found->second.dictionary();
}

// None both without a table and without the key, unlike localized, which falls back to the key
// when there is no table.
std::optional<std::string> value(const std::optional<SystemSettings::Strings>& table, const std::string& key) {
  if (!table) return std::nullopt;
  auto found = table->find(key);
  if (found == table->end()) return std::nullopt;
  return found->second;
}

}  // namespace

// The row opens by the pane's URL: a settings scheme address for an extension, a file URL for a
// desktop panel.
AppEntry SystemSettingsPane::entry() const {
  return AppEntry(name, path, Opening::SystemSettings{url}, platform::Dates::distantPast, aliases, iconType);
}

namespace SystemSettings {

const std::set<std::string>& excludedIdentifiers() {
  static const std::set<std::string> identifiers = {"com.apple.HeadphoneSettings",
                                                    "com.apple.FollowUpSettings.FollowUpSettingsExtension"};
  return identifiers;
}

// On until a stored value says otherwise.
bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(true); }
void setEnabled(bool enabled, platform::UserDefaults& defaults) { defaults.set(enabledKey, enabled); }

std::vector<std::string> extensionPaths(const fs::path& folder) {
  std::vector<std::string> names;
  if (auto listing = platform::defaultFileManager().list(folder)) {
    for (const auto& entry : *listing) names.push_back(entry.name);
  }
  // Sorting makes the result independent of the order the folder is listed in, which matters
  // because panes keeps the first of two bundles with the same identifier.
  std::ranges::sort(names);
  std::vector<std::string> paths;
  for (const auto& name : names) {
    const std::string path = (folder / name).string();
    if (name.ends_with(".appex")) {
      paths.push_back(path);
    } else if (name.ends_with(".appexlist")) {
      // A list file names bundles kept elsewhere: the keys of its AppExtensions dictionary are
      // their paths. A list that cannot be read or lacks that dictionary is skipped.
      auto list = readList(path);
      const PlistDictionary* top = list ? list->dictionary() : nullptr;
      const PlistDictionary* extensions = top ? dictionaryAt(*top, "AppExtensions") : nullptr;
      if (extensions == nullptr) continue;
      for (const auto& [listed, ignored] : *extensions) paths.push_back(listed);  // map keys are sorted
    }
  }
  return paths;
}

// None unless the extension belongs to the settings extension point, allows the URL scheme that
// readPane builds its address from, and has an identifier that is not excluded. The name fields
// hold keys still to be looked up, not finished titles.
std::optional<PaneInfo> paneInfo(const PlistDictionary& info) {
  const PlistDictionary* extension = dictionaryAt(info, "EXAppExtensionAttributes");
  if (extension == nullptr) return std::nullopt;
  const std::string* point = text(*extension, "EXExtensionPointIdentifier");
  if (point == nullptr || *point != "com.apple.Settings.extension.ui") return std::nullopt;
  const PlistDictionary* settings = dictionaryAt(*extension, "SettingsExtensionAttributes");
  if (settings == nullptr) return std::nullopt;
  auto allows = settings->find("allowsXAppleSystemPreferencesURLScheme");
  if (allows == settings->end() || allows->second.boolean() == nullptr || !*allows->second.boolean()) return std::nullopt;
  const std::string* identifier = text(info, "CFBundleIdentifier");
  if (identifier == nullptr || excludedIdentifiers().contains(*identifier)) return std::nullopt;

  std::vector<const PlistDictionary*> kept;
  if (auto found = settings->find("representations"); found != settings->end() && found->second.array()) {
    bool allDictionaries = std::ranges::all_of(*found->second.array(), [](const PlistValue& v) { return v.dictionary(); });
    // One element that is not a dictionary discards the whole array. Those kept all have a
    // sidebar-name, which is why it is dereferenced unchecked further down.
    if (allDictionaries) {
      for (const auto& representation : *found->second.array()) {
        if (text(*representation.dictionary(), "sidebar-name")) kept.push_back(representation.dictionary());
      }
    }
  }
  const PlistDictionary* chosen = nullptr;
  // The first representation whose predicate ends in "== YES" gives the name, else the first kept
  // one. With A (no predicate) and B ("x == YES"), B is chosen and A's name becomes an alias key.
  for (const auto* representation : kept) {
    const std::string* predicate = text(*representation, "predicate");
    if (predicate && predicate->ends_with("== YES")) {
      chosen = representation;
      break;
    }
  }
  if (chosen == nullptr && !kept.empty()) chosen = kept.front();

  PaneInfo pane{*identifier, std::nullopt, {}, false, std::nullopt, std::nullopt};
  if (chosen) pane.nameKey = *text(*chosen, "sidebar-name");
  for (const auto* representation : kept) {
    if (representation != chosen) pane.otherNameKeys.push_back(*text(*representation, "sidebar-name"));
  }
  const std::string* alternative = text(*settings, "alt_name");
  if (alternative) {
    // The alternative name leads only when no representation gave a name; otherwise it is one more
    // alias.
    if (!pane.nameKey) {
      pane.nameKey = *alternative;
    } else {
      pane.otherNameKeys.push_back(*alternative);
    }
  }
  // True only when the name comes from alt_name alone. The icon below is then taken from the
  // alternative too, so name and icon have the same source.
  pane.bundleNameIsAlias = kept.empty() && alternative;
  if (pane.bundleNameIsAlias) {
    if (const std::string* icon = text(*settings, "alt_icon_uttype")) pane.iconType = *icon;
  } else if (chosen) {
    if (const std::string* icon = text(*chosen, "sidebar-iconUTTypeIdentifier")) pane.iconType = *icon;
  }
  if (const std::string* display = text(info, "CFBundleDisplayName")) pane.displayName = *display;
  return pane;
}

// Looks for the language in the loctable first, then in the language folder's .strings file.
// Values that are not strings are left out, and none means that neither source has the language.
std::optional<Strings> strings(const std::string& language, const fs::path& resources, std::string_view table,
                               const std::optional<PlistValue>& loctable) {
  const PlistDictionary* source = nullptr;
  // Declared out here because source may point into it until the copy below is done.
  std::optional<PlistValue> file;
  if (loctable && loctable->dictionary()) source = dictionaryAt(*loctable->dictionary(), language);
  if (source == nullptr) {
    file = readList(resources / (language + ".lproj") / (std::string(table) + ".strings"));
    if (file) source = file->dictionary();
  }
  if (source == nullptr) return std::nullopt;
  Strings out;
  for (const auto& [key, entry] : *source) {
    if (entry.string()) out.emplace(key, *entry.string());
  }
  return out;
}

// Without a table the key itself serves as the text; a table that lacks the key gives none.
std::optional<std::string> localized(const std::string& key, const std::optional<Strings>& table) {
  if (!table) return key;
  return value(table, key);
}

std::vector<std::string> aliases(const std::string& name, const std::vector<std::optional<std::string>>& candidates) {
  // Starting with the name itself drops candidates that differ from it only in case.
  std::set<std::string> seen{platform::TextServices::lowercased(name)};
  std::vector<std::string> out;
  for (const auto& candidate : candidates) {
    if (!candidate) continue;
    std::string cleaned = AppNames::removingFormatCharacters(*candidate);
    std::string hyphened = cleaned;
    // The non-breaking hyphen takes three bytes in UTF-8 and is replaced by one. A candidate
    // "Wi‑Fi" written with it yields that form and then a plain "Wi-Fi", which can be typed.
    for (std::size_t at = hyphened.find("\u2011"); at != std::string::npos; at = hyphened.find("\u2011", at + 1)) {
      hyphened.replace(at, 3, 1, '-');
    }
    for (const auto& form : {cleaned, hyphened}) {
      if (!form.empty() && seen.insert(platform::TextServices::lowercased(form)).second) out.push_back(form);
    }
  }
  return out;
}

// None when the Info.plist cannot be read, paneInfo refuses it, no name is left after cleaning, or
// the address does not parse.
std::optional<SystemSettingsPane> readPane(const std::string& path, const std::vector<std::string>& languages) {
  auto infoList = readList(fs::path(path) / "Contents/Info.plist");
  if (!infoList || !infoList->dictionary()) return std::nullopt;
  auto info = paneInfo(*infoList->dictionary());
  if (!info) return std::nullopt;
  const fs::path resources = fs::path(path) / "Contents/Resources";
  std::optional<std::string> language;
  auto available = AppNames::lprojLanguages(resources);
  // Without language folders no language is chosen, and the name comes from the English tables or
  // the bundle itself.
  if (!available.empty()) {
    auto choices = AppNames::preferredLanguages(available, {languages});
    if (!choices.empty()) language = choices.front();
  }
  auto infoLoctable = readList(resources / "InfoPlist.loctable");
  // The English table is read whatever the language, as it is both the fallback for the name and a
  // source of aliases.
  std::optional<Strings> localInfo, englishInfo = strings("en", resources, "InfoPlist", infoLoctable);
  std::optional<Strings> localStrings, englishStrings;
  if (language) localInfo = strings(*language, resources, "InfoPlist", infoLoctable);
  if (info->nameKey) {
    auto loctable = readList(resources / "Localizable.loctable");
    englishStrings = strings("en", resources, "Localizable", loctable);
    if (language) localStrings = strings(*language, resources, "Localizable", loctable);
  }

  std::optional<std::string> englishBundleName = value(englishInfo, "CFBundleDisplayName");
  // The English name must be settled first, since the local one falls back to it: local table,
  // English table, then the Info.plist's own display name.
  if (!englishBundleName) englishBundleName = info->displayName;
  std::optional<std::string> bundleName = value(localInfo, "CFBundleDisplayName");
  if (!bundleName) bundleName = englishBundleName;
  std::optional<std::string> englishName, name;
  if (info->nameKey) {
    englishName = localized(*info->nameKey, englishStrings);
    name = value(localStrings, *info->nameKey);
    // A key absent from the local table takes the English text, or the raw key when there is no
    // English table. If an English table exists but lacks the key, no name is left and the pane is
    // dropped.
    if (!name) name = englishName;
  } else {
    englishName = englishBundleName;
    name = bundleName;
  }
  if (!name) return std::nullopt;
  std::string cleaned = AppNames::removingFormatCharacters(*name);
  if (cleaned.empty()) return std::nullopt;
  std::string url = std::string(urlScheme) + info->identifier;
  if (!platform::URL::parse(url)) return std::nullopt;

  // Absent candidates and repeats may go in freely, because aliases skips both.
  std::vector<std::optional<std::string>> candidates{englishName};
  for (const auto& key : info->otherNameKeys) {
    candidates.push_back(value(localStrings, key));
    candidates.push_back(localized(key, englishStrings));
  }
  if (info->bundleNameIsAlias) {
    candidates.push_back(bundleName);
    candidates.push_back(englishBundleName);
  }
  // The name equals itself and is dropped as an alias, but its variant with plain hyphens is kept
  // when it has one.
  candidates.push_back(cleaned);
  return SystemSettingsPane{info->identifier, path, cleaned, aliases(cleaned, candidates), info->iconType, url};
}

std::vector<SystemSettingsPane> panes(const fs::path& folder, const std::vector<std::string>& languages) {
  std::vector<SystemSettingsPane> out;
  std::set<std::string> identifiers;
  for (const auto& path : extensionPaths(folder)) {
    auto pane = readPane(path, languages);
    // The identifier is recorded only for a pane that could be read, so an unreadable bundle does
    // not block a later one with the same identifier.
    if (pane && identifiers.insert(pane->identifier).second) out.push_back(std::move(*pane));
  }
  return out;
}

std::vector<SystemSettingsPane> desktopPanes(const std::vector<DesktopPanel>& panels) {
  std::vector<SystemSettingsPane> out;
  std::set<std::string> identifiers;
  for (const auto& panel : panels) {
    std::string name = AppNames::removingFormatCharacters(panel.name);
    // The empty name is tested first, so a panel without a name does not use up its identifier.
    if (name.empty() || !identifiers.insert(panel.identifier).second) continue;
    std::vector<std::optional<std::string>> candidates(panel.otherNames.begin(), panel.otherNames.end());
    candidates.push_back(name);
    out.push_back({panel.identifier, panel.path, name, aliases(name, candidates), panel.iconType,
                   platform::URL::fileURL(panel.path).absoluteString()});
  }
  return out;
}

}  // namespace SystemSettings

std::vector<AppEntry> SystemSettingsCache::entries(const std::vector<std::string>& languages) {
  // Taken before the folder is read: a change during the reading leaves the older time in the
  // cache, and the next call reads again.
  const platform::PlistDate modified = AppCatalog::modificationDate(directory_);
  std::optional<Entry> known;
  {
    std::lock_guard guard(lock_);
    known = entry_;
  }
  // The lists are compared in order, so the same languages in another order count as a change.
  if (known && known->modified == modified && known->languages == languages) return known->panes;
  std::vector<AppEntry> rows;
  for (const auto& pane : SystemSettings::panes(directory_, languages)) rows.push_back(pane.entry());
  // The lock is not held while bundles are read, so a slow read does not block other callers. Two
  // may read at once, and the last to finish is kept.
  std::lock_guard guard(lock_);
  entry_ = Entry{modified, languages, rows};
  return rows;
}

// Makes the next call to entries read the bundles again even if the folder's time and the
// languages are the same.
void SystemSettingsCache::invalidate() {
  std::lock_guard guard(lock_);
  entry_.reset();
}

}  // namespace kivo
