/*
 * Keeps the focus timer's settings, presets and session history in the user defaults and builds
 * the texts and launcher rows shown for them. Stored lists are decoded by one shared template and
 * written back as arrays of dictionaries. Sessions refer to presets by name alone, so the row
 * builders look the name up in the current list to decide what choosing a session does. A typed
 * query can also pick a preset and give it a note.
 */
#include "core/models/FocusTimer.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "core/models/ModelValues.h"
#include "platform/foundation/TextServices.h"

namespace kivo::FocusTimer {
namespace {

namespace Text = platform::TextServices;

// Decodes a stored list for any type with a static `fromDictionary` returning an optional. An
// absent value, a value that is not an array, or an array with one element that is not a
// dictionary gives an empty list; a dictionary that fails to decode is dropped alone.
template <typename Item>
std::vector<Item> decodeList(const std::optional<platform::PlistValue>& value) {
  std::vector<Item> items;
  if (!value || !value->array()) return items;
  for (const auto& element : *value->array()) {
    if (!element.dictionary()) return {};
  }
  for (const auto& element : *value->array()) {
    if (auto item = Item::fromDictionary(element)) items.push_back(std::move(*item));
  }
  return items;
}

// Returns the first preset with exactly this name, or null. The pointer leads into `list`, so it
// is good only while that list lives and is not changed.
const FocusPreset* presetNamed(const std::vector<FocusPreset>& list, const std::string& name) {
  auto found = std::find_if(list.begin(), list.end(), [&](const FocusPreset& preset) { return preset.name == name; });
  return found == list.end() ? nullptr : &*found;
}

}  // namespace

// The fallbacks differ when nothing is stored: the timer and its notification are off, the menu
// bar item and the sound are on.
bool isEnabled(const platform::UserDefaults& d) { return ModelValues::flag(d, enabledKey).value_or(false); }
void setEnabled(platform::UserDefaults& d, bool value) { d.set(enabledKey, value); }
bool showsMenuBarItem(const platform::UserDefaults& d) { return ModelValues::flag(d, menuBarKey).value_or(true); }
void setShowsMenuBarItem(platform::UserDefaults& d, bool value) { d.set(menuBarKey, value); }
bool playsSound(const platform::UserDefaults& d) { return ModelValues::flag(d, soundKey).value_or(true); }
void setPlaysSound(platform::UserDefaults& d, bool value) { d.set(soundKey, value); }
bool postsNotification(const platform::UserDefaults& d) { return ModelValues::flag(d, notificationKey).value_or(false); }
void setPostsNotification(platform::UserDefaults& d, bool value) { d.set(notificationKey, value); }

std::vector<FocusPreset> presets(const platform::UserDefaults& d) { return presetsFromPropertyList(d.object(presetsKey)); }
void setPresets(platform::UserDefaults& d, const std::vector<FocusPreset>& list) { d.set(presetsKey, presetDictionaries(list)); }
std::vector<FocusSession> history(const platform::UserDefaults& d) { return historyFromPropertyList(d.object(historyKey)); }
void setHistory(platform::UserDefaults& d, const std::vector<FocusSession>& list) { d.set(historyKey, historyDictionaries(list)); }

platform::PlistArray presetDictionaries(const std::vector<FocusPreset>& list) {
  platform::PlistArray array;
  for (const auto& preset : list) array.emplace_back(preset.dictionary());
  return array;
}

std::vector<FocusPreset> presetsFromPropertyList(const std::optional<platform::PlistValue>& value) {
  return decodeList<FocusPreset>(value);
}

platform::PlistArray historyDictionaries(const std::vector<FocusSession>& list) {
  platform::PlistArray array;
  for (const auto& session : list) array.emplace_back(session.dictionary());
  return array;
}

std::vector<FocusSession> historyFromPropertyList(const std::optional<platform::PlistValue>& value) {
  return decodeList<FocusSession>(value);
}

// Puts the newest session first, the order `recentHistory` relies on. Nothing is cut here, so the
// list grows until a caller trims it.
void prependSession(const FocusSession& session, std::vector<FocusSession>& sessions) {
  sessions.insert(sessions.begin(), session);
}

std::vector<FocusSession> recentHistory(const std::vector<FocusSession>& sessions) {
  if (sessions.size() <= historyLimit) return sessions;
  // Keeps the front of the list, which holds the newest sessions when they were added by
  // `prependSession`.
  return std::vector<FocusSession>(sessions.begin(), sessions.begin() + static_cast<std::ptrdiff_t>(historyLimit));
}

std::vector<FocusPreset> usablePresets(const std::vector<FocusPreset>& list) {
  std::vector<FocusPreset> usable;
  std::copy_if(list.begin(), list.end(), std::back_inserter(usable), [](const auto& preset) { return preset.isUsable(); });
  return usable;
}

std::optional<std::string> endSound(bool plays) {
  if (!plays) return std::nullopt;
  return std::string(soundName);
}

// Lists candidate paths from the user's own folder to the system's, so a caller trying them in
// order meets a user's sound first. Nothing here checks that a file exists, and an empty name
// gives no paths.
std::vector<std::string> soundPaths(std::string_view name, std::string_view home) {
  if (name.empty()) return {};
  std::string file(1, '/');
  file.append(name).append(".aiff");
  return {std::string(home) + "/Library/Sounds" + file, "/Library/Sounds" + file, "/Network/Library/Sounds" + file,
          "/System/Library/Sounds" + file};
}

std::string titleWithPhase(std::string_view title, FocusPhase phase) {
  return std::string(title) + " · " + focusPhaseLabel(phase);
}

std::optional<std::string> menuBarTitle(const std::optional<FocusRun>& run, bool shows) {
  if (!run || !shows) return std::nullopt;
  return countdown(run->remaining);
}

std::optional<std::string> menuBarToolTip(const std::optional<FocusRun>& run, bool shows) {
  if (!run || !shows) return std::nullopt;
  return titleWithPhase(run->preset.name, run->phase);
}

// Finds the preset whose name begins the query and takes the rest as the note; the longest name
// that leaves a note wins. With presets "Deep" and "Deep work", "deep work essay" gives "Deep
// work" and "essay". The query "deep work" leaves "Deep work" without a note, so the result is
// "Deep" with the note "work".
std::optional<std::pair<FocusPreset, std::string>> presetAndNote(std::string_view query,
                                                                 const std::vector<FocusPreset>& list) {
  std::u32string scalars = Text::scalars(query);
  std::size_t start = 0;
  while (start < scalars.size() && (Text::isWhiteSpace(scalars[start]) || Text::isNewline(scalars[start]))) ++start;
  std::u32string_view rest = std::u32string_view(scalars).substr(start);
  if (rest.empty() || list.empty()) return std::nullopt;
  std::optional<std::pair<FocusPreset, std::string>> best;
  std::size_t bestLength = 0;
  for (const auto& preset : list) {
    std::string name = ModelValues::trimmedOfSpacesAndTabs(preset.name);
    // Skips blank names, since `bestLength` starts at 0, and lets the earlier preset win when two
    // names are equally long. Lengths here are UTF-8 bytes.
    if (name.size() <= bestLength) continue;
    std::u32string wanted = Text::scalars(name);
    // Guards the indexing of `rest` in the loop below.
    if (rest.size() < wanted.size()) continue;
    bool matches = true;
    for (std::size_t i = 0; i < wanted.size() && matches; ++i) {
      // Simple folding maps one scalar to one scalar, so case is ignored while positions stay
      // aligned; "ß" does not match "ss".
      matches = u_foldCase(static_cast<UChar32>(rest[i]), U_FOLD_CASE_DEFAULT) ==
                u_foldCase(static_cast<UChar32>(wanted[i]), U_FOLD_CASE_DEFAULT);
    }
    if (!matches) continue;
    std::u32string_view remainder = rest.substr(wanted.size());
    // The name must end at a space, so "Deep" does not match "deeper thoughts".
    if (remainder.empty() || remainder.front() != U' ') continue;
    std::string note = Text::trimmingWhitespaceAndNewlines(Text::utf8(remainder));
    if (note.empty()) continue;
    best.emplace(preset, std::move(note));
    // Raised only once a note was found, so a longer name without one cannot shut out a shorter
    // match.
    bestLength = name.size();
  }
  return best;
}

// The active state takes precedence, so a note is not shown while the timer runs.
std::string title(bool isActive, std::string_view note) {
  if (isActive) return "Focus timer · Active";
  std::string trimmed = ModelValues::trimmedOfSpacesAndTabs(note);
  return trimmed.empty() ? std::string(moduleTitle) : "Focus timer · " + trimmed;
}

// Lists the presets, the stop row and then the sessions. With the timer off only sessions remain,
// and their target says so.
std::vector<AppEntry> rows(const std::vector<FocusPreset>& list, bool isOn, const std::optional<FocusRun>& running,
                           const std::vector<FocusSession>& sessions, const std::string& path) {
  std::vector<AppEntry> entries;
  if (isOn) {
    for (const auto& preset : list) {
      // Compared by name alone, so a preset edited during its run stays marked active; presets
      // sharing the name are all marked.
      bool active = running && running->preset.name == preset.name;
      entries.emplace_back(preset.name, path, Opening(Opening::Focus{preset, "", active}));
    }
    if (running) {
      entries.emplace_back(std::string(stopTitle), path, Opening(Opening::StopFocus{running->preset, running->phase}));
    }
  }
  for (const auto& session : sessions) {
    const FocusPreset* preset = presetNamed(list, session.preset);
    // Sessions whose preset is gone are left out here, whether the timer is on or off;
    // `historyRows` keeps them.
    if (preset == nullptr) continue;
    FocusSessionTarget target = isOn ? FocusSessionTarget::start(*preset) : FocusSessionTarget::moduleOff();
    entries.emplace_back(session.title(), path, Opening(Opening::FocusSession{session, target}));
  }
  return entries;
}

// Gives one row per session in the given order, including those whose preset no longer exists.
std::vector<AppEntry> historyRows(const std::vector<FocusPreset>& list, bool isOn,
                                  const std::vector<FocusSession>& sessions, const std::string& path) {
  std::vector<AppEntry> entries;
  for (const auto& session : sessions) {
    // Being off takes precedence: the preset is looked up only when the timer is on, so a deleted
    // one reads "Turned off" until then.
    FocusSessionTarget target = FocusSessionTarget::moduleOff();
    if (isOn) {
      const FocusPreset* preset = presetNamed(list, session.preset);
      target = preset ? FocusSessionTarget::start(*preset) : FocusSessionTarget::presetGone();
    }
    entries.emplace_back(session.title(), path, Opening(Opening::FocusSession{session, target}));
  }
  return entries;
}

}  // namespace kivo::FocusTimer
