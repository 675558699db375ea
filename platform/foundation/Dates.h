#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

// Dates are PlistDate values: seconds since 1 January 2001 UTC, the platform's reference date.
// These helpers convert them and format them the way the locale's formatters do (ICU).
namespace Dates {

// The platform's distant past (1 January of the year 1) and distant future (of the year 4001).
inline constexpr PlistDate distantPast{-63114076800.0};
inline constexpr PlistDate distantFuture{63113904000.0};

// Whether the value is a date these helpers can write: a finite number within distantPast ...
// distantFuture. Dates read from outside may hold any double.
[[nodiscard]] bool isRepresentable(PlistDate date);

PlistDate fromUnixSeconds(double seconds);
double unixSeconds(PlistDate date);
PlistDate fromSystemTime(std::chrono::system_clock::time_point time);
// Beyond what the system clock holds (about 1677 to 2262) the clock's earliest or latest time;
// not a number is the earliest.
std::chrono::system_clock::time_point systemTime(PlistDate date);

// Seconds from `from` to `to` (negative when `to` is earlier).
inline double interval(PlistDate from, PlistDate to) {
  return to.secondsSinceReferenceDate - from.secondsSinceReferenceDate;
}
inline PlistDate adding(PlistDate date, double seconds) {
  return PlistDate{date.secondsSinceReferenceDate + seconds};
}

enum class Style { none, shortStyle, medium, longStyle, full };

// The date in the given styles for a locale (ICU identifier or BCP 47 tag; empty for the
// user's) and a time zone (an Olson identifier; empty for the current zone). Empty for a date
// that is not representable, as for both styles none.
std::string format(PlistDate date, Style dateStyle, Style timeStyle, const std::string& locale = {},
                   const std::string& timeZone = {});
// The locale's short time ("14.05" in Danish, "2:05 PM" in American English).
std::string shortTime(PlistDate date, const std::string& locale = {}, const std::string& timeZone = {});

// ISO 8601 in UTC with whole seconds, "2026-03-05T13:04:05Z", as the platform's default
// internet date formatter writes it; empty for a date that is not representable.
std::string iso8601(PlistDate date);
// Reads "yyyy-MM-ddTHH:mm:ss" with optional fraction and a "Z" or "+hh:mm"/"+hhmm" offset.
std::optional<PlistDate> parseIso8601(const std::string& text);

// The current time zone's Olson identifier, read afresh (it follows TZ and /etc/localtime).
std::string currentTimeZone();
// Whether ICU knows the zone identifier.
bool isKnownTimeZone(const std::string& identifier);

}  // namespace Dates
}  // namespace platform
