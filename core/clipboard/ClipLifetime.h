#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kivo {

// How long the clips of one group are kept; the number is the day count that is stored.
enum class ClipLifetime : std::int64_t { day = 1, week = 7, month = 30, threeMonths = 90 };

inline constexpr std::array<ClipLifetime, 4> allClipLifetimes = {ClipLifetime::day, ClipLifetime::week,
                                                                 ClipLifetime::month, ClipLifetime::threeMonths};

constexpr std::int64_t rawValue(ClipLifetime lifetime) { return static_cast<std::int64_t>(lifetime); }
// Exactly 1, 7, 30 and 90.
std::optional<ClipLifetime> clipLifetimeFromRawValue(std::int64_t days);
constexpr double seconds(ClipLifetime lifetime) { return static_cast<double>(rawValue(lifetime)) * 86400.0; }
// "1 day", "1 week", "1 month", "3 months".
std::string_view title(ClipLifetime lifetime);

}  // namespace kivo
