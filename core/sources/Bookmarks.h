#pragma once

#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The bookmark source's settings in Kivo's user defaults; only Kivo writes them.
namespace Bookmarks {

inline constexpr std::string_view title = "Bookmark search";
inline constexpr std::string_view enabledKey = "bookmarksEnabled";
inline constexpr std::string_view inListKey = "bookmarksInList";
inline constexpr std::string_view keywordKey = "bookmarksKeyword";
inline constexpr std::string_view disabledBrowsersKey = "bookmarksDisabledBrowsers";
inline constexpr std::string_view defaultKeyword = "bm";
inline constexpr int rowLimit = 500;

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool value, platform::UserDefaults& defaults);
bool inList(const platform::UserDefaults& defaults);
void setInList(bool value, platform::UserDefaults& defaults);

// The stored keyword when it is valid (the empty one included), else "bm".
std::string keyword(const platform::UserDefaults& defaults);
// No character is white space (Unicode's White_Space property).
bool isValidKeyword(std::string_view text);
// Stores a valid keyword and answers true; answers false and stores nothing otherwise.
bool setKeyword(std::string_view text, platform::UserDefaults& defaults);

std::set<std::string> disabledBrowsers(const platform::UserDefaults& defaults);
// Writes the whole disabled set back, sorted.
void setBrowserEnabled(const std::string& bundleIdentifier, bool enabled, platform::UserDefaults& defaults);

// Whether bookmarks are gathered at all: on, and shown in the list or reachable by a keyword.
bool isNeeded(const platform::UserDefaults& defaults);

}  // namespace Bookmarks
}  // namespace kivo
