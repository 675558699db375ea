#pragma once

#include <string_view>

// The design library's own name, as each of the maker's libraries exposes its own (QorApp's and
// the others' are in QorApp/QorModuleNames.h). It needs nothing, so it sits with the value headers.
namespace qor {
namespace QorDesign {
inline constexpr std::string_view name = "QorDesign";
}
}  // namespace qor
