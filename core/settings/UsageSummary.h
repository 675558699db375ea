#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/settings/UsageLog.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// The last thirty days of the statistics, as the Statistics tab shows them.
struct UsageSummary {
  static constexpr int dayCount = 30;

  struct Day {
    platform::PlistDate start;
    std::optional<std::int64_t> opened;  // absent for days before counting began
    friend bool operator==(const Day&, const Day&) = default;
  };

  std::vector<Day> days;  // oldest first, the last one today
  std::int64_t total = 0;
  std::optional<platform::PlistDate> since;

  UsageSummary() = default;
  UsageSummary(const UsageLog& log, platform::PlistDate now, const platform::Calendar& calendar);

  // The sum over the last n days, absent days counting 0.
  std::int64_t openedInLastDays(int count) const;
  std::int64_t openedToday() const { return openedInLastDays(1); }
  std::int64_t openedLast7Days() const { return openedInLastDays(7); }
  std::int64_t openedLast30Days() const { return openedInLastDays(30); }

  // The bridge form: "days" (30 dictionaries of "start" and, when present, "opened"), "total"
  // and, when present, "since". Any other shape reads as no summary.
  platform::PlistDictionary dictionary() const;
  static std::optional<UsageSummary> fromDictionary(const platform::PlistValue& value);

  friend bool operator==(const UsageSummary&, const UsageSummary&) = default;
};

}  // namespace kivo
