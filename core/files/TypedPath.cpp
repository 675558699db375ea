/*
 * Expands a leading "~" to the home folder and cuts the path at its last slash; text starting with
 * neither "~/" nor "/", such as "~bob", gives none.
 */
#include "core/files/TypedPath.h"

#include "core/files/CharacterTests.h"

namespace kivo {

std::optional<TypedPath> TypedPath::parse(std::string_view text, std::string_view home) {
  std::string_view typed = CharacterTests::trimmedStart(text);
  std::string full;
  if (typed == "~") {
    full = std::string(home) + "/";
  } else if (typed.starts_with("~/")) {
    full = std::string(home) + std::string(typed.substr(1));
  } else if (typed.starts_with("/")) {
    full = std::string(typed);
  } else {
    return std::nullopt;
  }
  // Each branch above leaves a slash in `full`, so the search cannot miss.
  std::size_t slash = full.rfind('/');
  TypedPath result;
  result.filter = full.substr(slash + 1);
  result.folder = full.substr(0, slash + 1);
  while (result.folder.size() > 1 && result.folder.back() == '/') result.folder.pop_back();
  return result;
}

}  // namespace kivo
