#pragma once

#include <string_view>

// The names of the maker's libraries, as each exposes its own. QorDesign's lives with it (design/QorDesign.h).
namespace qor {
namespace QorApp {
inline constexpr std::string_view name = "QorApp";
}
namespace QorFoundation {
inline constexpr std::string_view name = "QorFoundation";
}
namespace QorUI {
inline constexpr std::string_view name = "QorUI";
}
namespace QorTelemetry {
inline constexpr std::string_view name = "QorTelemetry";
}
}  // namespace qor
