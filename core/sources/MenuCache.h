#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/search/AppEntry.h"

namespace kivo {

// The menu rows of the last few apps read, per running process, so that the palette shows them
// at once while a fresh read runs. Least recently used first.
struct MenuCache {
  struct Entry {
    std::int32_t pid = 0;
    std::vector<AppEntry> rows;
    bool complete = false;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  static constexpr int standardLimit = 3;

  int limit = 1;
  std::vector<std::pair<std::string, Entry>> entries;

  explicit MenuCache(int limit) : limit(limit < 1 ? 1 : limit) {}

  // Only the same process's rows; a hit counts as a use.
  std::optional<Entry> lookup(const std::string& bundleID, std::int32_t pid);
  // A cut-short read never replaces a complete list of the same process.
  Entry insert(std::vector<AppEntry> rows, bool complete, const std::string& bundleID, std::int32_t pid);
  void remove(const std::string& bundleID);
  void removeAll() { entries.clear(); }
  std::size_t count() const { return entries.size(); }
};

}  // namespace kivo
