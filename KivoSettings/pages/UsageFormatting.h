#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/DateFormatter.h"

namespace kivo {

// How the Statistics tab writes its counts: American grouping ("1,234") whatever the user's
// locale, so that the figures read alike everywhere.
struct UsageCountStyle {
  std::string format(std::int64_t count) const;
};
const UsageCountStyle& usageCountStyle();

// The tab's date formatter for one date format ("d MMM yyyy", "d MMM", "EEE d MMM"): the
// locale "en_US_POSIX" in the usage calendar's zone. Each is made once, on first use; main
// thread only.
platform::DateFormatter& usageDateFormatter(std::string_view format);

}  // namespace kivo
