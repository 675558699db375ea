#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/models/NightLightSettings.h"
#include "core/models/ZoneTable.h"
#include "platform/foundation/Calendar.h"

namespace kivo {

// The colour temperature of the night light at any moment: neutral by day, an hour's warm-up
// from the evening (sunset or a fixed time), another from bedtime, and an hour's return that
// ends at daybreak. Mired interpolation keeps the ramps even to the eye.
struct NightLightSchedule {
  using Date = platform::PlistDate;
  using Phase = NightLightSettings::Phase;

  static constexpr double rampSeconds = 3600;
  static constexpr double serviceStep = 30;

  struct Evening {
    std::optional<Date> dusk;
    Date bedtime;
    Date morning;
    Date daybreak;
    friend bool operator==(const Evening&, const Evening&) = default;
  };

  struct Day {
    Date start;
    Date end;
    std::optional<Date> sunset;
    Date bedtime;
    bool hasDusk = false;
    std::vector<double> kelvins;
    friend bool operator==(const Day&, const Day&) = default;
  };

  NightLightSettings settings;
  platform::Calendar calendar;
  std::optional<ZoneTable::Place> place;

  static Date dateAtMinute(std::int64_t minute, Date onDay, const platform::Calendar& calendar);
  Date dateAtMinute(std::int64_t minute, Date onDay) const { return dateAtMinute(minute, onDay, calendar); }

  Evening evening(Date startingOn) const;
  Evening eveningFor(Date date) const;
  double kelvin(Date date) const;
  std::pair<double, Date> target(Date now, double step) const;
  Date nextChange(Date now, double step) const;
  Phase phase(Date date) const;
  std::pair<Phase, Date> nextTransition(Date date) const;
  Day day(Date date, int samples) const;

 private:
  double kelvin(Date date, const Evening& evening) const;
  Date nextDay(Date date) const;
  Date previousDay(Date date) const;
};

}  // namespace kivo
