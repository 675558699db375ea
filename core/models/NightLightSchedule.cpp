/*
 * Computes the night light's colour temperature for any moment from the settings, a calendar and
 * an optional place. The work rests on an evening, the span from one day's dusk to the next
 * daybreak: eveningFor picks the one that governs a moment, and the temperature, phase and next
 * change are read from it. The day method samples the same curve from one wake time to the next.
 */
#include "core/models/NightLightSchedule.h"

#include <algorithm>

#include "core/models/Sun.h"

namespace kivo {

namespace {

using Date = platform::PlistDate;

double seconds(Date date) { return date.secondsSinceReferenceDate; }
Date plus(Date date, double delta) { return {date.secondsSinceReferenceDate + delta}; }

// Interpolates in mireds (a million divided by kelvin): halfway from 6500 to 3400 is about 4465 K,
// not 4950. Outside the span the nearer end is held, and end values are returned exactly, without
// rounding. An empty or reversed span becomes a jump at its end.
double ramp(Date t, Date from, Date to, double k0, double k1) {
  double span = seconds(to) - seconds(from);
  if (span <= 0) return seconds(t) >= seconds(to) ? k1 : k0;
  double f = (seconds(t) - seconds(from)) / span;
  if (f <= 0) return k0;
  if (f > 1) return k1;
  if (k0 == k1) return k0;
  if (f >= 1) return k1;
  return 1000000.0 / ((1000000.0 / k1 - 1000000.0 / k0) * f + 1000000.0 / k0);
}

}  // namespace

// Goes through calendar components so that minute 1320 means 22:00 on the clock even on a day when
// the clocks change. Counting seconds from the start of the day is the fallback when the calendar
// gives no date.
Date NightLightSchedule::dateAtMinute(std::int64_t minute, Date onDay, const platform::Calendar& calendar) {
  auto day = calendar.components(onDay);
  if (auto date = calendar.date(day.year, day.month, day.day, static_cast<int>(minute / 60),
                                static_cast<int>(minute % 60), 0)) {
    return *date;
  }
  return plus(calendar.startOfDay(onDay), static_cast<double>(minute) * 60);
}

// A calendar day can last 23 or 25 hours, so 86400 seconds is just the fallback.
Date NightLightSchedule::nextDay(Date date) const { return calendar.addingDays(date, 1).value_or(plus(date, 86400)); }
Date NightLightSchedule::previousDay(Date date) const {
  return calendar.addingDays(date, -1).value_or(plus(date, -86400));
}

NightLightSchedule::Evening NightLightSchedule::evening(Date startingOn) const {
  const Date next = nextDay(startingOn);
  std::optional<Date> dusk, sunrise;
  if (settings.mode == NightLightSettings::Mode::times) {
    // An evening time earlier than the wake time lies past midnight: 00:30 with a wake at 07:00
    // belongs to the next day.
    dusk = dateAtMinute(settings.evening, settings.evening < settings.wake ? next : startingOn);
  } else if (place) {
    dusk = Sun::sunset(startingOn, calendar, place->latitude, place->longitude);
    sunrise = Sun::sunrise(next, calendar, place->latitude, place->longitude);
  }
  const Date wake = dateAtMinute(settings.wake, next);
  // Daybreak is the later of wake and sunrise: a wake at 07:00 with sunrise at 08:10 ends the
  // night at 08:10.
  const Date daybreak = sunrise && seconds(*sunrise) >= seconds(wake) ? *sunrise : wake;
  // The added day keeps the remainder from going negative. Wake 420 gives 1320 (22:00) on the
  // starting day; wake 600 gives 60 (01:00), which is below wake and so falls on the next day.
  const std::int64_t bedtimeMinute =
      (settings.wake - NightLightSettings::sleepMinutes + NightLightSettings::minutesPerDay) %
      NightLightSettings::minutesPerDay;
  const Date bedtime = dateAtMinute(bedtimeMinute, bedtimeMinute < settings.wake ? next : startingOn);
  return {dusk, bedtime, plus(daybreak, -rampSeconds), daybreak};
}

NightLightSchedule::Evening NightLightSchedule::eveningFor(Date date) const {
  // At 02:00 the evening that began yesterday still governs, so it is tried first and kept until
  // its daybreak.
  Evening before = evening(previousDay(date));
  if (seconds(date) < seconds(before.daybreak)) return before;
  return evening(date);
}

double NightLightSchedule::kelvin(Date t, const Evening& e) const {
  const double day = settings.dayKelvin;
  auto eveningCurve = [&](Date u) {
    if (!e.dusk) return day;
    return ramp(u, *e.dusk, plus(*e.dusk, rampSeconds), day, std::min(day, settings.sunsetKelvin));
  };
  auto nightCurve = [&](Date u) {
    if (seconds(u) < seconds(e.bedtime)) return eveningCurve(u);
    // The bedtime ramp starts from what the evening curve has reached, so there is no jump if the
    // dusk ramp is still running. The min keeps the result from rising above that curve when the
    // bedtime setting is the higher one.
    return std::min(ramp(u, e.bedtime, plus(e.bedtime, rampSeconds), eveningCurve(e.bedtime), settings.bedtimeKelvin),
                    eveningCurve(u));
  };
  if (seconds(t) < seconds(e.morning)) return nightCurve(t);
  return ramp(t, e.morning, e.daybreak, nightCurve(e.morning), day);
}

double NightLightSchedule::kelvin(Date date) const { return kelvin(date, eveningFor(date)); }

Date NightLightSchedule::nextChange(Date now, double step) const {
  const Evening e = eveningFor(now);
  std::vector<std::pair<Date, Date>> ramps{{e.bedtime, plus(e.bedtime, rampSeconds)}, {e.morning, e.daybreak}};
  if (e.dusk) ramps.emplace_back(*e.dusk, plus(*e.dusk, rampSeconds));
  std::optional<double> earliest;
  auto consider = [&](double candidate) {
    // Strictly after now, so a caller that wakes exactly on a boundary is not handed the same
    // moment again.
    if (candidate > seconds(now) && (!earliest || candidate < *earliest)) earliest = candidate;
  };
  bool inside = false;
  for (const auto& [start, end] : ramps) {
    consider(seconds(start));
    consider(seconds(end));
    if (!inside && seconds(start) <= seconds(now) && seconds(now) < seconds(end)) {
      inside = true;
      earliest = earliest ? std::min(*earliest, seconds(now) + step) : seconds(now) + step;
    }
  }
  return earliest ? Date{*earliest} : e.daybreak;
}

std::pair<double, Date> NightLightSchedule::target(Date now, double step) const {
  return {kelvin(now), nextChange(now, step)};
}

NightLightSchedule::Phase NightLightSchedule::phase(Date t) const {
  const Evening e = eveningFor(t);
  // Tested from the latest boundary to the earliest, so a dusk that comes after bedtime does not
  // bring the phase back to sunset.
  if (seconds(t) >= seconds(e.morning)) return Phase::day;
  if (seconds(t) >= seconds(e.bedtime)) return Phase::bedtime;
  if (e.dusk && seconds(t) >= seconds(*e.dusk)) return Phase::sunset;
  return Phase::day;
}

std::pair<NightLightSchedule::Phase, Date> NightLightSchedule::nextTransition(Date t) const {
  const Evening e = eveningFor(t);
  std::vector<std::pair<Phase, Date>> candidates{{Phase::bedtime, e.bedtime}, {Phase::day, e.daybreak}};
  if (e.dusk && seconds(*e.dusk) < seconds(e.bedtime)) candidates.emplace_back(Phase::sunset, *e.dusk);
  std::optional<std::pair<Phase, Date>> best;
  for (const auto& candidate : candidates) {
    if (seconds(candidate.second) <= seconds(t)) continue;
    if (!best || seconds(candidate.second) < seconds(best->second)) best = candidate;
  }
  return best.value_or(std::pair{Phase::day, e.daybreak});
}

NightLightSchedule::Day NightLightSchedule::day(Date t, int samples) const {
  const Date wakeToday = dateAtMinute(settings.wake, t);
  const Date start = seconds(t) >= seconds(wakeToday) ? wakeToday : dateAtMinute(settings.wake, previousDay(t));
  const Date end = dateAtMinute(settings.wake, nextDay(start));
  const Evening e = evening(start);
  Day result{start, end, std::nullopt, e.bedtime, e.dusk.has_value(), {}};
  if (e.dusk && seconds(*e.dusk) < seconds(e.bedtime) && seconds(start) <= seconds(*e.dusk) &&
      seconds(*e.dusk) < seconds(end)) {
    result.sunset = e.dusk;
  }
  // At least two samples, since the spacing divides by count - 1. The first falls on start and the
  // last on end, so three samples are start, middle and end.
  const int count = samples >= 3 ? samples : 2;
  std::optional<Evening> reused;
  double previous = 0;
  for (int i = 0; i < count; ++i) {
    Date moment = plus(start, static_cast<double>(i) * (seconds(end) - seconds(start)) / (count - 1));
    // One evening serves consecutive moments up to its daybreak: the sun is computed once.
    if (!reused || seconds(moment) < previous || seconds(moment) >= seconds(reused->daybreak)) {
      reused = eveningFor(moment);
    }
    previous = seconds(moment);
    result.kelvins.push_back(kelvin(moment, *reused));
  }
  return result;
}

}  // namespace kivo
