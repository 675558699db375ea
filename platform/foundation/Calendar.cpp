#include "platform/foundation/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>

#include "platform/foundation/Dates.h"

namespace platform {
namespace {

std::unique_ptr<icu::GregorianCalendar> makeCalendar(const std::string& zone) {
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) {
    return nullptr;
  }
  // The platform's calendar is proleptic Gregorian for every date.
  calendar->setGregorianChange(-8.64e15, status);
  // Wall times a DST change skips resolve to the first moment after the gap, as the platform's do.
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  return calendar;
}

UDate milliseconds(PlistDate date) { return Dates::unixSeconds(date) * 1000.0; }
PlistDate fromMilliseconds(UDate value) { return Dates::fromUnixSeconds(value / 1000.0); }

}  // namespace

std::string Calendar::timeZone() const { return timeZone_.empty() ? Dates::currentTimeZone() : timeZone_; }

Calendar::Components Calendar::components(PlistDate date) const {
  Components out;
  auto calendar = makeCalendar(timeZone());
  if (!calendar || !Dates::isRepresentable(date)) {
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(milliseconds(date), status);
  auto field = [&](UCalendarDateFields which) { return calendar->get(which, status); };
  int era = field(UCAL_ERA);
  int year = field(UCAL_YEAR);
  out.year = era == icu::GregorianCalendar::BC ? 1 - year : year;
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
  auto calendar = makeCalendar(timeZone());
  if (!calendar) {
    return std::nullopt;
  }
  calendar->clear();
  calendar->set(UCAL_EXTENDED_YEAR, year);
  calendar->set(UCAL_MONTH, month - 1);
  calendar->set(UCAL_DATE, day);
  calendar->set(UCAL_HOUR_OF_DAY, hour);
  calendar->set(UCAL_MINUTE, minute);
  calendar->set(UCAL_SECOND, second);
  UErrorCode status = U_ZERO_ERROR;
  UDate value = calendar->getTime(status);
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
  auto calendar = makeCalendar(timeZone());
  if (!calendar || !Dates::isRepresentable(date)) {
    return std::nullopt;
  }
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(milliseconds(date), status);
  calendar->add(UCAL_DATE, days, status);
  UDate value = calendar->getTime(status);
  if (U_FAILURE(status)) {
    return std::nullopt;
  }
  return fromMilliseconds(value);
}

int Calendar::daysBetween(PlistDate from, PlistDate to) const {
  auto calendar = makeCalendar(timeZone());
  if (!calendar || !Dates::isRepresentable(from) || !Dates::isRepresentable(to)) {
    return 0;
  }
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(milliseconds(from), status);
  int first = calendar->get(UCAL_JULIAN_DAY, status);
  calendar->setTime(milliseconds(to), status);
  int second = calendar->get(UCAL_JULIAN_DAY, status);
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
