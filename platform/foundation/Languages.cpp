/*
 * Turns the locale variables of an environment into an ordered list of language tags, and picks
 * from a set of localization names the one that suits such a list best. Variables are read through
 * an Environment function, so a caller can pass its own in place of getenv. preferred() sends each
 * value through languageFromLocale; preferredLocalization folds both sides to one spelling to
 * compare them, but returns the name as the available list spells it.
 */
#include "platform/foundation/Languages.h"

#include <algorithm>
#include <cstdlib>

namespace platform::Languages {
namespace {

// Lower case with "_" as "-", for comparing tags.
std::string comparable(std::string_view tag) {
  std::string folded;
  folded.reserve(tag.size());
  for (char c : tag) {
    if (c == '_') {
      folded.push_back('-');
    } else if (c >= 'A' && c <= 'Z') {
      folded.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      folded.push_back(c);
    }
  }
  return folded;
}

}  // namespace

Environment processEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
      return std::nullopt;
    }
    return std::string(value);
  };
}

std::optional<std::string> languageFromLocale(std::string_view value) {
  // "da_DK.UTF-8" is cut at the dot and becomes "da-DK"; with neither mark the cut is npos and the
  // whole value stays.
  auto cut = value.find_first_of(".@");
  std::string tag(value.substr(0, cut));
  if (tag.empty() || tag == "C" || tag == "POSIX") {
    return std::nullopt;
  }
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

std::vector<std::string> preferred(const Environment& environment) {
  std::vector<std::string> languages;
  auto add = [&](std::optional<std::string> language) {
    // Only equal tags count as duplicates, so "da-DK" and "da" both stay, in the order they came.
    if (language && std::find(languages.begin(), languages.end(), *language) == languages.end()) {
      languages.push_back(std::move(*language));
    }
  };
  if (auto list = environment("LANGUAGE"); list && !list->empty()) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      auto colon = rest.find(':');
      add(languageFromLocale(rest.substr(0, colon)));
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
  }
  // Also reached when LANGUAGE held nothing but entries such as "C".
  if (languages.empty()) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      if (auto value = environment(name); value && !value->empty()) {
        add(languageFromLocale(*value));
        // The first variable that is set decides, even if it names no language: LC_ALL=C with
        // LANG=da_DK.UTF-8 gives "en".
        break;
      }
    }
  }
  if (languages.empty()) {
    languages.push_back("en");
  }
  return languages;
}

std::string languageCode(std::string_view tag) {
  return std::string(tag.substr(0, tag.find_first_of("-_")));
}

std::optional<std::string> preferredLocalization(const std::vector<std::string>& available,
                                                 const std::vector<std::string>& preferredLanguages,
                                                 const std::optional<std::string>& developmentRegion) {
  auto findWhere = [&](auto matches) -> std::optional<std::string> {
    for (auto& name : available) {
      if (matches(name)) {
        return name;
      }
    }
    return std::nullopt;
  };
  for (auto& language : preferredLanguages) {
    std::string wanted = comparable(language);
    std::string code = comparable(languageCode(language));
    if (auto found = findWhere([&](const std::string& name) { return comparable(name) == wanted; })) {
      return found;
    }
    if (auto found = findWhere([&](const std::string& name) { return comparable(name) == code; })) {
      return found;
    }
    // Compared with the whole wanted tag, not its code: "pt" finds "pt-BR", but "pt-PT" does not.
    if (auto found = findWhere([&](const std::string& name) { return comparable(languageCode(name)) == wanted; })) {
      return found;
    }
  }
  for (std::string_view fallback : {"en", "English", "Base"}) {
    if (std::find(available.begin(), available.end(), fallback) != available.end()) {
      return std::string(fallback);
    }
  }
  if (developmentRegion && std::find(available.begin(), available.end(), *developmentRegion) != available.end()) {
    return developmentRegion;
  }
  return std::nullopt;
}

}  // namespace platform::Languages
