#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileIndexRule.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The stored switches, prefix and rule list of file search.
namespace FileSearch {

inline constexpr std::string_view indexFileName = "fileindex.kvfi";
inline constexpr std::int64_t rulesVersion = 3;

inline constexpr std::string_view enabledKey = "fileSearchEnabled";
inline constexpr std::string_view inListKey = "fileSearchInList";
inline constexpr std::string_view prefixEnabledKey = "fileSearchPrefixEnabled";
inline constexpr std::string_view prefixKey = "fileSearchPrefix";
inline constexpr std::string_view rulesKey = "fileSearchRules";
inline constexpr std::string_view rulesVersionKey = "fileSearchRulesVersion";
inline constexpr std::string_view emojiPrefixKey = "emojiPrefix";
inline constexpr std::string_view defaultPrefix = "'";
inline constexpr std::string_view defaultEmojiPrefix = ":";

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool on, platform::UserDefaults& defaults);
bool showsFilesInList(const platform::UserDefaults& defaults);
void setShowsFilesInList(bool on, platform::UserDefaults& defaults);
bool isPrefixEnabled(const platform::UserDefaults& defaults);
void setPrefixEnabled(bool on, platform::UserDefaults& defaults);
// The stored prefix, whether or not it is switched on.
std::string prefix(const platform::UserDefaults& defaults);
// Refuses the emoji prefix and anything that is no acceptable prefix.
bool setPrefix(std::string_view text, platform::UserDefaults& defaults);

// The stored rule list; the default rules while none is stored (an empty stored list stays empty).
std::vector<FileIndexRule> rules(const platform::UserDefaults& defaults, std::string_view home);
std::vector<FileIndexRule> rules(const platform::UserDefaults& defaults);
void setRules(const std::vector<FileIndexRule>& rules, platform::UserDefaults& defaults);
// Brings rules stored by earlier versions up to the current rules version; true when it
// rewrote the rule list.
bool migrateRules(platform::UserDefaults& defaults, std::string_view home);
bool migrateRules(platform::UserDefaults& defaults);

}  // namespace FileSearch
}  // namespace kivo
