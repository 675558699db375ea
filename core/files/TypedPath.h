#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// A folder path typed into the search field ("~", "~/Documents/re", "/etc/ho"): the folder to
// list and the filter after its last "/".
struct TypedPath {
  std::string folder;
  std::string filter;

  friend bool operator==(const TypedPath&, const TypedPath&) = default;

  static std::optional<TypedPath> parse(std::string_view text, std::string_view home);
};

}  // namespace kivo
