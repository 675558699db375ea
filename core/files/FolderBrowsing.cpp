/*
 * Stores the folder browsing options and converts them between the user defaults, a set of
 * switched-off options and a property list dictionary. Each option has a raw name, from which both
 * its defaults key and its dictionary key come, so changing a name would orphan stored values. An
 * option counts as on unless a stored false says otherwise, but the dictionary form is strict and
 * must be complete. The overall switch is separate, and reading an option does not consult it.
 */
#include "core/files/FolderBrowsing.h"

#include "core/files/NameBytes.h"
#include "platform/foundation/TextServices.h"

namespace kivo {

namespace FolderBrowsingOptions {

std::string_view rawValue(FolderBrowsingOption option) {
  switch (option) {
    case FolderBrowsingOption::folderLine: return "folderLine";
    case FolderBrowsingOption::openInTerminal: return "openInTerminal";
    case FolderBrowsingOption::openInEditor: return "openInEditor";
    case FolderBrowsingOption::moveTo: return "moveTo";
    case FolderBrowsingOption::copyTo: return "copyTo";
    case FolderBrowsingOption::rename: return "rename";
    case FolderBrowsingOption::moveToTrash: return "moveToTrash";
    case FolderBrowsingOption::typedPaths: return "typedPaths";
    case FolderBrowsingOption::fileExtensions: return "fileExtensions";
  }
  return "folderLine";
}

std::optional<FolderBrowsingOption> fromRawValue(std::string_view raw) {
  // Searching through rawValue keeps the names in one place; an unknown or differently cased name
  // gives none.
  for (FolderBrowsingOption o : allCases) {
    if (rawValue(o) == raw) return o;
  }
  return std::nullopt;
}

// For example, moveTo is stored under "folderBrowsingMoveTo".
std::string key(FolderBrowsingOption option) {
  std::string_view raw = rawValue(option);
  std::vector<std::string_view> chars = NameBytes::characters(raw);
  std::string out = "folderBrowsing";
  if (chars.empty()) return out;
  out += platform::TextServices::uppercased(chars[0]);
  // The remainder starts after the first character's own byte length, not at a fixed offset of
  // one.
  out += raw.substr(chars[0].size());
  return out;
}

bool isOn(FolderBrowsingOption option, const platform::UserDefaults& defaults) {
  return defaults.boolean(key(option)).value_or(true);
}

}  // namespace FolderBrowsingOptions

namespace FolderBrowsing {

bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(true); }

void setEnabled(bool enabled, platform::UserDefaults& defaults) { defaults.set(enabledKey, enabled); }

}  // namespace FolderBrowsing

FolderBrowsingSettings FolderBrowsingSettings::load(const platform::UserDefaults& defaults) {
  FolderBrowsingSettings s;
  for (FolderBrowsingOption o : FolderBrowsingOptions::allCases) {
    // An absent value is an empty optional, which does not equal false, so only an explicit false
    // switches the option off.
    if (defaults.boolean(FolderBrowsingOptions::key(o)) == false) s.off.insert(o);
  }
  return s;
}

void FolderBrowsingSettings::save(platform::UserDefaults& defaults) const {
  for (FolderBrowsingOption o : FolderBrowsingOptions::allCases) {
    // Options that are on are written too, so a false stored earlier is replaced when its option
    // is switched back on.
    defaults.set(FolderBrowsingOptions::key(o), isOn(o));
  }
}

void FolderBrowsingSettings::set(FolderBrowsingOption option, bool on) {
  // Repeating a call changes nothing, since the set holds an option at most once.
  if (on) off.erase(option);
  else off.insert(option);
}

platform::PlistDictionary FolderBrowsingSettings::dictionary() const {
  platform::PlistDictionary d;
  for (FolderBrowsingOption o : FolderBrowsingOptions::allCases) {
    d[std::string(FolderBrowsingOptions::rawValue(o))] = isOn(o);
  }
  return d;
}

std::optional<FolderBrowsingSettings> FolderBrowsingSettings::fromDictionary(const platform::PlistValue& value) {
  const platform::PlistDictionary* d = value.dictionary();
  if (!d) return std::nullopt;
  FolderBrowsingSettings s;
  for (FolderBrowsingOption o : FolderBrowsingOptions::allCases) {
    auto it = d->find(FolderBrowsingOptions::rawValue(o));
    // One missing or non-Boolean entry rejects the whole dictionary, so a caller never gets partly
    // filled settings. Keys beyond the known names are ignored.
    if (it == d->end() || !it->second.boolean()) return std::nullopt;
    if (!*it->second.boolean()) s.off.insert(o);
  }
  return s;
}

}  // namespace kivo
