/*
 * Finds the instant at which the sun crosses the chosen zenith on the calendar day that holds a
 * date. Both public functions go through event and differ only in the sign given to the hour
 * angle. The day is read in the caller's calendar, but the arithmetic runs in minutes after a UTC
 * midnight, so the result is an absolute instant.
 */
#include "core/models/Sun.h"

#include <cmath>
#include <numbers>

#include "platform/foundation/Dates.h"

namespace kivo::Sun {

namespace {

constexpr double radians = 0.017453292519943295;
// The cosine of 90.833°, negative because the sun's centre is then 0.833° below the horizon.
constexpr double cosZenith = -0.014538080502496963;
// Minus four minutes per degree, expressed per radian (-4 · 180/π), so adding the scaled term
// below subtracts the equation of time.
constexpr double equationOfTimeFactor = -229.1831180523293;

const platform::Calendar& utc() {
  static const platform::Calendar calendar("UTC");
  return calendar;
}

std::optional<platform::PlistDate> event(platform::PlistDate date, const platform::Calendar& calendar, double latitude,
                                         double longitude, double sign) {
  auto day = calendar.components(date);
  auto midnight = utc().date(day.year, day.month, day.day, 0, 0, 0);
  if (!midnight) return std::nullopt;
  double zone = offsetFromGMT(calendar, date) / 3600.0;
  // Solar time and clock time can be a whole day apart near the date line. At longitude -157.4
  // with a zone of +14 hours, (-10.5 - 14) / 24 rounds to -1, and the base moves to the UTC day
  // before; elsewhere the shift is 0.
  double shift = std::round((longitude / 15.0 - zone) / 24.0);
  double base = platform::Dates::unixSeconds(*midnight) + shift * 86400.0;

  const double phi = latitude * radians;
  const double cosPhi = std::cos(phi);
  const double noon = 720.0 - 4.0 * longitude;
  double minutes = noon;
  // The sun's position depends on the instant being sought, so the first pass evaluates it at
  // solar noon and each later pass at the previous pass's answer.
  for (int pass = 0; pass < 3; ++pass) {
    // Julian centuries since J2000: 2440587.5 is the Julian date of the Unix epoch, 2451545.0 that
    // of J2000.
    double t = ((minutes / 1440.0 + base / 86400.0) + 2440587.5 - 2451545.0) / 36525.0;
    double meanLongitude = std::fmod(280.46646 + t * (36000.76983 + 0.0003032 * t), 360.0);
    double meanAnomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    double m = meanAnomaly * radians;
    double centre = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                    std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
    double omega = 125.04 - 1934.136 * t;
    double apparent = meanLongitude + centre - 0.00569 - 0.00478 * std::sin(omega * radians);
    double obliquity = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - 0.001813 * t))) / 60.0) / 60.0 +
                       0.00256 * std::cos(omega * radians);
    double declination = std::asin(std::sin(obliquity * radians) * std::sin(apparent * radians));
    double cosH = cosZenith / (cosPhi * std::cos(declination)) - std::tan(phi) * std::tan(declination);
    // Beyond ±1 the sun stays on one side of the zenith all day. At latitude 70° with a
    // declination of 23.44°, cosH is about -1.24, so there is no event.
    if (!std::isfinite(cosH) || std::abs(cosH) > 1) return std::nullopt;
    double y = std::pow(std::tan(obliquity * radians / 2), 2);
    double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    double l0 = meanLongitude * radians;
    double bracket = y * std::sin(2 * l0) - 2 * e * std::sin(m) + 4 * e * y * std::sin(m) * std::cos(2 * l0) -
                     0.5 * y * y * std::sin(4 * l0) - 1.25 * e * e * std::sin(2 * m);
    double hourAngle = std::acos(cosH) / radians;
    minutes = noon + bracket * equationOfTimeFactor + sign * 4.0 * hourAngle;
  }
  return platform::Dates::fromUnixSeconds(base + minutes * 60.0);
}

}  // namespace

// Reads the calendar's wall-clock fields back as if they were UTC; the distance from the real
// instant is the offset. The date's fraction of a second is floored away first. Fields that form
// no UTC date give 0.
double offsetFromGMT(const platform::Calendar& calendar, platform::PlistDate date) {
  auto parts = calendar.components(date);
  auto wall = utc().date(parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second);
  if (!wall) return 0;
  return wall->secondsSinceReferenceDate - std::floor(date.secondsSinceReferenceDate);
}

std::optional<platform::PlistDate> sunrise(platform::PlistDate date, const platform::Calendar& calendar, double latitude,
                                           double longitude) {
  return event(date, calendar, latitude, longitude, -1);
}

std::optional<platform::PlistDate> sunset(platform::PlistDate date, const platform::Calendar& calendar, double latitude,
                                          double longitude) {
  return event(date, calendar, latitude, longitude, +1);
}

}  // namespace kivo::Sun
