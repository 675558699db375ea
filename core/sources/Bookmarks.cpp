/*
 * Reads and writes the bookmark settings directly in the user defaults passed in, keeping no copy.
 * A missing or unusable value reads as a default: on for both switches, "bm" for the keyword, an
 * empty set for the disabled browsers. isNeeded() is built from these reads and inherits their
 * fallbacks.
 */
#include "core/sources/Bookmarks.h"

#include "platform/foundation/TextServices.h"

namespace kivo::Bookmarks {

bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(true); }

void setEnabled(bool value, platform::UserDefaults& defaults) { defaults.set(enabledKey, value); }

bool inList(const platform::UserDefaults& defaults) { return defaults.boolean(inListKey).value_or(true); }

void setInList(bool value, platform::UserDefaults& defaults) { defaults.set(inListKey, value); }

std::string keyword(const platform::UserDefaults& defaults) {
  auto stored = defaults.string(keywordKey);
  // Checked on reading as well as on writing, so a stored "b m" reads as "bm".
  if (stored && isValidKeyword(*stored)) return *stored;
  return std::string(defaultKeyword);
}

bool isValidKeyword(std::string_view text) {
  for (char32_t scalar : platform::TextServices::scalars(text)) {
    if (platform::TextServices::isWhiteSpace(scalar) || platform::TextServices::isNewline(scalar)) return false;
  }
  return true;
}

bool setKeyword(std::string_view text, platform::UserDefaults& defaults) {
  if (!isValidKeyword(text)) return false;
  defaults.set(keywordKey, std::string(text));
  return true;
}

std::set<std::string> disabledBrowsers(const platform::UserDefaults& defaults) {
  std::set<std::string> identifiers;
  auto stored = defaults.array(disabledBrowsersKey);
  if (!stored) return identifiers;
  for (const auto& value : *stored) {
    // One element of another type discards the names gathered so far; a following
    // setBrowserEnabled() then writes back only its own change.
    if (value.string() == nullptr) return {};  // not an array of strings
    identifiers.insert(*value.string());
  }
  return identifiers;
}

void setBrowserEnabled(const std::string& bundleIdentifier, bool enabled, platform::UserDefaults& defaults) {
  auto identifiers = disabledBrowsers(defaults);
  if (enabled) {
    identifiers.erase(bundleIdentifier);
  } else {
    identifiers.insert(bundleIdentifier);
  }
  platform::PlistArray sorted(identifiers.begin(), identifiers.end());  // a std::set is sorted already
  defaults.set(disabledBrowsersKey, std::move(sorted));
}

bool isNeeded(const platform::UserDefaults& defaults) {
  // With nothing stored keyword() answers "bm", so only a stored empty keyword makes this last
  // test fail.
  return isEnabled(defaults) && (inList(defaults) || !keyword(defaults).empty());
}

}  // namespace kivo::Bookmarks
