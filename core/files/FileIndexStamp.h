#pragma once

#include <optional>

#include "core/files/FileIndexRule.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// When and from which rules the index file was built; decides whether a start reuses it.
struct FileIndexStamp {
  static constexpr double maxAge = 86400;
  static constexpr std::string_view key = "fileSearchIndexStamp";

  platform::PlistDate builtAt;
  FileSearchRules rules;

  friend bool operator==(const FileIndexStamp&, const FileIndexStamp&) = default;

  static std::optional<FileIndexStamp> load(const platform::UserDefaults& defaults);
  void save(platform::UserDefaults& defaults) const;
  // Same rules, and built at most a day ago (not in the future).
  bool isFresh(const FileSearchRules& current, platform::PlistDate now) const;
};

}  // namespace kivo
