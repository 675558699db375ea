#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/UserDefaults.h"

namespace kivo {

class EmojiCatalog;

// One emoji as the system's emoji data gives it.
struct EmojiRecord {
  std::string emoji;
  std::string name;         // in the user's first language
  std::string englishName;
  friend bool operator==(const EmojiRecord&, const EmojiRecord&) = default;
};

// A run of catalog positions shown together; untitled only for search hits.
struct EmojiSection {
  std::optional<std::string> title;
  std::vector<int> positions;
  friend bool operator==(const EmojiSection&, const EmojiSection&) = default;
};

// What an emoji-mode query carries: the prefix, the catalog once loaded, and the path whose
// icon the loading row shows.
struct EmojiPanel {
  std::string prefix;  // one character
  std::shared_ptr<const EmojiCatalog> catalog;  // none while it loads
  std::string iconPath;

  // The text after the prefix (white space before it allowed, the rest trimmed), or none.
  std::optional<std::string> rest(std::string_view query) const;
};

// The emoji source's settings and small rules.
namespace Emoji {

inline constexpr std::string_view title = "Emoji";
inline constexpr std::string_view enabledKey = "emojiEnabled";
inline constexpr std::string_view prefixKey = "emojiPrefix";
inline constexpr std::string_view defaultPrefix = ":";
inline constexpr std::string_view pathPrefix = "emoji:";

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool value, platform::UserDefaults& defaults);
std::string prefix(const platform::UserDefaults& defaults);
// Refuses the file-search prefix and unacceptable texts; answers whether it stored the text.
bool setPrefix(std::string_view text, platform::UserDefaults& defaults);

// The first preferred language's code and English, or English alone.
std::vector<std::string> catalogLanguages(const std::vector<std::string>& preferredLanguages);
// Any scalar in U+1F3FB…U+1F3FF.
bool hasSkinTone(std::string_view text);
// "emoji:" and the emoji.
std::string path(std::string_view emoji);

}  // namespace Emoji
}  // namespace kivo
