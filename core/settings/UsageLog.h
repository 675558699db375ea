#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/settings/UsageKind.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/PropertyList.h"

namespace kivo {

// One day of the usage statistics.
struct UsageDay {
  std::int64_t shown = 0;
  std::map<std::string, std::int64_t, std::less<>> opens;  // kind raw value to count

  std::int64_t totalOpens() const;

  friend bool operator==(const UsageDay&, const UsageDay&) = default;
};

// Kivo's counts of its own use, day by day ("usage.json"). Counts never wrap: they stop at the
// int64 limit.
struct UsageLog {
  static constexpr int keptDays = 371;

  std::optional<std::string> since;  // day key of the earliest day counted
  std::int64_t totalOpened = 0;
  std::int64_t totalShown = 0;
  std::map<std::string, UsageDay, std::less<>> days;

  // The one calendar of the statistics: Gregorian in the automatically updating current zone.
  static const platform::Calendar& calendar();

  // "2026-03-05" in the calendar.
  static std::string dayKey(platform::PlistDate date, const platform::Calendar& calendar);
  // The start of the day a key names; none unless it is three base-10 numbers joined by "-".
  static std::optional<platform::PlistDate> dateOfDay(std::string_view key, const platform::Calendar& calendar);

  void recordShown(platform::PlistDate date, const platform::Calendar& calendar);
  void recordOpen(UsageKind kind, platform::PlistDate date, const platform::Calendar& calendar);
  // Adds another log into this one, then drops the days too old as of `date`.
  void merge(const UsageLog& other, platform::PlistDate date, const platform::Calendar& calendar);
  // Keeps the 371 days up to and including the day of `key` (and any later ones).
  void dropOldDays(std::string_view key, const platform::Calendar& calendar);

  nlohmann::json toJson() const;
  static std::optional<UsageLog> fromJson(const nlohmann::json& json);

  friend bool operator==(const UsageLog&, const UsageLog&) = default;

 private:
  UsageDay& noteDay(const std::string& key, const platform::Calendar& calendar);
};

// The launcher's running count. Counts taken before the stored log is read wait in memory and
// are added to the stored figures when they arrive, so they never replace them on disk.
struct UsageCounter {
  UsageLog log;
  bool isUnsaved = false;
  bool isLoaded = false;

  void recordShown(platform::PlistDate date, const platform::Calendar& calendar);
  void recordOpen(UsageKind kind, platform::PlistDate date, const platform::Calendar& calendar);
  // Adopts the log read from disk, with what was counted so far added to it.
  void merge(UsageLog stored, platform::PlistDate date, const platform::Calendar& calendar);
  // The log to save, once loaded and when counts were added since the last hand-over.
  std::optional<UsageLog> takeUnsaved();
};

}  // namespace kivo
