/*
 * Declares the value types and free functions that carry the focus timer's settings, history and
 * launcher rows. The functions take their state as arguments: a UserDefaults to read or write, the
 * run in progress as an optional, and plain vectors of presets and sessions. Stored data passes
 * through the property list converters, while the text and row builders work on values the caller
 * has already loaded. The structs bundle such values so that two snapshots can be compared with
 * ==.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/models/FocusPreset.h"
#include "core/models/FocusRun.h"
#include "core/models/FocusSession.h"
#include "core/search/AppEntry.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// Equality compares the presets element by element and in order, so a mere reordering makes two
// settings differ.
struct FocusSettings {
  std::vector<FocusPreset> presets;
  friend bool operator==(const FocusSettings&, const FocusSettings&) = default;
};

struct FocusHistory {
  std::vector<FocusSession> sessions;  // newest first
  friend bool operator==(const FocusHistory&, const FocusHistory&) = default;
};

// An empty running means no run is in progress, which compares unequal to a FocusRun of any
// content.
struct FocusRowInput {
  std::vector<FocusPreset> presets;
  std::optional<FocusRun> running;
  std::string path;
  friend bool operator==(const FocusRowInput&, const FocusRowInput&) = default;
};

// The focus timer's keys, storage, texts and launcher rows (countdown and rowSubtitle are
// declared with the session).
namespace FocusTimer {

// These strings name stored values. Renaming one would leave what was saved under the old name
// unread.
inline constexpr std::string_view enabledKey = "focusTimerEnabled";
inline constexpr std::string_view menuBarKey = "focusTimerMenuBar";
inline constexpr std::string_view soundKey = "focusTimerSound";
inline constexpr std::string_view notificationKey = "focusTimerNotification";
inline constexpr std::string_view presetsKey = "focusTimerPresets";
inline constexpr std::string_view historyKey = "focusHistory";
// Typed std::size_t so that it compares with a vector's size without a signed conversion.
inline constexpr std::size_t historyLimit = 20;
inline constexpr std::string_view soundName = "Glass";
inline constexpr std::string_view moduleTitle = "Focus timer";
inline constexpr std::string_view stopTitle = "Stop focus timer";

// Readers take the defaults as const and setters take them mutable, so the signature shows which
// calls can write.
bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(platform::UserDefaults& defaults, bool value);
bool showsMenuBarItem(const platform::UserDefaults& defaults);
void setShowsMenuBarItem(platform::UserDefaults& defaults, bool value);
bool playsSound(const platform::UserDefaults& defaults);
void setPlaysSound(platform::UserDefaults& defaults, bool value);
bool postsNotification(const platform::UserDefaults& defaults);
void setPostsNotification(platform::UserDefaults& defaults, bool value);

// Returns its own vector. Editing it changes nothing in the defaults until it is handed to
// setPresets.
std::vector<FocusPreset> presets(const platform::UserDefaults& defaults);
void setPresets(platform::UserDefaults& defaults, const std::vector<FocusPreset>& presets);
std::vector<FocusSession> history(const platform::UserDefaults& defaults);
void setHistory(platform::UserDefaults& defaults, const std::vector<FocusSession>& sessions);

platform::PlistArray presetDictionaries(const std::vector<FocusPreset>& presets);
// The return type has no failure value, so an empty result alone does not tell a caller whether
// the input was absent or held no presets.
std::vector<FocusPreset> presetsFromPropertyList(const std::optional<platform::PlistValue>& value);
platform::PlistArray historyDictionaries(const std::vector<FocusSession>& sessions);
std::vector<FocusSession> historyFromPropertyList(const std::optional<platform::PlistValue>& value);

// Changes the caller's vector in place. The new session belongs at the front because histories are
// kept newest first.
void prependSession(const FocusSession& session, std::vector<FocusSession>& sessions);
// Takes its input as const and returns a new vector, unlike prependSession, so the caller's list
// keeps its length.
std::vector<FocusSession> recentHistory(const std::vector<FocusSession>& sessions);
std::vector<FocusPreset> usablePresets(const std::vector<FocusPreset>& presets);

std::optional<std::string> endSound(bool playsSound);
std::vector<std::string> soundPaths(std::string_view name, std::string_view home);

// "<title> · <phase label>".
std::string titleWithPhase(std::string_view title, FocusPhase phase);
// An empty optional is distinct from an empty string, so callers must test for a value before
// using the text.
std::optional<std::string> menuBarTitle(const std::optional<FocusRun>& run, bool showsMenuBarItem);
std::optional<std::string> menuBarToolTip(const std::optional<FocusRun>& run, bool showsMenuBarItem);

// The preset whose name starts the query (the longest, case ignored) and the rest as its note.
std::optional<std::pair<FocusPreset, std::string>> presetAndNote(std::string_view query,
                                                                 const std::vector<FocusPreset>& presets);

// "Focus timer · Active", "Focus timer · <note>" or "Focus timer".
std::string title(bool isActive, std::string_view note);

// The running state comes in as an argument and not from the defaults, so the caller must pass the
// current run for the rows to reflect it.
std::vector<AppEntry> rows(const std::vector<FocusPreset>& presets, bool isOn, const std::optional<FocusRun>& running,
                           const std::vector<FocusSession>& history, const std::string& path);
std::vector<AppEntry> historyRows(const std::vector<FocusPreset>& presets, bool isOn,
                                  const std::vector<FocusSession>& history, const std::string& path);

}  // namespace FocusTimer
}  // namespace kivo
