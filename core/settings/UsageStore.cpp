/*
 * Puts the usage log through the JSON store with a pruning callback on both paths, so days too old
 * as of now are dropped on loading and on saving.
 */
#include "core/settings/UsageStore.h"

namespace kivo {

UsageLog UsageStore::load(platform::PlistDate now, const platform::Calendar& calendar) {
  std::string today = UsageLog::dayKey(now, calendar);
  return store_.load(UsageLog{}, [&](UsageLog& log) { log.dropOldDays(today, calendar); });
}

platform::FileResult<void> UsageStore::save(UsageLog log, platform::PlistDate now, const platform::Calendar& calendar) {
  std::string today = UsageLog::dayKey(now, calendar);
  return store_.save(std::move(log), [&](UsageLog& copy) { copy.dropOldDays(today, calendar); });
}

}  // namespace kivo
