#include "platform/foundation/Calendar.h"

#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/foundation/Dates.h"
#include "platform/foundation/IcuI18n.h"
#include "platform/foundation/TextServices.h"

namespace platform {
namespace {

struct CalendarCloser {
  void operator()(UCalendar* calendar) const { IcuI18n::get()->ucal_close(calendar); }
};
using IcuCalendar = std::unique_ptr<UCalendar, CalendarCloser>;

IcuCalendar makeCalendar(const std::string& zone) {
  const IcuI18n* icu = IcuI18n::get();
  if (icu == nullptr) {
    return nullptr;
  }
  std::u16string id = TextServices::utf16(zone);
  UErrorCode status = U_ZERO_ERROR;
  IcuCalendar calendar(icu->ucal_open(reinterpret_cast<const UChar*>(id.data()), static_cast<int32_t>(id.size()), "",
                                      UCAL_GREGORIAN, &status));
  if (U_FAILURE(status) || !calendar) {
    return nullptr;
  }
  // The platform's calendar is proleptic Gregorian for every date.
  icu->ucal_setGregorianChange(calendar.get(), -8.64e15, &status);
  // Wall times a DST change skips resolve to the first moment after the gap, as the platform's do.
  icu->ucal_setAttribute(calendar.get(), UCAL_SKIPPED_WALL_TIME, UCAL_WALLTIME_NEXT_VALID);
  icu->ucal_setAttribute(calendar.get(), UCAL_REPEATED_WALL_TIME, UCAL_WALLTIME_FIRST);
  return calendar;
}

UDate milliseconds(PlistDate date) { return Dates::unixSeconds(date) * 1000.0; }
PlistDate fromMilliseconds(UDate value) { return Dates::fromUnixSeconds(value / 1000.0); }

// The current zone is read through the C library (TZ, else /etc/localtime, which tzset looks at
// afresh on each call), loaded in every process already: a launcher that keeps day keys of its
// own use then never opens ICU's calendar, zone and locale data, some 2.4 MB of pages. Named
// zones stay with ICU, which knows every Olson identifier whatever the process's environment.
// The rules are the ICU calendar's: proleptic Gregorian, a wall time a change skips read as the
// first moment after the gap, a repeated one as its first occurrence.
namespace local {

constexpr std::int64_t secondsPerDay = 86400;

std::int64_t floorDivide(std::int64_t value, std::int64_t by) { return value / by - (value % by < 0 ? 1 : 0); }

// Days from 1970-01-01 to a proleptic Gregorian date (month 1…12, any day: it rolls over).
std::int64_t daysFromCivil(std::int64_t year, int month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  std::int64_t era = floorDivide(year, 400);
  std::int64_t yearOfEra = year - era * 400;
  std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468 + (day - 1);
}

std::optional<std::tm> brokenDown(std::int64_t seconds) {
  std::tm parts{};
  auto time = static_cast<std::time_t>(seconds);
  if (::localtime_r(&time, &parts) == nullptr) {
    return std::nullopt;
  }
  return parts;
}

std::optional<std::int64_t> offsetAt(std::int64_t seconds) {
  auto parts = brokenDown(seconds);
  if (!parts) {
    return std::nullopt;
  }
  return parts->tm_gmtoff;
}

// The wall clock's seconds since 1970-01-01 00:00 of a moment, by its local date and time.
std::int64_t wallSeconds(const std::tm& parts) {
  return daysFromCivil(parts.tm_year + 1900LL, parts.tm_mon + 1, parts.tm_mday) * secondsPerDay +
         parts.tm_hour * 3600LL + parts.tm_min * 60LL + parts.tm_sec;
}

// The moment a wall time names. A zone changes its offset at most once within a day either
// side of any moment, so the offsets a day before and after are the only candidates.
std::optional<std::int64_t> instantOf(std::int64_t wall) {
  auto before = offsetAt(wall - secondsPerDay);
  auto after = offsetAt(wall + secondsPerDay);
  if (!before || !after) {
    return std::nullopt;
  }
  std::optional<std::int64_t> first;
  for (std::int64_t offset : {*before, *after}) {
    std::int64_t moment = wall - offset;
    if (auto actual = offsetAt(moment); actual && *actual == offset && (!first || moment < *first)) {
      first = moment;
    }
  }
  if (first) {
    return first;
  }
  // Skipped: the change lies between the wall time read with either offset; the first moment
  // under the later offset is the first wall time after the gap.
  std::int64_t low = wall - *after, high = wall - *before;
  while (low + 1 < high) {
    std::int64_t middle = low + (high - low) / 2;
    auto offset = offsetAt(middle);
    if (!offset) {
      return std::nullopt;
    }
    (*offset == *before ? low : high) = middle;
  }
  return high;
}

std::optional<PlistDate> dateOfWall(std::int64_t wall) {
  auto moment = instantOf(wall);
  if (!moment) {
    return std::nullopt;
  }
  PlistDate date = Dates::fromUnixSeconds(static_cast<double>(*moment));
  if (!Dates::isRepresentable(date)) {
    return std::nullopt;
  }
  return date;
}

// The moment's whole seconds, its fraction of a second and its local date and time.
struct Moment {
  std::int64_t seconds;
  double fraction;
  std::tm parts;
};

std::optional<Moment> moment(PlistDate date) {
  if (!Dates::isRepresentable(date)) {
    return std::nullopt;
  }
  double unix = Dates::unixSeconds(date);
  double whole = std::floor(unix);
  auto seconds = static_cast<std::int64_t>(whole);
  ::tzset();
  auto parts = brokenDown(seconds);
  if (!parts) {
    return std::nullopt;
  }
  return Moment{seconds, unix - whole, *parts};
}

// The latest change of offset at or before a moment within the day before it: the first
// second under the offset the moment has.
std::optional<std::int64_t> previousChange(std::int64_t seconds) {
  auto offset = offsetAt(seconds), earlier = offsetAt(seconds - secondsPerDay);
  if (!offset || !earlier || *earlier == *offset) {
    return std::nullopt;
  }
  std::int64_t low = seconds - secondsPerDay, high = seconds;
  while (low + 1 < high) {
    std::int64_t middle = low + (high - low) / 2;
    auto at = offsetAt(middle);
    if (!at) {
      return std::nullopt;
    }
    (*at == *offset ? high : low) = middle;
  }
  return high;
}

// Days added as the ICU calendar adds them, so that both kinds of zone agree at every change:
// the elapsed days, then the offset's difference put back so that the wall clock is kept; where
// that wall time was skipped, the moment the change happened.
std::optional<double> addingDays(const Moment& start, int days) {
  auto wallOfDay = [](const std::tm& parts) { return parts.tm_hour * 3600LL + parts.tm_min * 60LL + parts.tm_sec; };
  std::int64_t startWall = wallOfDay(start.parts);
  std::int64_t moved = start.seconds + days * secondsPerDay;
  auto parts = brokenDown(moved);
  if (!parts) {
    return std::nullopt;
  }
  if (wallOfDay(*parts) == startWall || parts->tm_gmtoff == start.parts.tm_gmtoff) {
    return static_cast<double>(moved) + start.fraction;
  }
  std::int64_t difference = (start.parts.tm_gmtoff - parts->tm_gmtoff) % secondsPerDay;
  std::int64_t adjusted = moved + difference;
  auto adjustedParts = brokenDown(adjusted);
  if (!adjustedParts) {
    return std::nullopt;
  }
  if (wallOfDay(*adjustedParts) == startWall) {
    return static_cast<double>(adjusted) + start.fraction;
  }
  if (auto change = previousChange(difference > 0 ? adjusted : moved)) {
    return static_cast<double>(*change);
  }
  return static_cast<double>(adjusted) + start.fraction;
}

}  // namespace local

}  // namespace

std::string Calendar::timeZone() const { return timeZone_.empty() ? Dates::currentTimeZone() : timeZone_; }

Calendar::Components Calendar::components(PlistDate date) const {
  Components out;
  if (timeZone_.empty()) {
    auto now = local::moment(date);
    if (!now) {
      return out;
    }
    const std::tm& parts = now->parts;
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
            parts.tm_wday + 1};
  }
  auto calendar = makeCalendar(timeZone());
  if (!calendar || !Dates::isRepresentable(date)) {
    return out;
  }
  const IcuI18n* icu = IcuI18n::get();
  UErrorCode status = U_ZERO_ERROR;
  icu->ucal_setMillis(calendar.get(), milliseconds(date), &status);
  auto field = [&](UCalendarDateFields which) { return icu->ucal_get(calendar.get(), which, &status); };
  int era = field(UCAL_ERA);
  int year = field(UCAL_YEAR);
  out.year = era == 0 ? 1 - year : year;  // era 0 is BC
  out.month = field(UCAL_MONTH) + 1;
  out.day = field(UCAL_DATE);
  out.hour = field(UCAL_HOUR_OF_DAY);
  out.minute = field(UCAL_MINUTE);
  out.second = field(UCAL_SECOND);
  out.weekday = field(UCAL_DAY_OF_WEEK);
  if (U_FAILURE(status)) {
    return Components{};
  }
  return out;
}

std::optional<PlistDate> Calendar::date(int year, int month, int day, int hour, int minute, int second) const {
  if (timeZone_.empty()) {
    std::int64_t months = static_cast<std::int64_t>(year) * 12 + (month - 1);
    std::int64_t wholeYear = local::floorDivide(months, 12);
    auto monthOfYear = static_cast<int>(months - wholeYear * 12 + 1);
    ::tzset();
    return local::dateOfWall(local::daysFromCivil(wholeYear, monthOfYear, day) * local::secondsPerDay +
                             hour * 3600LL + minute * 60LL + second);
  }
  auto calendar = makeCalendar(timeZone());
  if (!calendar) {
    return std::nullopt;
  }
  const IcuI18n* icu = IcuI18n::get();
  icu->ucal_clear(calendar.get());
  icu->ucal_set(calendar.get(), UCAL_EXTENDED_YEAR, year);
  icu->ucal_set(calendar.get(), UCAL_MONTH, month - 1);
  icu->ucal_set(calendar.get(), UCAL_DATE, day);
  icu->ucal_set(calendar.get(), UCAL_HOUR_OF_DAY, hour);
  icu->ucal_set(calendar.get(), UCAL_MINUTE, minute);
  icu->ucal_set(calendar.get(), UCAL_SECOND, second);
  UErrorCode status = U_ZERO_ERROR;
  UDate value = icu->ucal_getMillis(calendar.get(), &status);
  if (U_FAILURE(status)) {
    return std::nullopt;
  }
  return fromMilliseconds(value);
}

PlistDate Calendar::startOfDay(PlistDate date) const {
  Components parts = components(date);
  return this->date(parts.year, parts.month, parts.day).value_or(date);
}

std::optional<PlistDate> Calendar::addingDays(PlistDate date, int days) const {
  if (timeZone_.empty()) {
    auto now = local::moment(date);
    if (!now) {
      return std::nullopt;
    }
    auto moved = local::addingDays(*now, days);
    if (!moved || !Dates::isRepresentable(Dates::fromUnixSeconds(*moved))) {
      return std::nullopt;
    }
    return Dates::fromUnixSeconds(*moved);
  }
  auto calendar = makeCalendar(timeZone());
  if (!calendar || !Dates::isRepresentable(date)) {
    return std::nullopt;
  }
  const IcuI18n* icu = IcuI18n::get();
  UErrorCode status = U_ZERO_ERROR;
  icu->ucal_setMillis(calendar.get(), milliseconds(date), &status);
  icu->ucal_add(calendar.get(), UCAL_DATE, days, &status);
  UDate value = icu->ucal_getMillis(calendar.get(), &status);
  if (U_FAILURE(status)) {
    return std::nullopt;
  }
  return fromMilliseconds(value);
}

int Calendar::daysBetween(PlistDate from, PlistDate to) const {
  if (timeZone_.empty()) {
    auto first = local::moment(from), second = local::moment(to);
    if (!first || !second) {
      return 0;
    }
    return static_cast<int>(local::floorDivide(local::wallSeconds(second->parts), local::secondsPerDay) -
                            local::floorDivide(local::wallSeconds(first->parts), local::secondsPerDay));
  }
  auto calendar = makeCalendar(timeZone());
  if (!calendar || !Dates::isRepresentable(from) || !Dates::isRepresentable(to)) {
    return 0;
  }
  const IcuI18n* icu = IcuI18n::get();
  UErrorCode status = U_ZERO_ERROR;
  icu->ucal_setMillis(calendar.get(), milliseconds(from), &status);
  int first = icu->ucal_get(calendar.get(), UCAL_JULIAN_DAY, &status);
  icu->ucal_setMillis(calendar.get(), milliseconds(to), &status);
  int second = icu->ucal_get(calendar.get(), UCAL_JULIAN_DAY, &status);
  // Within the representable years both day numbers are a few million at most.
  return U_SUCCESS(status) ? second - first : 0;
}

bool Calendar::isSameDay(PlistDate a, PlistDate b) const { return daysBetween(a, b) == 0; }

std::string Calendar::dayKey(PlistDate date) const {
  Components parts = components(date);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
  return buffer;
}

}  // namespace platform
