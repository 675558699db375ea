/*
 * Keeps the entries in a vector ordered by use: a hit in lookup and every insert put their entry
 * at the back, and insert trims the front once the limit is passed.
 */
#include "core/sources/MenuCache.h"

#include <algorithm>

namespace kivo {

std::optional<MenuCache::Entry> MenuCache::lookup(const std::string& bundleID, std::int32_t pid) {
  auto found = std::ranges::find(entries, bundleID, &std::pair<std::string, Entry>::first);
  if (found == entries.end() || found->second.pid != pid) return std::nullopt;
  // Moved out before the erase, which shifts the later entries down and invalidates the iterator.
  auto pair = std::move(*found);
  entries.erase(found);
  entries.push_back(std::move(pair));
  return entries.back().second;
}

MenuCache::Entry MenuCache::insert(std::vector<AppEntry> rows, bool complete, const std::string& bundleID,
                                   std::int32_t pid) {
  auto found = std::ranges::find(entries, bundleID, &std::pair<std::string, Entry>::first);
  if (found != entries.end()) {
    // The cut-short rows are dropped here, so the caller gets back the kept list, not the one it
    // passed in.
    if (!complete && found->second.pid == pid && found->second.complete) {
      auto pair = std::move(*found);
      entries.erase(found);
      entries.push_back(std::move(pair));
      return entries.back().second;
    }
    entries.erase(found);
  }
  entries.emplace_back(bundleID, Entry{pid, std::move(rows), complete});
  if (entries.size() > static_cast<std::size_t>(limit)) {
    entries.erase(entries.begin(), entries.end() - limit);
  }
  return entries.back().second;
}

void MenuCache::remove(const std::string& bundleID) {
  std::erase_if(entries, [&](const auto& pair) { return pair.first == bundleID; });
}

}  // namespace kivo
