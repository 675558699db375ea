#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "design/QorColorContext.h"
#include "platform/ui/DynamicColor.h"

namespace qor {

// The six colours the design library takes from the platform.
enum class QorSystemColor { primaryLabel, secondaryLabel, tertiaryLabel, quaternaryLabel, separator, surface };

namespace QorSystemColors {

inline constexpr std::array<QorSystemColor, 6> allCases{
    QorSystemColor::primaryLabel, QorSystemColor::secondaryLabel, QorSystemColor::tertiaryLabel,
    QorSystemColor::quaternaryLabel, QorSystemColor::separator, QorSystemColor::surface};

std::string_view rawValue(QorSystemColor c);
std::optional<QorSystemColor> fromRawValue(std::string_view raw);

// The platform's own colour: label, secondary, tertiary and quaternary label, separator, and
// the window background for the surface.
platform::DynamicColor nsColor(QorSystemColor c);

}  // namespace QorSystemColors
}  // namespace qor
