/*
 * Holds the emoji source's settings, kept in the user defaults, and a few rules on emoji text. The
 * prefix set here is what EmojiPanel::rest() looks for in a query. The paths built here are the
 * ones EmojiCatalog later recognises in the launch history by the same "emoji:" start.
 */
#include "core/sources/Emoji.h"

#include "core/files/FileSearchSettings.h"
#include "platform/foundation/Languages.h"
#include "platform/foundation/TextServices.h"

namespace kivo {

std::optional<std::string> EmojiPanel::rest(std::string_view query) const { return textAfterPrefix(prefix, query); }

namespace Emoji {

bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(false); }
void setEnabled(bool value, platform::UserDefaults& defaults) { defaults.set(enabledKey, value); }

std::string prefix(const platform::UserDefaults& defaults) { return storedPrefix(prefixKey, defaultPrefix, defaults); }

bool setPrefix(std::string_view text, platform::UserDefaults& defaults) {
  // One prefix can't open two modes, so the file search's current one is refused; "'" stands in
  // when none is stored.
  if (text == storedPrefix("fileSearchPrefix", "'", defaults)) return false;
  return storePrefix(text, prefixKey, defaults);
}

std::vector<std::string> catalogLanguages(const std::vector<std::string>& preferredLanguages) {
  if (preferredLanguages.empty()) return {"en"};
  std::string code = platform::TextServices::lowercased(platform::Languages::languageCode(preferredLanguages.front()));
  // English is listed once, not twice, when it is also the first language; "da" gives {"da",
  // "en"}.
  if (code.empty() || code == "en") return {"en"};
  return {code, "en"};
}

// Looks at every scalar, since a skin tone modifier follows its base and can sit in the middle of
// a joined sequence.
bool hasSkinTone(std::string_view text) {
  for (char32_t scalar : platform::TextServices::scalars(text)) {
    if (scalar >= 0x1F3FB && scalar <= 0x1F3FF) return true;
  }
  return false;
}

std::string path(std::string_view emoji) { return std::string(pathPrefix) + std::string(emoji); }

}  // namespace Emoji
}  // namespace kivo
