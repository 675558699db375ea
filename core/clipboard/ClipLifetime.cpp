/*
 * Turns a stored day count into a lifetime and a lifetime into its title; a count that matches no
 * lifetime, such as 14, gives none instead of the nearest one.
 */
#include "core/clipboard/ClipLifetime.h"

namespace kivo {

std::optional<ClipLifetime> clipLifetimeFromRawValue(std::int64_t days) {
  switch (days) {
    case 1: return ClipLifetime::day;
    case 7: return ClipLifetime::week;
    case 30: return ClipLifetime::month;
    case 90: return ClipLifetime::threeMonths;
    default: return std::nullopt;
  }
}

std::string_view title(ClipLifetime lifetime) {
  switch (lifetime) {
    case ClipLifetime::day: return "1 day";
    case ClipLifetime::week: return "1 week";
    case ClipLifetime::threeMonths: return "3 months";
    case ClipLifetime::month: break;
  }
  return "1 month";
}

}  // namespace kivo
