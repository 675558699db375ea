/*
 * Turns the usage log into a fixed run of thirty days for display and carries it over a
 * property-list bridge. The constructor does all the reading of the log; the sums work on the
 * resulting days alone. The dictionary form and its reader mirror each other, with an absent value
 * written as a missing key.
 */
#include "core/settings/UsageSummary.h"

#include <algorithm>
#include <limits>

namespace kivo {

UsageSummary::UsageSummary(const UsageLog& log, platform::PlistDate now, const platform::Calendar& calendar) {
  platform::PlistDate today = calendar.startOfDay(now);
  days.reserve(dayCount);
  // Offsets run from -29 to 0, which puts the oldest day first and today last; openedInLastDays
  // counts back from the end and relies on this order.
  for (int offset = -(dayCount - 1); offset <= 0; ++offset) {
    platform::PlistDate start = calendar.addingDays(today, offset).value_or(today);
    std::string key = UsageLog::dayKey(start, calendar);
    std::optional<std::int64_t> opened;
    // Day keys are written year first, so comparing them as text compares the dates. A day from
    // `since` onwards without a record counts as 0, while an earlier one stays absent.
    if (log.since && key >= *log.since) {
      auto found = log.days.find(key);
      opened = found == log.days.end() ? 0 : found->second.totalOpens();
    }
    days.push_back({start, opened});
  }
  total = log.totalOpened;
  if (log.since) {
    since = UsageLog::dateOfDay(*log.since, calendar);
  }
}

std::int64_t UsageSummary::openedInLastDays(int count) const {
  std::int64_t sum = 0;
  // The count is held between 0 and the number of days: with 30 days, 7 starts at index 23, 40
  // starts at 0, and -1 starts at 30 and sums nothing.
  std::size_t first = days.size() - std::min(days.size(), static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t index = first; index < days.size(); ++index) {
    std::int64_t value = days[index].opened.value_or(0);
    if (__builtin_add_overflow(sum, value, &sum)) {
      // A sum can only overflow when both operands share a sign, so the sign of the value tells
      // which limit was passed.
      return value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
  }
  return sum;
}

platform::PlistDictionary UsageSummary::dictionary() const {
  platform::PlistArray dayList;
  dayList.reserve(days.size());
  for (const auto& day : days) {
    platform::PlistDictionary entry{{"start", day.start}};
    if (day.opened) entry.emplace("opened", *day.opened);
    dayList.emplace_back(std::move(entry));
  }
  platform::PlistDictionary result{{"days", std::move(dayList)}, {"total", total}};
  if (since) result.emplace("since", *since);
  return result;
}

std::optional<UsageSummary> UsageSummary::fromDictionary(const platform::PlistValue& value) {
  const auto* dayList = value.find("days");
  const auto* total = value.find("total");
  if (dayList == nullptr || dayList->array() == nullptr || dayList->array()->size() != dayCount ||
      total == nullptr || total->integer() == nullptr) {
    return std::nullopt;
  }
  UsageSummary summary;
  summary.total = *total->integer();
  for (const auto& entry : *dayList->array()) {
    const auto* start = entry.find("start");
    if (entry.dictionary() == nullptr || start == nullptr || start->date() == nullptr) return std::nullopt;
    Day day{*start->date(), std::nullopt};
    if (const auto* opened = entry.find("opened")) {
      // A missing "opened" leaves the day absent, but one that is there and not an integer rejects
      // the whole summary.
      if (opened->integer() == nullptr) return std::nullopt;
      day.opened = *opened->integer();
    }
    summary.days.push_back(day);
  }
  if (const auto* since = value.find("since")) {
    if (since->date() == nullptr) return std::nullopt;
    summary.since = *since->date();
  }
  return summary;
}

}  // namespace kivo
