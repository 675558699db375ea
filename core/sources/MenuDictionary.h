#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sources/MenuTable.h"

namespace kivo {

// Translates an app's localized menu titles back into English through the app's own string
// tables, so that typing a command's English name finds it in any language.
struct MenuDictionary {
  struct Entry {
    int table = 0;
    std::string key;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  // A title made from a pattern with one placeholder ("Undo %@").
  struct Format {
    std::string prefix;
    std::string suffix;
    std::string placeholder;
    Entry entry;
    std::size_t length = 0;  // characters of prefix and suffix
    friend bool operator==(const Format&, const Format&) = default;
  };

  static constexpr std::string_view englishVariants[] = {"en", "en_CA", "en_GB"};

  std::vector<MenuTable> tables;
  std::map<std::string, std::vector<Entry>> exact;
  std::vector<Format> formats;

  static MenuDictionary build(std::vector<MenuTable> tables, const std::string& code);
  std::optional<std::string> translate(std::string_view title) const;
  std::optional<Format> bestFormat(std::string_view title) const;

 private:
  const std::string* english(const Entry& entry, std::string_view code) const;
};

}  // namespace kivo
