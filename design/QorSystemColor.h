#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "design/QorColorContext.h"
#include "platform/graphics/Color.h"

namespace qor {

// The six colours the design library takes from the platform.
enum class QorSystemColor { primaryLabel, secondaryLabel, tertiaryLabel, quaternaryLabel, separator, surface };

namespace QorSystemColors {

inline constexpr std::array<QorSystemColor, 6> allCases{
    QorSystemColor::primaryLabel, QorSystemColor::secondaryLabel, QorSystemColor::tertiaryLabel,
    QorSystemColor::quaternaryLabel, QorSystemColor::separator, QorSystemColor::surface};

std::string_view rawValue(QorSystemColor c);
std::optional<QorSystemColor> fromRawValue(std::string_view raw);

// The platform's colour in an appearance: label colours are black (light) or white (dark) at
// falling alphas, the surface is the window background. The platform keeps them the same
// under increased contrast.
platform::Color color(QorSystemColor c, QorAppearance appearance);

}  // namespace QorSystemColors
}  // namespace qor
