/*
 * Counts shows and opens per day and in total, merges such logs and converts them to and from
 * JSON. recordShown and recordOpen go through noteDay, which finds or starts the day and prunes
 * old ones; pruning leaves the totals alone, so they can exceed the sum of the kept days.
 * UsageCounter wraps a log that can count before the stored one is read: its merge joins the two,
 * and until then takeUnsaved hands out nothing, so early counts do not replace the stored ones.
 */
#include "core/settings/UsageLog.h"

#include <charconv>
#include <limits>
#include <vector>

#include "platform/foundation/Json.h"

namespace kivo {
namespace {

// Stays at the limit instead of overflowing. Two numbers overflow only when they have the same
// sign, so the sign of b tells which limit was passed.
std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

std::optional<std::int64_t> integerMember(const nlohmann::json& json, std::string_view key) {
  const auto* member = platform::Json::member(json, key);
  return member == nullptr ? std::nullopt : platform::Json::integer(*member);
}

}  // namespace

std::int64_t UsageDay::totalOpens() const {
  std::int64_t total = 0;
  for (const auto& [kind, count] : opens) {
    total = addSaturating(total, count);
  }
  return total;
}

const platform::Calendar& UsageLog::calendar() {
  static const platform::Calendar shared;
  return shared;
}

std::string UsageLog::dayKey(platform::PlistDate date, const platform::Calendar& calendar) {
  return calendar.dayKey(date);
}

std::optional<platform::PlistDate> UsageLog::dateOfDay(std::string_view key, const platform::Calendar& calendar) {
  std::vector<int> numbers;
  std::size_t start = 0;
  // For example, 7-+3--09 gives 7, 3 and 9, as the empty piece is skipped, while 7-3 gives no date
  // for want of a third number.
  while (start <= key.size()) {
    std::size_t end = key.find('-', start);
    if (end == std::string_view::npos) end = key.size();
    std::string_view piece = key.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;  // empty pieces are dropped
    // from_chars takes no plus sign, so one is removed first; a lone plus then leaves an empty
    // piece, which is refused below.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    int number = 0;
    auto [stop, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    if (piece.empty() || error != std::errc{} || stop != piece.data() + piece.size()) {
      return std::nullopt;
    }
    numbers.push_back(number);
  }
  if (numbers.size() != 3) {
    return std::nullopt;
  }
  return calendar.date(numbers[0], numbers[1], numbers[2]);
}

void UsageLog::dropOldDays(std::string_view key, const platform::Calendar& calendar) {
  auto date = dateOfDay(key, calendar);
  if (!date) return;
  // The given day is itself one of the kept ones, hence the minus 1: with keptDays at 3, day 10
  // gives a cutoff of day 8, and days 8, 9 and 10 stay.
  auto cutoffDate = calendar.addingDays(*date, -(keptDays - 1));
  if (!cutoffDate) return;
  std::string cutoff = dayKey(*cutoffDate, calendar);
  // Counts on the keys sorting as text in date order; lower_bound leaves the cutoff day itself in
  // place.
  days.erase(days.begin(), days.lower_bound(cutoff));
}

UsageDay& UsageLog::noteDay(const std::string& key, const platform::Calendar& calendar) {
  if (!since || key < *since) {
    since = key;
  }
  if (!days.contains(key)) {
    dropOldDays(key, calendar);
  }
  return days[key];
}

void UsageLog::recordShown(platform::PlistDate date, const platform::Calendar& calendar) {
  UsageDay& day = noteDay(dayKey(date, calendar), calendar);
  day.shown = addSaturating(day.shown, 1);
  totalShown = addSaturating(totalShown, 1);
}

void UsageLog::recordOpen(UsageKind kind, platform::PlistDate date, const platform::Calendar& calendar) {
  UsageDay& day = noteDay(dayKey(date, calendar), calendar);
  // Kept under the kind's text, not the enum, so a stored kind unknown to UsageKind survives
  // reading, merging and writing.
  auto& count = day.opens[std::string(rawValue(kind))];
  count = addSaturating(count, 1);
  totalOpened = addSaturating(totalOpened, 1);
}

// Adds the counts, so merging the same log twice counts it twice. date only sets which days are
// kept at the end.
void UsageLog::merge(const UsageLog& other, platform::PlistDate date, const platform::Calendar& calendar) {
  for (const auto& [key, otherDay] : other.days) {
    UsageDay& day = days[key];
    day.shown = addSaturating(day.shown, otherDay.shown);
    for (const auto& [kind, count] : otherDay.opens) {
      auto& mine = day.opens[kind];
      mine = addSaturating(mine, count);
    }
  }
  totalOpened = addSaturating(totalOpened, other.totalOpened);
  totalShown = addSaturating(totalShown, other.totalShown);
  if (other.since && (!since || *other.since < *since)) {
    since = other.since;
  }
  dropOldDays(dayKey(date, calendar), calendar);
}

nlohmann::json UsageLog::toJson() const {
  nlohmann::json dayObjects = nlohmann::json::object();
  for (const auto& [key, day] : days) {
    nlohmann::json opens = nlohmann::json::object();
    for (const auto& [kind, count] : day.opens) {
      opens[kind] = count;
    }
    dayObjects[key] = {{"shown", day.shown}, {"opens", opens}};
  }
  nlohmann::json json = {{"totalOpened", totalOpened}, {"totalShown", totalShown}, {"days", dayObjects}};
  if (since) {
    json["since"] = *since;
  }
  return json;
}

std::optional<UsageLog> UsageLog::fromJson(const nlohmann::json& json) {
  auto totalOpened = integerMember(json, "totalOpened");
  auto totalShown = integerMember(json, "totalShown");
  const auto* days = platform::Json::member(json, "days");
  // A missing or wrongly typed member rejects the whole log, here and for each day below, so no
  // partly read counts get out.
  if (!totalOpened || !totalShown || days == nullptr || !days->is_object()) return std::nullopt;
  UsageLog log;
  log.totalOpened = *totalOpened;
  log.totalShown = *totalShown;
  if (const auto* since = platform::Json::member(json, "since"); since != nullptr && !since->is_null()) {
    auto text = platform::Json::string(*since);
    if (!text) return std::nullopt;
    log.since = *text;
  }
  for (const auto& [key, value] : days->items()) {
    auto shown = integerMember(value, "shown");
    const auto* opens = platform::Json::member(value, "opens");
    if (!shown || opens == nullptr || !opens->is_object()) return std::nullopt;
    UsageDay day{*shown, {}};
    for (const auto& [kind, count] : opens->items()) {
      auto number = platform::Json::integer(count);
      if (!number) return std::nullopt;
      day.opens.emplace(kind, *number);
    }
    log.days.emplace(key, std::move(day));
  }
  return log;
}

void UsageCounter::recordShown(platform::PlistDate date, const platform::Calendar& calendar) {
  log.recordShown(date, calendar);
  isUnsaved = true;
}

void UsageCounter::recordOpen(UsageKind kind, platform::PlistDate date, const platform::Calendar& calendar) {
  log.recordOpen(kind, date, calendar);
  isUnsaved = true;
}

void UsageCounter::merge(UsageLog stored, platform::PlistDate date, const platform::Calendar& calendar) {
  // Counts in memory are added to the stored log, which then takes their place: 40 stored and 2
  // counted give 42. isUnsaved stays as it was, so counts made before loading are still due for
  // saving.
  stored.merge(log, date, calendar);
  log = std::move(stored);
  isLoaded = true;
}

std::optional<UsageLog> UsageCounter::takeUnsaved() {
  if (!isUnsaved || !isLoaded) {
    return std::nullopt;
  }
  // Cleared as the copy is handed out, so the next call gives none until something new is
  // recorded.
  isUnsaved = false;
  return log;
}

}  // namespace kivo
