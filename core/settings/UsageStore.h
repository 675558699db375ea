#pragma once

#include <filesystem>

#include "core/search/JSONLogFile.h"
#include "core/settings/UsageLog.h"

namespace kivo {

// "usage.json": the usage statistics. A damaged file is never written over: it is moved aside
// and a fresh one written at the next save, or, when the move fails, nothing is written.
class UsageStore final {
 public:
  static constexpr const char* fileName = "usage.json";

  explicit UsageStore(std::filesystem::path url, platform::FileManager& files = platform::defaultFileManager())
      : store_(std::move(url), files) {}

  // The stored log with the days too old as of now dropped.
  UsageLog load(platform::PlistDate now, const platform::Calendar& calendar);
  // Writes a copy with the days too old as of now dropped.
  // Answers whether the log is on disk; a failure is logged by the store.
  [[nodiscard]] platform::FileResult<void> save(UsageLog log, platform::PlistDate now, const platform::Calendar& calendar);
  JSONLogFile<UsageLog> file() const { return store_.file(); }

 private:
  JSONLogStore<UsageLog> store_;
};

}  // namespace kivo
