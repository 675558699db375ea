#pragma once

#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace platform {

// A Gregorian calendar in a time zone. Without a zone it follows the current zone
// automatically (each call reads it afresh); tests and callers that need a fixed zone give
// its Olson identifier. The current zone is the C library's (TZ, else /etc/localtime), a named
// one ICU's; both follow the same rules. Values are cheap to copy and every call works afresh,
// so one Calendar may be used from several threads.
class Calendar final {
 public:
  struct Components {
    int year = 0;
    int month = 0;   // 1…12
    int day = 0;     // 1…31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;  // 1 = Sunday … 7 = Saturday
    friend bool operator==(const Components&, const Components&) = default;
  };

  Calendar() = default;  // the automatically updating current time zone
  explicit Calendar(std::string timeZone) : timeZone_(std::move(timeZone)) {}

  // The zone in use: the given one, or the current one.
  std::string timeZone() const;

  // A date that is not representable (Dates::isRepresentable) has no components (all zero),
  // is its own start of day, adds no days and is no days from anything.
  Components components(PlistDate date) const;
  // The date of a wall-clock time; none when the calendar cannot make one. Out-of-range
  // fields roll over as the platform's calendar does (month 13 is January of the next year).
  std::optional<PlistDate> date(int year, int month, int day, int hour = 0, int minute = 0,
                                int second = 0) const;
  // The first moment of the day that holds `date` (midnight, or the first hour a DST change
  // leaves when midnight is skipped).
  PlistDate startOfDay(PlistDate date) const;
  // The same wall-clock time `days` days later (earlier when negative); none on overflow.
  std::optional<PlistDate> addingDays(PlistDate date, int days) const;
  // Whole days between the starts of the two dates' days.
  int daysBetween(PlistDate from, PlistDate to) const;
  bool isSameDay(PlistDate a, PlistDate b) const;

  // "2026-03-05": the year padded to at least four digits, month and day to two.
  std::string dayKey(PlistDate date) const;

 private:
  std::string timeZone_;
};

}  // namespace platform
