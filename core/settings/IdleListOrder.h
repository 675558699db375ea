#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/foundation/UserDefaults.h"

namespace kivo {

// How the list shown for an empty query is ordered.
enum class IdleListOrder { mostUsed, latestUsed };

inline constexpr std::array<IdleListOrder, 2> allIdleListOrders{IdleListOrder::mostUsed, IdleListOrder::latestUsed};

namespace IdleListOrders {
inline constexpr std::string_view defaultsKey = "idleListOrder";
std::string_view rawValue(IdleListOrder order);
std::optional<IdleListOrder> fromRawValue(std::string_view raw);
// Exactly "latestUsed" is latestUsed; anything else, or nothing, is mostUsed.
IdleListOrder load(const platform::UserDefaults& defaults);
void save(platform::UserDefaults& defaults, IdleListOrder order);
}  // namespace IdleListOrders

}  // namespace kivo
