#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The segment of the settings program's Features page that was shown last.
enum class FeaturesSegment { search, utility };

inline constexpr std::array<FeaturesSegment, 2> allFeaturesSegments{FeaturesSegment::search,
                                                                     FeaturesSegment::utility};

namespace FeaturesSegments {
inline constexpr std::string_view defaultsKey = "settingsFeaturesSegment";
std::string_view rawValue(FeaturesSegment segment);
std::optional<FeaturesSegment> fromRawValue(std::string_view raw);
// None when nothing, or no known name, is stored.
std::optional<FeaturesSegment> load(const platform::UserDefaults& defaults);
void save(platform::UserDefaults& defaults, FeaturesSegment segment);
}  // namespace FeaturesSegments

}  // namespace kivo
