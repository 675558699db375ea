#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace kivo::GettextCatalog {

// A catalog larger than this is no program's translation (the largest are a few megabytes).
inline constexpr std::size_t largestCatalog = 32 * 1024 * 1024;

// The translations of a compiled gettext catalog (a ".mo" file, either byte order): each
// original text to its translation. A text with a context keeps the context in front, joined
// by the catalog's own separator (U+0004); of plural forms only the first of each side is kept;
// the header (the empty original) and untranslated entries are left out. None when the bytes
// are no catalog or point outside themselves.
std::optional<std::map<std::string, std::string>> decode(std::span<const std::uint8_t> bytes);

}  // namespace kivo::GettextCatalog
