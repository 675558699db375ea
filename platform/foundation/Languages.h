#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The user's languages and the choice of a localization, as gettext and the platform make them.
namespace Languages {

using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
Environment processEnvironment();

// A locale value as a language tag: the encoding (".UTF-8") and modifier ("@euro") go, "_"
// becomes "-". "C", "POSIX" and empty values are no language.
std::optional<std::string> languageFromLocale(std::string_view value);

// The user's preferred languages: the entries of LANGUAGE (colon-separated) when it names any;
// else the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; "en" when that
// gives none. Duplicates are dropped.
std::vector<std::string> preferred(const Environment& environment = processEnvironment());

// The language code of a tag: "da" for "da-DK" or "da_DK".
std::string languageCode(std::string_view tag);

// The localization a bundle with these .lproj names shows: for each preferred language in
// order, a name equal to it (case and "-"/"_" ignored), else one equal to its language code,
// else one whose own language code equals it; the first language that finds one decides.
// When none does: "en", "English", "Base", then the development region, whichever exists.
std::optional<std::string> preferredLocalization(const std::vector<std::string>& available,
                                                 const std::vector<std::string>& preferredLanguages,
                                                 const std::optional<std::string>& developmentRegion = std::nullopt);

}  // namespace Languages
}  // namespace platform
