/*
 * Converts the idle list order to and from its stored name, with a fallback when loading.
 */
#include "core/settings/IdleListOrder.h"

namespace kivo::IdleListOrders {

std::string_view rawValue(IdleListOrder order) {
  return order == IdleListOrder::mostUsed ? "mostUsed" : "latestUsed";
}

std::optional<IdleListOrder> fromRawValue(std::string_view raw) {
  if (raw == "mostUsed") {
    return IdleListOrder::mostUsed;
  }
  if (raw == "latestUsed") {
    return IdleListOrder::latestUsed;
  }
  return std::nullopt;
}

// Callers that must tell an unknown name from a stored "mostUsed" need fromRawValue, because load
// folds both into mostUsed.
IdleListOrder load(const platform::UserDefaults& defaults) {
  auto stored = defaults.string(defaultsKey);
  return stored && *stored == "latestUsed" ? IdleListOrder::latestUsed : IdleListOrder::mostUsed;
}

void save(platform::UserDefaults& defaults, IdleListOrder order) {
  defaults.set(defaultsKey, std::string(rawValue(order)));
}

}  // namespace kivo::IdleListOrders
